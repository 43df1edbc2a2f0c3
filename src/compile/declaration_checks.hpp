// The declaration checks: default and fixed values of element and attribute declarations against
// their types.
#pragma once

#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor::declarations {

// Over the complete schema set; reads it only.
std::vector<diagnostics::Diagnostic> check_all(const model::Schemas& schemas);

}  // namespace velmor::declarations
