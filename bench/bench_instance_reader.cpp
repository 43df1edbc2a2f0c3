// Throughput of our instance reader beside a bare namespace-aware expat parse (no handlers) of
// the same text, on a large UBL invoice made by repeating the example invoice's lines. Also
// times the whole event loop with the discarding sink over a set that knows the invoice's names,
// and counts the heap allocations of one more pass of each.
//
//   bench_instance_reader [megabytes] [--repeat N] [--file invoice.xml]
//
// Defaults: 64 MB, best of 10, the example invoice in examples/.
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "allocation_count.hpp"
#include "bench_inputs.hpp"
#include "bench_timing.hpp"
#include "instance/reader.hpp"
#include "instance/run.hpp"
#include "model/model.hpp"

namespace {

using velmor::bench::best_seconds;
using velmor::bench::read_file;
using velmor::bench::large_invoice;
using velmor::bench::g_allocations;
using namespace velmor::instance;

bool bare_expat(const std::string& text) {
    XML_Parser parser = XML_ParserCreateNS("UTF-8", '\x01');
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) ==
                    XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

struct Counts {
    std::size_t events = 0;
    std::size_t elements = 0;
    std::size_t attributes = 0;
    bool ok = true;
};

// The reader alone: every event read, attributes and element namespaces looked at, nothing kept.
Counts scan(std::string_view text) {
    Reader reader(text);
    Counts counts;
    while (true) {
        const ReaderEvent event = reader.next();
        ++counts.events;
        if (event == ReaderEvent::Start || event == ReaderEvent::Empty) {
            ++counts.elements;
            counts.attributes += reader.attributes().size();
            counts.ok &= reader.element_namespace().has_value();
        } else if (event == ReaderEvent::Eof) {
            break;
        } else if (event == ReaderEvent::Error) {
            counts.ok = false;
            break;
        }
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = 64;
    int repeat = 10;
    std::string file = VELMOR_EXAMPLES "/ubl-2.4/xml/UBL-Invoice-2.1-Example.xml";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
        } else if (arg == "--file" && i + 1 < argc) {
            file = argv[++i];
        } else {
            megabytes = static_cast<std::size_t>(std::atol(arg.c_str()));
        }
    }
    const std::string text = large_invoice(read_file(file), megabytes * 1'000'000);
    const double mb = static_cast<double>(text.size()) / 1e6;
    if (!bare_expat(text)) {
        std::fprintf(stderr, "the generated invoice is not well-formed for expat\n");
        return 1;
    }
    const Counts counts = scan(text);
    if (!counts.ok) {
        std::fprintf(stderr, "our reader refused the generated invoice\n");
        return 1;
    }

    // A set whose interner holds the invoice's element names and namespaces, as a compiled UBL
    // set would: every element name is looked up and found.
    auto schemas = std::make_shared<velmor::model::Schemas>();
    schemas->interner.intern("");
    {
        Reader reader(text);
        for (ReaderEvent event = reader.next(); event != ReaderEvent::Eof; event = reader.next()) {
            if (event != ReaderEvent::Start && event != ReaderEvent::Empty) continue;
            const std::string_view name = reader.name();
            const std::size_t colon = name.find(':');
            schemas->interner.intern(colon == std::string_view::npos ? name : name.substr(colon + 1));
            if (const auto namespace_ = reader.element_namespace()) schemas->interner.intern(*namespace_);
        }
    }
    const DocumentValidator validator = DocumentValidator::new_(schemas);
    std::size_t diagnostics = 0;
    const auto run_loop = [&] {
        DiscardSink sink;
        // The set declares nothing, so the root is reported undeclared and skipped; only the
        // loop's own findings would be a fault here.
        diagnostics = 0;
        for (const auto& d : validator.run(text, "invoice.xml", sink).diagnostics.items) {
            diagnostics += d.code == velmor::diagnostics::DiagCode::XSD1001;
        }
    };
    run_loop();
    if (diagnostics != 0) {
        std::fprintf(stderr, "the loop reported %zu diagnostics on the generated invoice\n", diagnostics);
        return 1;
    }

    const double expat_s = best_seconds(repeat, [&] { bare_expat(text); });
    const double reader_s = best_seconds(repeat, [&] { scan(text); });
    const double loop_s = best_seconds(repeat, [&] { run_loop(); });

    // Allocations of one more pass each, counted against the elements read.
    std::size_t before = g_allocations.load();
    scan(text);
    const std::size_t reader_allocations = g_allocations.load() - before;
    before = g_allocations.load();
    run_loop();
    const std::size_t loop_allocations = g_allocations.load() - before;

    std::printf("generated UBL invoice: %.1f MB, %zu elements, %zu attributes, %zu events\n", mb,
                counts.elements, counts.attributes, counts.events);
    std::printf("%-34s %10s %10s %12s\n", "", "MB/s", "ratio", "allocations");
    std::printf("%-34s %10.0f %9.2fx %12s\n", "bare expat parse", mb / expat_s, 1.0, "-");
    std::printf("%-34s %10.0f %9.2fx %12zu\n", "our reader, events discarded", mb / reader_s,
                expat_s / reader_s, reader_allocations);
    std::printf("%-34s %10.0f %9.2fx %12zu\n", "event loop, discarding sink", mb / loop_s,
                expat_s / loop_s, loop_allocations);
    std::printf("(best of %d; ratio = bare expat time / our time, above 1 is faster than expat;\n"
                " allocations over one whole pass, %zu elements)\n",
                repeat, counts.elements);
    return 0;
}
