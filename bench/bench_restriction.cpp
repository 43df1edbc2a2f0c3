// The particle restriction check alone, over schema sets shaped to make it costly: named groups
// shared as a DAG (each referencing the next twice, so the paths double at every level), and
// many restricted types over one long sequence. Each case runs at two sizes, the second twice
// the first. The DAG should take a time ratio near 2 (linear in the groups); the wide case
// compares every type with the whole base, so near 4 is what it must cost.
//
//   bench_restriction [levels] [--repeat N]     (default 40 levels, then 80)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_timing.hpp"
#include "compile/restriction/checks.hpp"
#include "velmor.hpp"

namespace {

std::string schema(const std::string& body) {
    return "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' targetNamespace='urn:t'>" + body +
           "</xs:schema>";
}

std::string restriction(const std::string& name, const std::string& content) {
    return "<xs:complexType name='" + name + "'><xs:complexContent><xs:restriction base='t:B'>" + content +
           "</xs:restriction></xs:complexContent></xs:complexType>";
}

// G0 references G1 twice, G1 G2 twice, ...; B has G0 as content and D restricts it with G0.
// Sequences and choices take turns, so no group is looked through into its members.
std::string dag(int levels) {
    std::string body;
    for (int k = 0; k < levels; ++k) {
        const std::string next = "<xs:group ref='t:G" + std::to_string(k + 1) + "'/>";
        const std::string compositor = k % 2 == 0 ? "sequence" : "choice";
        body += "<xs:group name='G" + std::to_string(k) + "'><xs:" + compositor + ">" + next + next + "</xs:" +
                compositor + "></xs:group>";
    }
    body += "<xs:group name='G" + std::to_string(levels) +
            "'><xs:sequence><xs:element name='a' minOccurs='0'/></xs:sequence></xs:group>";
    body += "<xs:complexType name='B'><xs:group ref='t:G0'/></xs:complexType>";
    return schema(body + restriction("D", "<xs:group ref='t:G0'/>"));
}

// B is a sequence of `n` optional elements; `n` types each restrict it to one of them.
std::string wide(int n) {
    std::string base;
    for (int k = 0; k < n; ++k) base += "<xs:element name='e" + std::to_string(k) + "' minOccurs='0'/>";
    std::string body = "<xs:complexType name='B'><xs:sequence>" + base + "</xs:sequence></xs:complexType>";
    for (int k = 0; k < n; ++k) {
        body += restriction("D" + std::to_string(k),
                            "<xs:sequence><xs:element name='e" + std::to_string(k) + "' minOccurs='0'/></xs:sequence>");
    }
    return schema(body);
}

void run(const char* what, const std::string& text, int size, int repeat, double& previous) {
    velmor::SchemaSetBuilder builder;
    const velmor::Compilation c = std::move(builder).text(text, "bench.xsd").compile();
    std::size_t refused = 0;
    const double seconds = velmor::bench::best_seconds(
        repeat, [&] {
            velmor::diagnostics::Diagnostics found;
            velmor::compile::Budget budget(found);
            velmor::restriction::check_all(c.schemas, false, budget, found);
            refused = found.items.size();
        });
    std::printf("%-6s %6d: %9.3f ms, %zu refused", what, size, seconds * 1e3, refused);
    if (previous > 0) std::printf(", ratio %.2f", seconds / previous);
    std::printf("\n");
    previous = seconds;
}

}  // namespace

int main(int argc, char** argv) {
    int levels = 40;
    int repeat = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--repeat" && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
        } else {
            levels = std::atoi(argv[i]);
        }
    }
    double previous = 0;
    run("dag", dag(levels), levels, repeat, previous);
    run("dag", dag(2 * levels), 2 * levels, repeat, previous);
    previous = 0;
    run("wide", wide(50 * levels), 50 * levels, repeat, previous);
    run("wide", wide(100 * levels), 100 * levels, repeat, previous);
    return 0;
}
