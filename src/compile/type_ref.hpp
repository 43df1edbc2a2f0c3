// A borrowed handle on one type of a compiled set, for the questions asked of a type as a whole.
#pragma once

#include <span>

#include "base/names.hpp"
#include "model/model.hpp"

namespace velmor::refs {

struct TypeRef {
    const model::Schemas& schemas;
    model::TypeId id;

    // Whether the children named, in this order, satisfy the type's content model. A type
    // without compiled content (a simple type, an id outside the set) accepts nothing.
    bool accepts(std::span<const names::QName> children) const;
};

}  // namespace velmor::refs
