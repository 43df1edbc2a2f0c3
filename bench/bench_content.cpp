// Time to build the content models of a compiled set and check their particle attribution
// (`content::build_all`, which runs both), apart from loading and the other passes: on a real
// vocabulary and on generated models at the sizes the construction bounds allow.
//
//   bench_content [root.xsd] [--repeat N]
//
// Without a file the vocabulary is the UBL 2.4 Invoice in examples/. Each line gives
// the best time of `build_all` and of the attribution check alone within it, the positions and
// follow entries it made (anyType's one included) and its findings.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_timing.hpp"
#include "caching_resolver.hpp"
#include "compile/content/build.hpp"
#include "compile/driver/compile.hpp"
#include "load/loader.hpp"
#include "velmor.hpp"

namespace {

using velmor::Compilation;

std::string repeat(int n, const std::function<std::string(int)>& item) {
    std::string out;
    for (int i = 0; i < n; ++i) out += item(i);
    return out;
}

std::string schema(const std::string& body) {
    return "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' targetNamespace='urn:t'>" +
           body + "</xs:schema>";
}

std::string type(const std::string& content) { return "<xs:complexType name='T'>" + content + "</xs:complexType>"; }

velmor::content::Built build(const Compilation& c) {
    velmor::diagnostics::Diagnostics refused;
    velmor::compile::Budget budget(refused);
    return velmor::content::build_all(c.schemas, false, c.schemas.version, budget);
}

void measure(const char* what, const Compilation& c, int rounds) {
    std::size_t positions = 0, follows = 0, findings = 0;
    const double best = velmor::bench::best_seconds(rounds, [&] {
        const velmor::content::Built built = build(c);
        positions = follows = 0;
        for (const auto& entry : built.content) {
            if (!entry) continue;
            if (const auto* a = std::get_if<velmor::content::Automaton>(&entry->model.value)) {
                positions += a->positions.size();
                for (const auto& f : a->follow) follows += f.size();
            }
        }
        findings = built.diagnostics.size();
    });
    // The attribution check alone, over the models just built.
    velmor::content::Built built = build(c);
    const double check = velmor::bench::best_seconds(rounds, [&] {
        built.diagnostics.clear();
        velmor::content::check_all(c.schemas, built, false, c.schemas.version);
    });
    std::printf("%-40s %8.2f ms (attribution %7.2f ms) %5zu positions %9zu follow entries %4zu findings\n", what,
                best * 1e3, check * 1e3, positions, follows, findings);
}

Compilation generated(const std::string& body) {
    velmor::SchemaSetBuilder builder;
    return std::move(builder).text(schema(body), "generated.xsd").compile();
}

}  // namespace

int main(int argc, char** argv) {
    const auto [roots, rounds] =
        velmor::bench::files_and_repeat(argc, argv, VELMOR_EXAMPLES "/ubl-2.4/xsd/maindoc/UBL-Invoice-2.4.xsd");
    velmor::bench::CachingResolver resolver;
    velmor::load::Loader loader(resolver, false);
    for (const std::string& root : roots) loader.load_uri(root, std::nullopt);
    const Compilation vocabulary = velmor::compile::compile(std::move(loader), false);
    std::printf("%zu types\n", vocabulary.schemas.types.size());
    measure("vocabulary", vocabulary, rounds);

    const auto element = [](int i) { return "<xs:element name='e" + std::to_string(i) + "'/>"; };
    const auto same = [](int) { return std::string("<xs:element name='a'/>"); };
    measure("choice of 4000 elements", generated(type("<xs:choice>" + repeat(4000, element) + "</xs:choice>")), rounds);
    measure("sequence of 4000 elements",
            generated(type("<xs:sequence>" + repeat(4000, element) + "</xs:sequence>")), rounds);
    measure("repeated choice of 4000 elements",
            generated(type("<xs:choice maxOccurs='unbounded'>" + repeat(4000, element) + "</xs:choice>")), rounds);
    measure("sequence of 4000 optional elements",
            generated(type("<xs:sequence>" + repeat(4000, [](int i) {
                               return "<xs:element name='e" + std::to_string(i) + "' minOccurs='0'/>";
                           }) + "</xs:sequence>")),
            rounds);
    // The hostile ones: every pair competes.
    const int few = rounds < 3 ? rounds : 3;
    measure("choice of 4000 same-named elements", generated(type("<xs:choice>" + repeat(4000, same) + "</xs:choice>")),
            few);
    measure("repeated choice of 4000 same-named", 
            generated(type("<xs:choice maxOccurs='unbounded'>" + repeat(4000, same) + "</xs:choice>")), few);
    measure("repeated choice of 4000 wildcards",
            generated(type("<xs:choice maxOccurs='unbounded'>" + repeat(4000, [](int) { return std::string("<xs:any/>"); }) +
                           "</xs:choice>")),
            few);
    // A particle past the copy bound is built once and counted; a counted choice has an entry
    // between every two of its positions, each with its steps.
    measure("element of maxOccurs 100000",
            generated(type("<xs:sequence><xs:element name='a' maxOccurs='100000'/></xs:sequence>")), rounds);
    measure("counted choice of 4000 elements",
            generated(type("<xs:choice minOccurs='100' maxOccurs='100'>" + repeat(4000, element) + "</xs:choice>")),
            few);
    // Nested repeated groups at the copy bound: 64 copies, cut by the position budget.
    std::string nested = "<xs:element name='a'/><xs:element name='b' minOccurs='0'/>";
    for (int i = 0; i < 4; ++i) nested = "<xs:sequence minOccurs='2' maxOccurs='1000'>" + nested + "</xs:sequence>";
    measure("nested repeated groups at the bounds", generated(type(nested)), rounds);
    return 0;
}
