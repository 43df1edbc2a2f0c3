// The derivation checks: every derivation step against the `final` of the type it derives from.
#pragma once

#include <string_view>
#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor::derivation {

// Over the complete schema set; reads it only.
void check_all(const model::Schemas& schemas, diagnostics::Diagnostics& out);

// One step of `type` from `other` by `method` ("extension", "restriction", "list" or "union"):
// at most one diagnostic, when `other`'s `final` forbids the method.
void seal(const model::Schemas& schemas, model::TypeId type, model::TypeId other, std::string_view method,
          diagnostics::Diagnostics& out);

}  // namespace velmor::derivation
