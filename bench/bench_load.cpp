// Time to load (not compile) a large real vocabulary: every document read, decoded, parsed into
// its tree, composed, and turned into components with pending references. The documents are
// read from disk once beforehand, so the figure leaves the file system out.
//
//   bench_load [root.xsd ...] [--repeat N]
//
// Without files it loads the UBL 2.4 Invoice in examples/ (16 documents, 3.6 MB).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.hpp"
#include "caching_resolver.hpp"
#include "load/loader.hpp"
#include "load/resolver.hpp"

namespace {

using velmor::bench::CachingResolver;

struct Counts {
    std::size_t documents, types, elements, attributes, particles, fixups, errors, warnings;
};

Counts load_all(CachingResolver& resolver, const std::vector<std::string>& roots) {
    velmor::load::Loader loader(resolver, false);
    for (const std::string& root : roots) loader.load_uri(root, std::nullopt);
    std::size_t errors = loader.draft().diagnostics.error_count();
    return Counts{loader.draft().documents.size(), loader.draft().types.size(), loader.draft().elements.size(),
                  loader.draft().attributes.size(), loader.draft().particles.size(), loader.draft().fixups.size(), errors,
                  loader.draft().diagnostics.items.size() - errors};
}

}  // namespace

int main(int argc, char** argv) {
    const auto [roots, repeat] = velmor::bench::files_and_repeat(
        argc, argv, VELMOR_EXAMPLES "/ubl-2.4/xsd/maindoc/UBL-Invoice-2.4.xsd");

    CachingResolver resolver;
    const Counts counts = load_all(resolver, roots);  // also fills the cache
    const double best = velmor::bench::best_seconds(repeat, [&] { load_all(resolver, roots); });
    const double mb = static_cast<double>(resolver.bytes) / 1e6;
    std::printf("%zu documents, %.2f MB: load %.2f ms (best of %d), %.1f MB/s\n", counts.documents, mb,
                best * 1e3, repeat, mb / best);
    std::printf("%zu types, %zu elements, %zu attributes, %zu particles, %zu pending references, "
                "%zu errors, %zu warnings\n",
                counts.types, counts.elements, counts.attributes, counts.particles, counts.fixups,
                counts.errors, counts.warnings);
    return 0;
}
