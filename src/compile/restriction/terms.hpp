// The comparisons of the particle restriction check that look at single terms: element against
// element, element against wildcard, wildcard against wildcard, and whether one type counts as
// derived from another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compile/restriction/members.hpp"
#include "compile/support/id_set.hpp"
#include "model/model.hpp"
#include "validate/validate.hpp"

namespace velmor::restriction {

// Whether one type counts as derived from another, remembered per pair and depth for the pass.
class TypeDerivation {
public:
    explicit TypeDerivation(const model::Schemas& schemas) : schemas_(schemas) {}

    // True when `base` is `derived` or on its base chain; else, beyond a depth of 16, true; else,
    // for a simple `base`, true when some member type of it admits `derived`. The recursion is
    // bounded by that depth, not by the schema.
    bool ok(model::TypeId derived, model::TypeId base, unsigned depth);
    // Whether `derived` reaches `base` only through an extension.
    bool by_extension(model::TypeId derived, model::TypeId base) const;
    // Whether two fixed values are one: equal values where both types are simple and both texts
    // valid, otherwise the same tokens.
    bool same_value(model::TypeId here_type, const std::string& here, model::TypeId there_type,
                    const std::string& there);

private:
    struct KeyHash {
        std::size_t operator()(std::uint64_t key) const;
    };
    static constexpr unsigned kMaxDepth = 16;
    const model::Schemas& schemas_;
    std::unordered_map<std::uint64_t, bool, KeyHash> memo_[kMaxDepth + 1];
    std::optional<validate::ValueValidator> validator_;
};

// Whether a declaration is in another's substitution group, abstract members included: the walk
// follows affiliations up from the member, each declaration once.
class Affiliations {
public:
    explicit Affiliations(const model::Schemas& schemas);

    bool reaches(model::ElementId member, model::ElementId head);
    // Whether the head's and its type's blocks let the member stand for it.
    bool permitted(model::ElementId member, model::ElementId head);

private:
    const model::Schemas& schemas_;
    compile::StampSet<model::ElementId> seen_;
    std::vector<model::ElementId> stack_;
    model::ElementId permitted_head_ = model::ElementId::unresolved();
    std::vector<model::ElementId> permitted_;
};

// The declaration `e` against the base's `f` of the same name, ranges aside: its type, and what
// the base's declaration keeps besides.
Outcome declaration_ok(const model::Schemas& schemas, TypeDerivation& types, model::ElementId e, model::ElementId f);

// The derived element particle `d` (declaration `e`) against the base element particle `b`
// (declaration `f`). Of another name, `e` must be in `f`'s substitution group, or be local and
// named as a global declaration that is: under 1.1 it then keeps to `b`'s range; under 1.0,
// where the head stands for a choice of its group's members occurring once each, to one
// occurrence, and `b` must allow a single one; a member heading a group of its own keeps to `b`'s
// range, its members each one of `f`'s. `head_range`: the member keeps to `b`'s range under 1.0
// as under 1.1, to tell whether 1.0's one occurrence is all that refuses a restriction.
Outcome element_ok(const model::Schemas& schemas, TypeDerivation& types, Affiliations& affiliations,
                   const model::Particle& d, model::ElementId e, const model::Particle& b, model::ElementId f,
                   bool head_range = false);

// The derived element particle `d` against the base wildcard particle `b`.
Outcome element_wildcard_ok(const model::Schemas& schemas, const model::Particle& d, model::ElementId e,
                            const model::Particle& b, const model::Wildcard& w);

// "skip", "lax" or "strict".
std::string process_word(model::ProcessContents process);

// Why the derived wildcard `v` admits a name the base wildcard `w` excludes by notQName: a name
// `w` lists that `v` admits, or ##defined or ##definedSibling that `w` has and `v` lacks. None when
// `v` keeps every exclusion of `w`.
std::optional<std::string> exclusions_dropped(const model::Schemas& schemas, const model::Wildcard& v,
                                              const model::Wildcard& w);

// The derived wildcard particle `d` against the base wildcard particle `b`: namespaces and
// exclusions, then processContents no weaker, then ranges.
Outcome wildcard_ok(const model::Schemas& schemas, const model::Particle& d, const model::Wildcard& v,
                    const model::Particle& b, const model::Wildcard& w);

// Several derived members against the one wildcard `w` of a base group: refused at the first
// element or wildcard anywhere inside them that `w` does not admit; not judged when a member
// cannot be looked into, or `w` excludes declared names, which is a question about the whole
// content; accepted otherwise. Members that never occur are not looked at.
Outcome terms_within(const model::Schemas& schemas, const Members& derived, const model::Wildcard& w);

}  // namespace velmor::restriction
