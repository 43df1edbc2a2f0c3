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
};

}  // namespace velmor
