// A borrowed handle on one type of a compiled set, for the questions asked of a type as a whole.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/names.hpp"
#include "model/model.hpp"

namespace velmor::refs {

// A child's name as `accepts` takes it: interned, or as text when the set never interned it,
// which only a wildcard or the open content can admit.
struct ChildName {
    std::optional<names::QName> interned;
    std::optional<std::string> namespace_;  // of a name never interned; absent: no namespace
    std::string local;
};

struct TypeRef {
    const model::Schemas& schemas;
    model::TypeId id;

    // Whether the children named, in this order, satisfy the type's content model. A type
    // without compiled content (a simple type, an id outside the set) accepts nothing.
    bool accepts(std::span<const names::QName> children) const;
    // The same for names some of which the set may never have interned, answered as a
    // validation of those children would answer.
    bool accepts(std::span<const ChildName> children) const;
};

}  // namespace velmor::refs
