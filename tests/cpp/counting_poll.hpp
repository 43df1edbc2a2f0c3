// An interrupt poll for tests: counts the times it is asked and says stop at the `stop_at`-th
// (never when 0).
#pragma once

#include <cstdint>

#include "base/interrupt.hpp"

namespace velmor::testing {

struct CountingPoll final : interrupt::Poll {
    explicit CountingPoll(std::uint64_t stop_at = 0) : stop_at(stop_at) {}
    bool stop() override { return ++asked == stop_at; }
    std::uint64_t stop_at = 0;
    std::uint64_t asked = 0;
};

}  // namespace velmor::testing
