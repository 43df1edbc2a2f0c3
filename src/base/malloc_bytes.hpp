// Bytes allocated by `std::malloc`: a buffer that is not zeroed before it is filled, and that a
// holder which frees with `std::free` can take over whole.
#pragma once

#include <cstdlib>
#include <memory>

namespace velmor {

struct FreeBytes {
    void operator()(char* bytes) const { std::free(bytes); }
};
using MallocBytes = std::unique_ptr<char, FreeBytes>;

}  // namespace velmor
