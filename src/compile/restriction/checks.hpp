// The particle restriction check: a complex type's content restricted from its base accepts no
// more than the base's.
#pragma once

#include <span>
#include <vector>

#include "base/diagnostics.hpp"
#include "compile/support/budget.hpp"
#include "model/model.hpp"

namespace velmor::restriction {

// Over the complete schema set; reads it only.
// `lax`: a pair too large to judge is a warning rather than an error. The walks over the pairs of
// states of two contents are paid from `budget`; the thread's poll told to stop, the check ends.
// The types of `not_judged` are passed by.
void check_all(const model::Schemas& schemas, bool lax, compile::Budget& budget, diagnostics::Diagnostics& out,
               std::span<const model::TypeId> not_judged = {});

}  // namespace velmor::restriction
