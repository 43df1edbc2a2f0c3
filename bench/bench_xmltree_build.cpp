// Throughput of building the schema-document tree, beside a bare namespace-aware expat parse of
// the same text (no handlers), so the cost of the tree itself shows as the gap between them.
//
//   bench_xmltree_build [file.xsd ...] [--repeat N]
//
// Without files it reads the largest document of the UBL set in examples/.
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "bench_inputs.hpp"
#include "bench_timing.hpp"
#include "load/xmltree.hpp"

namespace {

using velmor::bench::best_seconds;
using velmor::bench::read_file;

bool bare_expat(const std::string& text) {
    XML_Parser parser = XML_ParserCreateNS("UTF-8", '\x01');
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) ==
                    XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const auto [files, repeat] = velmor::bench::files_and_repeat(
        argc, argv, VELMOR_EXAMPLES "/ubl-2.4/xsd/common/UBL-CommonAggregateComponents-2.4.xsd");
    std::printf("%-48s %9s %9s %9s %7s %9s\n", "document", "MB", "expat", "tree", "ratio", "nodes");
    for (const std::string& path : files) {
        const std::string text = read_file(path);
        const double mb = static_cast<double>(text.size()) / 1e6;
        if (!bare_expat(text)) {
            std::printf("%s: not well-formed\n", path.c_str());
            continue;
        }
        std::size_t nodes = 0;
        const double expat_s = best_seconds(repeat, [&] { bare_expat(text); });
        const double tree_s = best_seconds(repeat, [&] {
            auto result = velmor::xmltree::parse(text, velmor::xmltree::Limits{});
            if (auto* doc = std::get_if<velmor::xmltree::Document>(&result)) nodes = doc->node_count();
        });
        std::string name = path.substr(path.find_last_of('/') + 1);
        if (name.size() > 48) name = name.substr(0, 45) + "...";
        std::printf("%-48s %9.2f %8.0f/s %8.0f/s %6.2fx %9zu\n", name.c_str(), mb, mb / expat_s,
                    mb / tree_s, tree_s / expat_s, nodes);
    }
    std::printf("(MB/s, best of %d; ratio = tree time / bare expat time)\n", repeat);
    return 0;
}
