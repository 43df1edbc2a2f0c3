// The derivation checks: every derivation step against the `final` of the type it derives from.
#pragma once

#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor::derivation {

// Over the complete schema set; reads it only.
std::vector<diagnostics::Diagnostic> check_all(const model::Schemas& schemas);

}  // namespace velmor::derivation
