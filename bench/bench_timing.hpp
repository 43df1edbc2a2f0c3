// Timing shared by the benchmarks: the best of several runs, which is the figure least
// disturbed by whatever else the machine does.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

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

// The command line shared by the benchmarks over schema files: paths, and `--repeat N`.
struct FilesAndRepeat {
    std::vector<std::string> files;
    int repeat = 20;
};

inline FilesAndRepeat files_and_repeat(int argc, char** argv, const char* default_file) {
    FilesAndRepeat out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc) {
            out.repeat = std::atoi(argv[++i]);
        } else {
            out.files.push_back(arg);
        }
    }
    if (out.files.empty()) out.files.push_back(default_file);
    return out;
}

}  // namespace velmor::bench
