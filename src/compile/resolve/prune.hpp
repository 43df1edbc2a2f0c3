// Pass 2: after resolution, the references that stayed unresolved are dropped or replaced by a
// default, so that every later pass, the content models and the checks only meet ids inside
// their arenas. Records stay in their arenas; only references to nothing go. Two placeholders
// remain on purpose: the simple content type that pass 7 settles, and the particle of a mixed
// type without one (text only).
#pragma once

#include <vector>

#include "load/loader.hpp"

namespace velmor::compile {

// Drops the uses whose attribute stayed unresolved, keeping the order of the others.
void prune_placeholders(std::vector<model::AttributeUse>& uses);

void prune(load::Draft& draft);

}  // namespace velmor::compile
