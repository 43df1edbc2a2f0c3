// Time to build a whole vocabulary into a compiled schema set: loading (as bench_load) and then
// compilation, from documents held in memory. Prints the best load alone, the best load and
// compile together and the difference, what compilation derived (effective attribute uses,
// substitution-group members), the diagnostics of the build, and the particle restriction
// check alone over the compiled set with the number of types it compared.
//
//   bench_compile [root.xsd ...] [--repeat N] [--peer-ms MS]
//
// Without files it builds the UBL 2.4 Invoice in examples/ (16 documents, 3.6 MB).
// `--peer-ms` takes the time another tool needs to compile the same files, measured apart, and
// prints the ratio of ours to it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "bench_timing.hpp"
#include "caching_resolver.hpp"
#include "compile/driver/compile.hpp"
#include "compile/restriction/checks.hpp"
#include "load/loader.hpp"

namespace {

using velmor::bench::CachingResolver;

velmor::load::Loader load_all(CachingResolver& resolver, const std::vector<std::string>& roots) {
    velmor::load::Loader loader(resolver, false);
    for (const std::string& root : roots) loader.load_uri(root, std::nullopt);
    return loader;
}

}  // namespace

int main(int argc, char** argv) {
    double peer_ms = 0;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--peer-ms" && i + 1 < argc) {
            peer_ms = std::atof(argv[++i]);
        } else {
            rest.push_back(argv[i]);
        }
    }
    const auto [roots, repeat] = velmor::bench::files_and_repeat(
        static_cast<int>(rest.size()), rest.data(), VELMOR_EXAMPLES "/ubl-2.4/xsd/maindoc/UBL-Invoice-2.4.xsd");

    CachingResolver resolver;
    const velmor::Compilation c = velmor::compile::compile(load_all(resolver, roots), false);  // fills the cache
    const double load = velmor::bench::best_seconds(repeat, [&] { load_all(resolver, roots); });
    const double both = velmor::bench::best_seconds(
        repeat, [&] { velmor::compile::compile(load_all(resolver, roots), false); });

    std::size_t uses = 0;
    for (const velmor::model::TypeDefinition& type : c.schemas.types) {
        if (type.is_complex()) uses += type.complex().attribute_uses.size();
    }
    std::size_t members = 0;
    for (const auto& [head, list] : c.schemas.substitution_groups) members += list.size();
    const std::size_t errors = c.diagnostics.error_count();

    std::printf("%zu documents, %.2f MB: load %.2f ms, load and compile %.2f ms, compile %.2f ms (best of %d)\n",
                c.schemas.documents.size(), static_cast<double>(resolver.bytes) / 1e6, load * 1e3, both * 1e3,
                (both - load) * 1e3, repeat);
    std::printf("%zu types, %zu effective attribute uses, %zu substitution groups with %zu members, "
                "%zu errors, %zu warnings\n",
                c.schemas.types.size(), uses, c.schemas.substitution_groups.size(), members, errors,
                c.diagnostics.items.size() - errors);
    // Types restricting anyType, every type without a derivation of its own among them, are
    // never compared, nor are those without element content.
    const velmor::model::TypeId any_type = c.schemas.builtins.at(velmor::datatypes::Builtin::AnyType);
    std::size_t restricted = 0;
    for (const velmor::model::TypeDefinition& type : c.schemas.types) {
        if (!type.is_complex()) continue;
        const auto& content = type.complex().content_type.value;
        const bool elements = std::holds_alternative<velmor::model::ContentType::ElementOnly>(content) ||
                              std::holds_alternative<velmor::model::ContentType::Mixed>(content);
        if (elements && type.complex().derivation == velmor::model::DerivationMethod::Restriction &&
            type.complex().base != any_type) {
            ++restricted;
        }
    }
    std::size_t refused = 0;
    const double restriction = velmor::bench::best_seconds(
        repeat, [&] {
            velmor::diagnostics::Diagnostics found;
            velmor::compile::Budget budget(found);
            velmor::restriction::check_all(c.schemas, false, budget, found);
            refused = found.items.size();
        });
    std::printf("restriction check %.3f ms over %zu types with element content restricting a base other than "
                "anyType, %zu refused\n",
                restriction * 1e3, restricted, refused);
    if (peer_ms > 0) std::printf("ratio to the peer's %.2f ms: %.3f\n", peer_ms, both * 1e3 / peer_ms);
    return errors == 0 ? 0 : 1;
}
