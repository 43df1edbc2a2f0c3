// The particle restriction check: a complex type's content restricted from its base accepts no
// more than the base's.
#pragma once

#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor::restriction {

// Over the complete schema set; reads it only.
// `lax`: a pair too large to judge is a warning rather than an error.
void check_all(const model::Schemas& schemas, bool lax, diagnostics::Diagnostics& out);

}  // namespace velmor::restriction
