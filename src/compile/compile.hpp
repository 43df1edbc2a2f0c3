// Compilation of a loaded schema set: takes the whole loader, resolves its pending references,
// completes the components and assembles the immutable model::Schemas.
#pragma once

#include "compile/compilation.hpp"
#include "load/loader.hpp"

namespace velmor::compile {

// Never fails: every problem becomes a diagnostic of the Compilation.
Compilation compile(load::Loader&& loader, bool lax);

}  // namespace velmor::compile
