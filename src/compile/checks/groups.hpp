// The model group checks: the placement and occurrence ranges of `xs:all`.
#pragma once

#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor::groups {

// Over the complete schema set; reads it only.
void check_all(const model::Schemas& schemas, diagnostics::Diagnostics& out);

// One group, depth-first through its inline groups; group references are not followed, since
// every named definition is walked on its own.
void walk_group(const model::Schemas& schemas, const model::ModelGroup& group, bool xsd11,
                diagnostics::Diagnostics& out);

}  // namespace velmor::groups
