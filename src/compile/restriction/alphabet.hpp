// What a restriction's content can take against what its base's can: every element the derived
// content can match must be one the base's can match somewhere, by name, as a member of a
// head's substitution group or through a wildcard, and every wildcard of the derived content
// must fall within one of the base's. A content that takes an element its base never takes
// accepts documents the base refuses, however the two are built; this holds under either
// version, so it decides pairs the structural comparison leaves open.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/names.hpp"
#include "base/ordered_containers.hpp"
#include "compile/restriction/members.hpp"
#include "model/model.hpp"

namespace velmor::restriction {

struct AlphabetRefusal {
    std::string reason;
    model::ParticleId particle;  // the derived element or wildcard particle that fails
};

class Alphabet {
public:
    explicit Alphabet(const model::Schemas& schemas) : schemas_(schemas) {}

    // Nothing when every element and wildcard of `derived`'s content falls within `base`'s, or
    // when either content cannot be told (not built, approximate, or with open content).
    std::optional<AlphabetRefusal> outside(model::TypeId derived, model::TypeId base);

private:
    // Whether the base takes `name`; `excluded_as_declared` is set when one of its wildcards
    // would but for ##defined or ##definedSibling.
    bool admits(const names::QName& name, bool& excluded_as_declared) const;
    bool covers(const model::Wildcard& wildcard) const;
    void collect(const content::Content& base);

    const model::Schemas& schemas_;
    std::unordered_set<names::QName, names::QNameHash> names_;
    std::vector<const model::Wildcard*> wildcards_;
    const OrderedSet<names::QName>* siblings_ = nullptr;  // the base's element names, for ##definedSibling
};

}  // namespace velmor::restriction
