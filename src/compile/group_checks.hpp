// The model group checks: the placement and occurrence ranges of `xs:all`.
#pragma once

#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor::groups {

// Over the complete schema set; reads it only.
std::vector<diagnostics::Diagnostic> check_all(const model::Schemas& schemas);

}  // namespace velmor::groups
