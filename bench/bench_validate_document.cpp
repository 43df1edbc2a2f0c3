// Validation of whole instance documents against a compiled vocabulary, the path `validate`
// takes: the UBL invoice in examples/ and large invoices made by repeating its lines, with the
// discarding sink. Prints MB/s, the diagnostics (a valid invoice has none), the heap allocations
// per element of one more pass, and the peak heap of a pass beyond the document text, for two
// sizes: equal peaks mean memory stays flat as the document grows.
//
//   bench_validate_document [megabytes] [--repeat N] [--schema root.xsd] [--write dir] [invoice.xml ...]
//
// Defaults: 40 MB, best of 5, the UBL 2.4 Invoice schema and its example invoice in examples/.
// `--write dir` also writes each generated invoice there, so that other tools can be timed on
// the very same text. bench_instances.py times the same path from Python beside the peers.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "allocation_count.hpp"
#include "bench_inputs.hpp"
#include "bench_timing.hpp"
#include "instance/run.hpp"
#include "velmor.hpp"

namespace {

using velmor::bench::best_seconds;
using velmor::bench::read_file;
using velmor::bench::large_invoice;
using velmor::bench::g_allocations;
using velmor::bench::g_peak_bytes;
using velmor::bench::g_live_bytes;
using namespace velmor::instance;

const char* kCorpus = VELMOR_EXAMPLES "/ubl-2.4";

std::size_t count_elements(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '<' && text[i + 1] != '/' && text[i + 1] != '?' && text[i + 1] != '!') ++n;
    }
    return n;
}

struct Measured {
    double mb_per_s = 0;
    std::size_t diagnostics = 0;
    std::string first;
    double allocations_per_element = 0;
    double peak_mb = 0;
};

Measured measure(const DocumentValidator& validator, const std::string& text, int repeat) {
    Measured m;
    const auto pass = [&] {
        DiscardSink sink;
        ValidationReport report = validator.run(text, "invoice.xml", sink);
        m.diagnostics = report.diagnostics.items.size();
        if (!report.diagnostics.items.empty()) m.first = report.diagnostics.items[0].render();
    };
    pass();  // prepares the value validator's types
    m.mb_per_s = static_cast<double>(text.size()) / 1e6 / best_seconds(repeat, pass);
    const std::size_t before = g_allocations.load();
    const std::size_t live = g_live_bytes.load();
    velmor::bench::reset_peak();
    pass();
    m.allocations_per_element = static_cast<double>(g_allocations.load() - before) /
                                static_cast<double>(count_elements(text));
    m.peak_mb = static_cast<double>(g_peak_bytes.load() - live) / 1e6;
    return m;
}

void print(const char* what, const std::string& text, const Measured& m) {
    std::printf("%-28s %8.2f MB %9.0f MB/s %6zu diagnostics %8.4f alloc/element %8.3f MB peak\n", what,
                static_cast<double>(text.size()) / 1e6, m.mb_per_s, m.diagnostics,
                m.allocations_per_element, m.peak_mb);
    if (m.diagnostics != 0) std::printf("  first: %s\n", m.first.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = 40;
    int repeat = 5;
    std::string schema = std::string(kCorpus) + "/xsd/maindoc/UBL-Invoice-2.4.xsd";
    std::string write_dir;
    std::vector<std::string> invoices;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
        } else if (arg == "--schema" && i + 1 < argc) {
            schema = argv[++i];
        } else if (arg == "--write" && i + 1 < argc) {
            write_dir = argv[++i];
        } else if (!arg.empty() && arg[0] >= '0' && arg[0] <= '9') {
            megabytes = static_cast<std::size_t>(std::atol(arg.c_str()));
        } else {
            invoices.push_back(arg);
        }
    }
    if (invoices.empty()) invoices.push_back(std::string(kCorpus) + "/xml/UBL-Invoice-2.1-Example.xml");

    velmor::SchemaSetBuilder builder;
    builder.sources.push_back(velmor::Source{velmor::Source::Uri{schema}});
    velmor::Compilation compilation = std::move(builder).compile();
    for (const auto& d : compilation.diagnostics.items) {
        if (d.severity == velmor::diagnostics::Severity::Error) {
            std::fprintf(stderr, "schema error: %s\n", d.render().c_str());
            return 1;
        }
    }
    const auto schemas = std::make_shared<const velmor::model::Schemas>(std::move(compilation.schemas));
    const DocumentValidator validator = DocumentValidator::new_(schemas);

    std::printf("(best of %d; allocations and peak heap of one more pass, the text itself not counted)\n",
                repeat);
    for (const std::string& path : invoices) {
        const std::string invoice = read_file(path);
        const std::string name = path.substr(path.rfind('/') + 1);
        print(name.c_str(), invoice, measure(validator, invoice, repeat * 20));
        // Two sizes four times apart: the peak should not follow the size.
        for (const std::size_t mb : {megabytes / 4, megabytes}) {
            const std::string large = large_invoice(invoice, mb * 1'000'000);
            const std::string label = "generated " + std::to_string(mb) + " MB";
            print(label.c_str(), large, measure(validator, large, repeat));
            if (!write_dir.empty()) {
                const std::string out_path = write_dir + "/generated-" + std::to_string(mb) + "mb-" + name;
                std::ofstream(out_path, std::ios::binary) << large;
                std::printf("  written to %s\n", out_path.c_str());
            }
        }
    }
    return 0;
}
