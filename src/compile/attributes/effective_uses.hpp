// Pass 5: each complex type's attribute uses become the ones that apply to its elements: those
// inherited along its base, compared by name, with the type's own uses replacing an inherited
// one of the same name in place and the new names following in order. Extension and
// restriction are treated alike, and a prohibited use stays in the list with its kind.
// Inherited names are found through an index, not by scanning the list.
#pragma once

#include "compile/support/budget.hpp"
#include "load/loader.hpp"

namespace velmor::compile {

// Every type in id order along its base chain (base_chain_memo.hpp); each complex type's
// `attribute_uses` becomes its result. A simple type contributes none.
void settle_effective_attributes(load::Draft& draft, Budget& budget);

}  // namespace velmor::compile
