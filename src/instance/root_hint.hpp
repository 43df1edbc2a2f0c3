// What a root element the set does not declare was most likely meant to be: a global element of
// the same local name in another namespace, else the one whose local name is spelt nearest.
// Looked for only when a root is refused, and over a bounded part of a large set.
#pragma once

#include <optional>
#include <string_view>

#include "base/names.hpp"
#include "model/model.hpp"

namespace velmor::instance {

struct RootHint {
    names::QName declared;    // the global element meant
    bool same_local = false;  // its local name is the root's, in another namespace
};

// None when no global element comes near enough to be a slip.
std::optional<RootHint> root_hint(const model::Schemas& schemas, std::string_view local);

}  // namespace velmor::instance
