// Compilation of a loaded schema set: a fixed sequence of passes over the set the loader hands
// over. Every pass runs whatever the earlier ones found; each problem becomes a diagnostic.
//  1 resolve the pending references       7 complete simple content
//  2 prune the placeholders                8 report derivation cycles
//  3 expand the attribute groups           9 report list and union cycles
//  4 merge them into complex types        10 close the substitution groups
//  5 effective attribute uses             11 assemble the set, build the content models
//  6 effective attribute wildcards        12 the facet, declaration, derivation, group and
//                                            restriction checks
// compile.cpp lists every pass in its order, with what each needs from those before it; the
// numbers above are the ones the passes' own headers use.
#pragma once

#include <cstdint>

#include "compile/driver/compilation.hpp"
#include "compile/support/budget.hpp"
#include "load/loader.hpp"

namespace velmor::compile {

// Never fails: every problem becomes a diagnostic of the Compilation.
Compilation compile(load::Loader&& loader, bool lax);

// The same over a set already taken from its loader, with the number of entries the copying
// passes may build in all (see support/budget.hpp).
Compilation compile(load::Draft&& draft, bool lax, std::uint64_t entry_budget = kEntryBudget);

}  // namespace velmor::compile
