// Where a name found nothing, the build goes on with a stand-in: an element of no declared
// type takes anyType, and a particle whose element or group was never found is dropped. A
// content that takes one in is not the one its author wrote, so comparing it with the content it
// derives from, or that derives from it, would judge the stand-in as if it had been written.
#pragma once

#include <vector>

#include "load/loader.hpp"

namespace velmor::compile {

// The complex types whose content, or whose base's content, takes in a stand-in (the draft's
// `unresolved_particles` and the declarations of its `unresolved_element_types`), directly,
// through named groups or through the content an extension inherits. Read after the references
// resolve and before the unresolved ones are pruned: a content that is nothing but one of them
// is empty afterwards, and no longer shows where it came from.
std::vector<model::TypeId> stand_in_derivations(const load::Draft& draft);

}  // namespace velmor::compile
