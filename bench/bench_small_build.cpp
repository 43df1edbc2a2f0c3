// Time to build one small schema from its path, the whole way a caller takes: the file resolver,
// the document read, the load and the compilation, and the set dropped again. A small schema's
// build is all fixed cost, so this is the figure that decides builds of many small schemas.
//
//   bench_small_build [schema.xsd ...] [--repeat N]
//
// Prints, per file, the best time of a build and the mean over `repeat` builds in a row.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench_timing.hpp"
#include "velmor.hpp"

int main(int argc, char** argv) {
    auto [files, repeat] = velmor::bench::files_and_repeat(
        argc, argv, "/work/shared/w3c-xsdtests/msData/datatypes/Facets/base64Binary/base64Binary_minLength002.xsd");
    if (repeat < 1000) repeat = 20'000;
    int status = 0;
    for (const std::string& file : files) {
        auto build = [&] {
            velmor::SchemaSetBuilder builder;
            builder.sources.push_back(velmor::Source{velmor::Source::Uri{file}});
            return std::move(builder).compile();
        };
        const velmor::Compilation first = build();
        if (first.diagnostics.error_count() != 0) status = 1;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeat; ++i) build();
        const std::chrono::duration<double> all = std::chrono::steady_clock::now() - start;
        const double best = velmor::bench::best_seconds(repeat, build);
        std::printf("%s: best %.2f us, mean %.2f us over %d builds, %zu types, %zu errors\n", file.c_str(),
                    best * 1e6, all.count() / repeat * 1e6, repeat, first.schemas.types.size(),
                    first.diagnostics.error_count());
    }
    return status;
}
