// The value validator: whether a lexical form belongs to a simple type of a compiled schema set,
// and if so its typed value. The one entry point for simple values: the schema checks use it
// for facet, default and fixed values, the instance validator for every attribute and simple
// element, the Python layer for `Type.validate`.
//
// Building a validator is cheap: the facts about a type (effective facets, compiled patterns,
// variety, whitespace rule, nearest built-in, literals read ahead) are prepared the first time
// the type is validated and shared by every validator of the same compiled set, whichever
// thread asks. They depend on the set alone, so sharing never changes a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/datatypes.hpp"
#include "base/internal_error.hpp"
#include "model/model.hpp"
#include "regex/regex.hpp"
#include "values/value.hpp"
#include "values/value_facets.hpp"
#include "values/value_forms.hpp"
#include "values/value_namespaces.hpp"

namespace velmor::validate {

// Nesting of list items and union members deeper than this refuses the value.
inline constexpr std::uint32_t kMaxDepth = 64;

// Why a lexical form was refused. Variant order is the interface: never reorder.
class ValidationError {
public:
    struct NoMember {
        std::size_t tried = 0;
        friend bool operator==(const NoMember&, const NoMember&) = default;
    };
    struct ComplexType {
        friend bool operator==(const ComplexType&, const ComplexType&) = default;
    };
    struct UnresolvedQName {
        friend bool operator==(const UnresolvedQName&, const UnresolvedQName&) = default;
    };
    struct SelfReferential {
        friend bool operator==(const SelfReferential&, const SelfReferential&) = default;
    };
    enum class Kind : std::uint8_t {
        Value, Facet, NoMember, ComplexType, UnresolvedQName, SelfReferential,
    };
    using Data = std::variant<values::ValueError, values::FacetViolation, NoMember, ComplexType,
                              UnresolvedQName, SelfReferential>;

    Data data;

    template <class T>
        requires std::is_constructible_v<Data, T&&> &&
                 (!std::is_same_v<std::remove_cvref_t<T>, ValidationError>)
    ValidationError(T&& alternative) : data(std::forward<T>(alternative)) {}

    Kind kind() const { return static_cast<Kind>(data.index()); }
    template <class T>
    const T* get_if() const { return std::get_if<T>(&data); }

    std::string text() const;
    friend bool operator==(const ValidationError&, const ValidationError&) = default;
};

// A typed value or the reason it was refused. Reading the side that is not there is a broken
// invariant.
class Validated {
public:
    Validated(values::Value value) : v_(std::in_place_index<0>, std::move(value)) {}
    Validated(ValidationError error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const values::Value& value() const& { return (expect(0), std::get<0>(v_)); }
    values::Value&& value() && { return (expect(0), std::get<0>(std::move(v_))); }
    const ValidationError& error() const& { return (expect(1), std::get<1>(v_)); }
    ValidationError&& error() && { return (expect(1), std::get<1>(std::move(v_))); }

private:
    void expect(std::size_t side) const {
        if (v_.index() != side) throw InternalError("validate::Validated: reading the absent side");
    }
    std::variant<values::Value, ValidationError> v_;
};

// How values of a type are built, whatever the variety its own record states: the first
// list or non-empty union along its simple chain decides.
struct EffectiveVariety {
    struct Atomic {
        friend bool operator==(const Atomic&, const Atomic&) = default;
    };
    struct List {
        std::optional<model::TypeId> item;
        friend bool operator==(const List&, const List&) = default;
    };
    struct Union {
        std::vector<model::TypeId> members;  // in the order they are tried
        friend bool operator==(const Union&, const Union&) = default;
    };
    std::variant<Atomic, List, Union> value;
    friend bool operator==(const EffectiveVariety&, const EffectiveVariety&) = default;
};

// One derivation step's compiled pattern step, linked to the next step towards the base-most
// end of the simple chain. Owned by the prepared type that declared it and shared by every type
// below, so a chain holds each compiled step once; on a derivation ring the links go round.
struct PatternLink {
    regex::PatternStep step;
    const PatternLink* above = nullptr;
};

// The pattern steps in force on a type: the nearest link and how many links to follow from it.
class PatternChain {
public:
    PatternChain() = default;
    PatternChain(const PatternLink* nearest, std::size_t count) : nearest_(nearest), count_(count) {}

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    // Whether `value` matches every step. The answer does not depend on the order, so the walk
    // goes from the type towards its base and stops at the first mismatch.
    bool matches(std::string_view value) const;
    // The base-most step that `value` does not match, the one compiling the steps base-most
    // first would report; null when it matches them all.
    const regex::PatternStep* first_mismatch(std::string_view value) const;
    // The steps, base-most first.
    std::vector<const regex::PatternStep*> steps() const;
    const PatternLink* nearest() const { return nearest_; }

private:
    const PatternLink* nearest_ = nullptr;
    std::size_t count_ = 0;
};

// The facts about one simple type. Whatever a derivation step declares is held once, by the
// prepared type of that step (or by the model), and the types below it borrow it: the memory of
// a chain grows with its length, not with its square. Not copied: members borrow from others.
struct Prepared {
    Prepared() = default;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    // effective_facets, patterns and assertions aside, each borrowed from the step declaring it.
    values::FacetsInForce facets;
    PatternChain patterns;  // of effective_facets; empty when they failed to compile
    const EffectiveVariety* variety = nullptr;  // effective_variety, never null once prepared
    // Collapse for every list; else the effective whiteSpace facet, else the nearest
    // built-in's rule, else preserve.
    datatypes::WhiteSpace white_space = datatypes::WhiteSpace::Preserve;
    std::optional<datatypes::Builtin> builtin;  // nearest_builtin

    // Derived from the above once, to keep validation free of repeated work.
    datatypes::Builtin parse_as = datatypes::Builtin::String;  // `builtin`, or string
    bool checks_values = false;  // whether `facets` holds a facet checked on values
    // Whether the values are NOTATIONs, which must name a notation of the set and be enumerated.
    bool names_notation = false;
    // Whether text normalised by `white_space` is in the normal form of `parse_as` as well, so
    // that reading it as that built-in normalises nothing again.
    bool normal_for_parse = false;
    // The prefix bindings of `facets`, for reading the enumeration of a list or union.
    values::BindingList enumeration_bindings{std::span<const datatypes::NamespaceBinding>{}};
    // The error of the base-most pattern step that failed to compile.
    const regex::PatternError* pattern_error = nullptr;

    // What the type's own step adds, held here for the types below it.
    std::vector<PatternLink> own_patterns;  // base-most first
    std::optional<regex::PatternError> own_pattern_error;
    std::optional<EffectiveVariety> own_variety;
};

// The type and its bases while they are simple, stopping at the unresolved id, at an id
// outside the set and at the first type met twice (a derivation cycle).
std::vector<model::TypeId> simple_chain(const model::Schemas& schemas, model::TypeId type);
std::optional<datatypes::Builtin> nearest_builtin(const model::Schemas& schemas,
                                                  model::TypeId type);
// The facets in force, composed from the base-most entry of the simple chain down to the type.
datatypes::FacetSet effective_facets(const model::Schemas& schemas, model::TypeId type);
EffectiveVariety effective_variety(const model::Schemas& schemas, model::TypeId type);

class PreparedSet;

// Pattern steps matched against values on the calling thread so far, for the bounds of the tests.
std::uint64_t pattern_steps_matched();

class ValueValidator {
public:
    // Never fails, and costs a lookup: the prepared types of `schemas` are shared with every
    // other validator of the same set.
    static ValueValidator new_(std::shared_ptr<const model::Schemas> schemas);

    // `depth` counts the list and union levels above this call; callers pass 0. The namespace
    // context resolves the prefixes of QName and NOTATION values.
    Validated validate_within(model::TypeId type, std::string_view text, std::uint32_t depth,
                              const values::Namespaces& namespaces) const;

    // `validate_within` for an enumeration literal of a type restricting `type`: the literal
    // brings the enumeration a NOTATION type may lack, so such a type judges it by the declared
    // notations alone.
    Validated validate_enumeration_literal(model::TypeId type, std::string_view text,
                                           const values::Namespaces& namespaces) const;

    // The verdict of `validate_within` alone, the refusal word for word or none, for a caller
    // that does not look at the value. Where the value would be plain text or a name, none is
    // built: a text already in normal form is read where it lies, and one that normalisation
    // changes is normalised into `scratch`, which the caller keeps from one call to the next.
    std::optional<ValidationError> check_within(model::TypeId type, std::string_view text,
                                                std::uint32_t depth,
                                                const values::Namespaces& namespaces,
                                                std::string& scratch) const;

    // The facts about a simple type; null for a complex type and an id outside the set.
    const Prepared* prepared(model::TypeId type) const;
    // Every simple type whose patterns failed to translate or compile, in id order. The first
    // call prepares every type of the set.
    const std::vector<std::pair<model::TypeId, regex::PatternError>>& pattern_errors() const;
    const model::Schemas& schemas() const { return *schemas_; }

private:
    Validated validate(model::TypeId type, std::string_view text, std::uint32_t depth,
                       const values::Namespaces& namespaces, bool enumeration_literal) const;

    ValueValidator(std::shared_ptr<const model::Schemas> schemas,
                   std::shared_ptr<const PreparedSet> prepared)
        : schemas_(std::move(schemas)), prepared_(std::move(prepared)) {}

    std::shared_ptr<const model::Schemas> schemas_;
    std::shared_ptr<const PreparedSet> prepared_;
};

}  // namespace velmor::validate
