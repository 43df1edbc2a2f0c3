// Pass 6: each complex type's attribute wildcard becomes the one that applies to its elements:
// an extension adds its own wildcard to the one it inherits (union, its own process contents
// kept), a restriction keeps only its own.
#pragma once

#include "compile/support/budget.hpp"
#include "load/loader.hpp"

namespace velmor::compile {

// Every type in id order along its base chain (base_chain_memo.hpp); each complex type's
// `attribute_wildcard` becomes its result.
void settle_effective_wildcards(load::Draft& draft, Budget& budget);

}  // namespace velmor::compile
