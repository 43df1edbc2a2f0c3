// The rules of the schema for schema documents, XSD 1.0 and 1.1, as data: for each element of
// the XML Schema namespace in each place it may stand, the attributes it may carry, those it
// must carry, and its children as a sequence of steps. The W3C documents build these forms out
// of derived types, groups and restrictions; flattened, every one of them is such a sequence
// (a step admits any of a few elements, a given number of times), the complex type's choice of
// a content element or an inline model being the one step that stands alone. The checker that
// reads the table is schema_form.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velmor::load::rules {

// The elements of the XML Schema namespace. `Other` is any local name that is none of them.
enum class Kind : std::uint8_t {
    Schema, Annotation, Appinfo, Documentation, Include, Import, Redefine, Override,
    Element, Attribute, ComplexType, SimpleType, Group, AttributeGroup, Notation,
    Sequence, Choice, All, Any, AnyAttribute, SimpleContent, ComplexContent,
    Restriction, Extension, List, Union, Unique, Key, Keyref, Selector, Field,
    OpenContent, DefaultOpenContent, Alternative, Assert, Assertion,
    MinExclusive, MinInclusive, MaxExclusive, MaxInclusive, TotalDigits, FractionDigits,
    Length, MinLength, MaxLength, Enumeration, WhiteSpace, Pattern, ExplicitTimezone,
    MinScale, MaxScale,
    Other,
};
inline constexpr std::size_t kKindCount = static_cast<std::size_t>(Kind::Other);
inline constexpr std::array<std::string_view, kKindCount> kKindNames = {
    "schema", "annotation", "appinfo", "documentation", "include", "import", "redefine", "override",
    "element", "attribute", "complexType", "simpleType", "group", "attributeGroup", "notation",
    "sequence", "choice", "all", "any", "anyAttribute", "simpleContent", "complexContent",
    "restriction", "extension", "list", "union", "unique", "key", "keyref", "selector", "field",
    "openContent", "defaultOpenContent", "alternative", "assert", "assertion",
    "minExclusive", "minInclusive", "maxExclusive", "maxInclusive", "totalDigits", "fractionDigits",
    "length", "minLength", "maxLength", "enumeration", "whiteSpace", "pattern", "explicitTimezone",
    "minScale", "maxScale",
};

// The unqualified attributes the schema for schemas names anywhere.
inline constexpr std::array<std::string_view, 43> kAttributeNames = {
    "id", "name", "ref", "type", "minOccurs", "maxOccurs", "default", "fixed", "nillable", "abstract",
    "final", "block", "form", "targetNamespace", "substitutionGroup", "use", "inheritable", "mixed",
    "defaultAttributesApply", "base", "itemType", "memberTypes", "value", "namespace", "notNamespace",
    "notQName", "processContents", "schemaLocation", "mode", "appliesToEmpty", "xpath",
    "xpathDefaultNamespace", "refer", "public", "system", "source", "test", "version", "finalDefault",
    "blockDefault", "attributeFormDefault", "elementFormDefault", "defaultAttributes",
};
inline constexpr std::uint8_t kNoAttribute = 0xFF;

// A set of kinds or attribute names, one bit each.
using Mask = std::uint64_t;

template <std::size_t N>
constexpr std::uint8_t index_of(std::string_view word, const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == word) return static_cast<std::uint8_t>(i);
    }
    throw "a word the table does not know";  // only ever evaluated at compile time, where it fails
}

// The space-separated words of `text` as a mask over `names`, at compile time.
template <std::size_t N>
consteval Mask mask_of(std::string_view text, const std::array<std::string_view, N>& names) {
    Mask mask = 0;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        if (!word.empty()) mask |= Mask{1} << index_of(word, names);
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    }
    return mask;
}
consteval Mask kinds(std::string_view text) { return mask_of(text, kKindNames); }
consteval Mask attrs(std::string_view text) { return mask_of(text, kAttributeNames); }

constexpr Mask bit(Kind kind) { return Mask{1} << static_cast<unsigned>(kind); }

// The facets, those of 1.1 among them. `minScale` and `maxScale` are not in the published 1.1
// document; the facet reader knows them, so they stay allowed where the other facets are.
inline constexpr Mask kFacetKinds = kinds(
    "minExclusive minInclusive maxExclusive maxInclusive totalDigits fractionDigits length minLength maxLength "
    "enumeration whiteSpace pattern assertion explicitTimezone minScale maxScale");
// Those XSD 1.0 does not have.
inline constexpr Mask kFacetKinds11 = kinds("assertion explicitTimezone minScale maxScale");

// A step without an upper bound.
inline constexpr std::uint8_t kMany = 0xFF;

// One step of a content sequence: any of `names` (and of `names11` under 1.1), from `min` to
// `max` times. After a step that stands `alone` has been taken, nothing more may follow; after
// one that `leads`, the next step must be taken.
struct Step {
    Mask names = 0;
    Mask names11 = 0;
    std::uint8_t min = 0;
    std::uint8_t max = 1;
    bool alone = false;
    bool leads = false;
};

// Where an element stands, by its parent: any parent; a child of `xs:schema`, `xs:redefine`
// or `xs:override`; any other parent; one given parent; or either open content element.
enum class Where : std::uint8_t {
    Anywhere,
    Top,
    Local,
    InGroup,
    InSimpleType,
    InSimpleContent,
    InComplexContent,
    InOpenContent,
};

// What other code already reports about a rule's children, so the checker leaves it alone.
enum class Elsewhere : std::uint8_t {
    Nothing,
    // A child the model does not name at all (the composition reports those).
    UnknownChildren,
    // A child the model does not name and the facet reader does not know (it reports those).
    UnknownFacets,
};

struct Rule {
    Kind kind;
    Where where;
    std::string_view label;  // what messages put before the element: "a top-level ", "" for one form
    Mask attributes;
    Mask attributes11;  // allowed under 1.1 only
    Mask required;      // those no reader asks for already
    std::array<Step, 6> steps;
    Elsewhere elsewhere = Elsewhere::Nothing;
    // The children as a whole are optional: without any, no step's minimum applies.
    bool optional_content = false;
};

// The rules in table order; where one kind has several forms, the first that fits the
// element's place applies. What differs between the versions is in the masks `attributes11`
// and `Step::names11`.
std::span<const Rule> all_rules();

// The kind a local name names, `Other` for none.
Kind kind_named(std::string_view local);
// The index in kAttributeNames, kNoAttribute for a name the table does not know.
std::uint8_t attribute_named(std::string_view local);

// The rule for an element of `kind` whose parent is of kind `parent`.
const Rule* rule_for(Kind kind, Kind parent);

inline std::string_view kind_name(Kind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

}  // namespace velmor::load::rules
