// Timing shared by the benchmarks: the best of several runs, which is the figure least
// disturbed by whatever else the machine does.
#pragma once

#include <chrono>

namespace velmor::bench {

template <typename F>
double best_seconds(int repeat, F&& run) {
    double best = 1e300;
    for (int i = 0; i < repeat; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

}  // namespace velmor::bench
