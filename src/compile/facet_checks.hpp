// The facet checks: facets that do not apply to a type, that are not valid for its base, or that
// contradict each other or do not narrow the base.
#pragma once

#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor::facets {

// Over the complete schema set; reads it only.
std::vector<diagnostics::Diagnostic> check_all(const model::Schemas& schemas);

}  // namespace velmor::facets
