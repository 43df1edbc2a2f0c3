// What a build hands back: the schema set and every diagnostic of the build.
#pragma once

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor {

// The result of a build. `schemas` is always present, also when errors were found; the build
// failed when any diagnostic is an error.
struct Compilation {
    model::Schemas schemas;
    diagnostics::Diagnostics diagnostics;
    // The build's interrupt poll said stop, and the build ended early: what it holds is partial,
    // and whoever stopped it reads none of it.
    bool interrupted = false;
};

}  // namespace velmor
