// The kind of content a complex type derives from its base's: what an extension may add to, and
// what a restriction may narrow to, as empty, simple, element-only or mixed content. The
// particle-by-particle comparison of a restriction is its own pass.
#pragma once

#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor::derivation {

// Extensions draw XSD1309 and restrictions XSD1310, each at the deriving type.
void check_content(const model::Schemas& schemas, diagnostics::Diagnostics& out);

}  // namespace velmor::derivation
