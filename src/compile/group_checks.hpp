// The model group checks: the placement and occurrence ranges of `xs:all`.
#pragma once

#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor::groups {

// Over the complete schema set; reads it only.
std::vector<diagnostics::Diagnostic> check_all(const model::Schemas& schemas);

// One group, depth-first through its inline groups; group references are not followed, since
// every named definition is walked on its own.
void walk_group(const model::Schemas& schemas, const model::ModelGroup& group, bool xsd11,
                std::vector<diagnostics::Diagnostic>& out);

}  // namespace velmor::groups
