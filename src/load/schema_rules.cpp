// The table itself, written from the W3C schemas for schema documents (XSD 1.0 Second Edition
// and XSD 1.1). The XSD 1.1 additions stand in the 1.1 columns, so the XSD 1.0 schema for
// schemas refuses them: `xs:override`, open content, `targetNamespace` on local declarations, the
// 1.1 facets and the wildcards' exclusions among them. Several substitution group heads and
// references to identity constraints are read under both versions, as before. Annotations are
// left out of the steps of every element but `xs:schema`, `xs:redefine` and `xs:override`: where
// else `xs:annotation` may stand, and how often, is the representation checks' finding already.
// `required` names only the attributes no reader reports missing; the value types of attributes
// are the checker's (schema_form.cpp).
#include "load/schema_rules.hpp"

#include <initializer_list>

namespace velmor::load::rules {

namespace {

constexpr Mask kParticles = kinds("element group choice sequence any");
constexpr Mask kTypeParticle = kinds("group all choice sequence");
constexpr Mask kAttributeUses = kinds("attribute attributeGroup");
constexpr Mask kTopLevel = kinds("element attribute simpleType complexType group attributeGroup notation");

constexpr Step many(Mask names, Mask names11 = 0) { return Step{names, names11, 0, kMany, false}; }
constexpr Step optional(Mask names, Mask names11 = 0) { return Step{names, names11, 0, 1, false}; }
constexpr Step one(Mask names) { return Step{names, 0, 1, 1, false}; }
constexpr Step only11(Mask names, std::uint8_t max) { return Step{0, names, 0, max, false}; }

// `head` followed by `tail`, as far as a rule has room.
constexpr std::array<Step, 6> then(std::initializer_list<Step> head, const std::array<Step, 6>& tail) {
    std::array<Step, 6> steps{};
    std::size_t n = 0;
    for (const Step& step : head) steps[n++] = step;
    for (std::size_t i = 0; n < steps.size(); ++i) steps[n++] = tail[i];
    return steps;
}

// The attributes and assertions that end a complex model, the model of a complex derivation
// and the complex type's own, each after the annotation.
constexpr std::array<Step, 6> kAttributeTail = {
    many(kAttributeUses),
    optional(kinds("anyAttribute")),
    only11(kinds("assert"), kMany),
};
constexpr std::array<Step, 6> kComplexDerivation =
    then({optional(0, kinds("openContent")), optional(kTypeParticle)}, kAttributeTail);
// A restriction's open content stands only before a particle (`complexRestrictionType`).
constexpr std::array<Step, 6> kComplexRestriction =
    then({Step{0, kinds("openContent"), 0, 1, false, true}, optional(kTypeParticle)}, kAttributeTail);
constexpr std::array<Step, 6> kComplexModel =
    then({Step{kinds("simpleContent complexContent"), 0, 0, 1, true}}, kComplexDerivation);
constexpr std::array<Step, 6> kElementModel = {
    optional(kinds("simpleType complexType")),
    only11(kinds("alternative"), kMany),
    many(kinds("unique key keyref")),
};
// A reference to a constraint has no selector or fields, so the content as a whole is optional.
constexpr std::array<Step, 6> kKeyModel = {one(kinds("selector")), Step{kinds("field"), 0, 1, kMany, false}};
constexpr std::array<Step, 6> kNothing = {};

constexpr Mask kFacetAttributes = attrs("id value fixed");

constexpr Rule kRules[] = {
    {Kind::Schema, Where::Anywhere, "",
     attrs("id targetNamespace version finalDefault blockDefault attributeFormDefault elementFormDefault "
           "defaultAttributes"),
     attrs("xpathDefaultNamespace"), 0,
     {many(kinds("include import redefine annotation"), kinds("override")), only11(kinds("defaultOpenContent"), 1),
      many(kTopLevel | kinds("annotation"))},
     Elsewhere::UnknownChildren},
    {Kind::Annotation, Where::Anywhere, "", attrs("id"), 0, 0, {many(kinds("appinfo documentation"))}},
    {Kind::Appinfo, Where::Anywhere, "", attrs("source"), 0, 0, kNothing},
    {Kind::Documentation, Where::Anywhere, "", attrs("source"), 0, 0, kNothing},
    {Kind::Include, Where::Anywhere, "", attrs("id schemaLocation"), 0, 0, kNothing},
    {Kind::Import, Where::Anywhere, "", attrs("id namespace schemaLocation"), 0, 0, kNothing},
    {Kind::Redefine, Where::Anywhere, "", attrs("id schemaLocation"), 0, 0,
     {many(kinds("annotation simpleType complexType group attributeGroup"))},
     Elsewhere::UnknownChildren},
    {Kind::Override, Where::Anywhere, "", attrs("id schemaLocation"), 0, 0, {many(kTopLevel | kinds("annotation"))},
     Elsewhere::UnknownChildren},

    {Kind::Element, Where::Top, "a top-level ",
     attrs("id name type substitutionGroup default fixed nillable abstract final block"), 0, 0, kElementModel},
    {Kind::Element, Where::Local, "a local ",
     attrs("id name ref type minOccurs maxOccurs default fixed nillable block form"), attrs("targetNamespace"), 0,
     kElementModel},
    {Kind::Attribute, Where::Top, "a top-level ", attrs("id name type default fixed"), attrs("inheritable"),
     attrs("name"), {optional(kinds("simpleType"))}},
    {Kind::Attribute, Where::Local, "a local ", attrs("id name ref type use default fixed form"),
     attrs("inheritable targetNamespace"), 0, {optional(kinds("simpleType"))}},
    {Kind::ComplexType, Where::Top, "a top-level ", attrs("id name mixed abstract final block"),
     attrs("defaultAttributesApply"), attrs("name"), kComplexModel},
    {Kind::ComplexType, Where::Local, "a local ", attrs("id mixed"), attrs("defaultAttributesApply"), 0, kComplexModel},
    // A second derivation is the simple type reader's finding.
    {Kind::SimpleType, Where::Top, "a top-level ", attrs("id name final"), 0, attrs("name"),
     {Step{kinds("restriction list union"), 0, 1, kMany, false}}},
    {Kind::SimpleType, Where::Local, "a local ", attrs("id"), 0, 0,
     {Step{kinds("restriction list union"), 0, 1, kMany, false}}},
    // How many compositors a named group holds is the representation checks' finding.
    {Kind::Group, Where::Top, "a top-level ", attrs("id name"), 0, attrs("name"), {many(kinds("all choice sequence"))}},
    {Kind::Group, Where::Local, "a referencing ", attrs("id ref minOccurs maxOccurs"), 0, attrs("ref"), kNothing},
    {Kind::AttributeGroup, Where::Top, "a top-level ", attrs("id name"), 0, attrs("name"),
     {many(kAttributeUses), optional(kinds("anyAttribute"))}},
    {Kind::AttributeGroup, Where::Local, "a referencing ", attrs("id ref"), 0, attrs("ref"), kNothing},
    {Kind::Notation, Where::Anywhere, "", attrs("id name public system"), 0, attrs("name"), kNothing},

    {Kind::Sequence, Where::InGroup, "a named group's ", attrs("id"), 0, 0, {many(kParticles)}},
    {Kind::Sequence, Where::Anywhere, "", attrs("id minOccurs maxOccurs"), 0, 0, {many(kParticles)}},
    {Kind::Choice, Where::InGroup, "a named group's ", attrs("id"), 0, 0, {many(kParticles)}},
    {Kind::Choice, Where::Anywhere, "", attrs("id minOccurs maxOccurs"), 0, 0, {many(kParticles)}},
    {Kind::All, Where::InGroup, "a named group's ", attrs("id"), 0, 0, {many(kinds("element"), kinds("any group"))}},
    {Kind::All, Where::Anywhere, "", attrs("id minOccurs maxOccurs"), 0, 0,
     {many(kinds("element"), kinds("any group"))}},
    // The wildcard of open content is no particle: it has no occurrences. The XSD 1.1 schema for
    // schemas leaves `notQName` out of it too, which its prose (3.10.2) allows on every `xs:any`
    // and the working group has called an oversight: the prose holds.
    {Kind::Any, Where::InOpenContent, "an open content's ", attrs("id namespace processContents"),
     attrs("notNamespace notQName"), 0, kNothing},
    {Kind::Any, Where::Anywhere, "", attrs("id namespace processContents minOccurs maxOccurs"),
     attrs("notNamespace notQName"), 0, kNothing},
    {Kind::AnyAttribute, Where::Anywhere, "", attrs("id namespace processContents"), attrs("notNamespace notQName"), 0,
     kNothing},

    {Kind::SimpleContent, Where::Anywhere, "", attrs("id"), 0, 0, {one(kinds("restriction extension"))}},
    {Kind::ComplexContent, Where::Anywhere, "", attrs("id mixed"), 0, 0, {one(kinds("restriction extension"))}},
    {Kind::Restriction, Where::InSimpleType, "", attrs("id base"), 0, 0,
     {optional(kinds("simpleType")), many(kFacetKinds & ~kFacetKinds11, kFacetKinds11)}, Elsewhere::UnknownFacets},
    {Kind::Restriction, Where::InSimpleContent, "", attrs("id base"), 0, attrs("base"),
     then({optional(kinds("simpleType")), many(kFacetKinds & ~kFacetKinds11, kFacetKinds11)}, kAttributeTail),
     Elsewhere::UnknownFacets},
    {Kind::Restriction, Where::InComplexContent, "", attrs("id base"), 0, attrs("base"), kComplexRestriction},
    {Kind::Extension, Where::InSimpleContent, "", attrs("id base"), 0, attrs("base"), kAttributeTail},
    {Kind::Extension, Where::InComplexContent, "", attrs("id base"), 0, attrs("base"), kComplexDerivation},
    {Kind::List, Where::Anywhere, "", attrs("id itemType"), 0, 0, {optional(kinds("simpleType"))}},
    {Kind::Union, Where::Anywhere, "", attrs("id memberTypes"), 0, 0, {many(kinds("simpleType"))}},

    {Kind::Unique, Where::Anywhere, "", attrs("id name ref"), 0, 0, kKeyModel, Elsewhere::Nothing, true},
    {Kind::Key, Where::Anywhere, "", attrs("id name ref"), 0, 0, kKeyModel, Elsewhere::Nothing, true},
    {Kind::Keyref, Where::Anywhere, "", attrs("id name ref refer"), 0, 0, kKeyModel,
     Elsewhere::Nothing, true},
    {Kind::Selector, Where::Anywhere, "", attrs("id xpath"), attrs("xpathDefaultNamespace"), 0, kNothing},
    {Kind::Field, Where::Anywhere, "", attrs("id xpath"), attrs("xpathDefaultNamespace"), 0, kNothing},

    // Whether the wildcard is there is the representation checks' finding.
    {Kind::OpenContent, Where::Anywhere, "", attrs("id mode"), 0, 0, {optional(kinds("any"))}},
    {Kind::DefaultOpenContent, Where::Anywhere, "", attrs("id mode appliesToEmpty"), 0, 0, {optional(kinds("any"))}},
    {Kind::Alternative, Where::Anywhere, "", attrs("id test type xpathDefaultNamespace"), 0, 0,
     {optional(kinds("simpleType complexType"))}},
    {Kind::Assert, Where::Anywhere, "", attrs("id test xpathDefaultNamespace"), 0, 0, kNothing},
    {Kind::Assertion, Where::Anywhere, "", attrs("id test xpathDefaultNamespace"), 0, 0, kNothing},

    // The reader reports a missing value of the facets it reads as numbers or words.
    {Kind::MinExclusive, Where::Anywhere, "", kFacetAttributes, 0, attrs("value"), kNothing},
    {Kind::MinInclusive, Where::Anywhere, "", kFacetAttributes, 0, attrs("value"), kNothing},
    {Kind::MaxExclusive, Where::Anywhere, "", kFacetAttributes, 0, attrs("value"), kNothing},
    {Kind::MaxInclusive, Where::Anywhere, "", kFacetAttributes, 0, attrs("value"), kNothing},
    {Kind::TotalDigits, Where::Anywhere, "", kFacetAttributes, 0, 0, kNothing},
    {Kind::FractionDigits, Where::Anywhere, "", kFacetAttributes, 0, 0, kNothing},
    {Kind::Length, Where::Anywhere, "", kFacetAttributes, 0, 0, kNothing},
    {Kind::MinLength, Where::Anywhere, "", kFacetAttributes, 0, 0, kNothing},
    {Kind::MaxLength, Where::Anywhere, "", kFacetAttributes, 0, 0, kNothing},
    {Kind::WhiteSpace, Where::Anywhere, "", kFacetAttributes, 0, 0, kNothing},
    {Kind::ExplicitTimezone, Where::Anywhere, "", kFacetAttributes, 0, 0, kNothing},
    {Kind::MinScale, Where::Anywhere, "", kFacetAttributes, 0, 0, kNothing},
    {Kind::MaxScale, Where::Anywhere, "", kFacetAttributes, 0, 0, kNothing},
    {Kind::Enumeration, Where::Anywhere, "", attrs("id value"), 0, attrs("value"), kNothing},
    {Kind::Pattern, Where::Anywhere, "", attrs("id value"), 0, attrs("value"), kNothing},
};

// Where each kind's forms begin in the table; they stand next to each other, so a lookup reads
// only the forms of its own kind.
consteval std::array<std::uint8_t, kKindCount + 1> first_forms() {
    std::array<std::uint8_t, kKindCount + 1> first{};
    first.fill(static_cast<std::uint8_t>(std::size(kRules)));
    for (std::size_t i = std::size(kRules); i-- > 0;) {
        const auto kind = static_cast<std::size_t>(kRules[i].kind);
        if (i + 1 < std::size(kRules) && kRules[i + 1].kind != kRules[i].kind &&
            first[kind] != std::size(kRules)) {
            throw "the forms of one kind must stand together";
        }
        first[kind] = static_cast<std::uint8_t>(i);
    }
    return first;
}
constexpr std::array<std::uint8_t, kKindCount + 1> kFirstForm = first_forms();

bool fits(Where where, Kind parent) {
    switch (where) {
        case Where::Anywhere: return true;
        case Where::Top: return parent == Kind::Schema || parent == Kind::Redefine || parent == Kind::Override;
        case Where::Local: return parent != Kind::Schema && parent != Kind::Redefine && parent != Kind::Override;
        case Where::InGroup: return parent == Kind::Group;
        case Where::InSimpleType: return parent == Kind::SimpleType;
        case Where::InSimpleContent: return parent == Kind::SimpleContent;
        case Where::InComplexContent: return parent == Kind::ComplexContent;
        case Where::InOpenContent: return parent == Kind::OpenContent || parent == Kind::DefaultOpenContent;
    }
    return false;
}

}  // namespace

std::span<const Rule> all_rules() { return kRules; }

Kind kind_named(std::string_view local) {
    for (std::size_t k = 0; k < kKindCount; ++k) {
        if (kKindNames[k] == local) return static_cast<Kind>(k);
    }
    return Kind::Other;
}

std::uint8_t attribute_named(std::string_view local) {
    for (std::size_t k = 0; k < kAttributeNames.size(); ++k) {
        if (kAttributeNames[k] == local) return static_cast<std::uint8_t>(k);
    }
    return kNoAttribute;
}

const Rule* rule_for(Kind kind, Kind parent) {
    for (std::size_t i = kFirstForm[static_cast<std::size_t>(kind)]; i < std::size(kRules) && kRules[i].kind == kind;
         ++i) {
        if (fits(kRules[i].where, parent)) return &kRules[i];
    }
    return nullptr;
}

}  // namespace velmor::load::rules
