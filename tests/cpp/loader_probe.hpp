// White-box access for the loader's tests: the set under construction and the loading state
// are private to the loader, but some tests build records by hand or force a limit.
#pragma once

#include "load/loader.hpp"

namespace velmor::load {

struct LoaderProbe {
    static Draft& draft(Loader& loader) { return loader.draft_; }
    static LoadingState& state(Loader& loader) { return loader.state_; }
};

}  // namespace velmor::load
