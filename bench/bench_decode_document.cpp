// Throughput of encoding::decode_document on large documents. Valid UTF-8 must come back as a
// view of the input: the benchmark fails when it does not.
//
// Run: cmake -S . -B build/bench -DVELMOR_BENCH=ON && cmake --build build/bench &&
//      ./build/bench/bench_decode_document [megabytes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "encoding/encoding.hpp"

namespace {

using velmor::encoding::DecodedText;

// A document of about `size` bytes: `prolog`, then records whose text holds `sample`.
std::string document(std::size_t size, const std::string& prolog, const std::string& sample) {
    std::string doc = prolog + "<records>\n";
    for (std::size_t i = 0; doc.size() < size; ++i) {
        doc += "  <record id=\"r";
        doc += std::to_string(i);
        doc += "\" kind=\"plain\"><name>";
        doc += sample;
        doc += "</name><value>12345.678</value></record>\n";
    }
    doc += "</records>\n";
    return doc;
}

bool run(const char* label, const std::string& doc, bool expect_view) {
    constexpr int kRounds = 10;
    bool ok = true;
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        auto result = velmor::encoding::decode_document(doc, "bench.xml");
        const auto* text = std::get_if<DecodedText>(&result);
        if (!text) {
            std::printf("%-36s failed to decode\n", label);
            return false;
        }
        bool view = text->storage == nullptr && text->text.data() >= doc.data() &&
                    text->text.data() + text->text.size() == doc.data() + doc.size();
        ok = ok && view == expect_view;
    }
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    double mb = static_cast<double>(doc.size()) * kRounds / 1e6;
    std::printf("%-36s %8.0f MB/s  %s%s\n", label, mb / elapsed.count(), expect_view ? "view" : "copy",
                ok ? "" : "  UNEXPECTED");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    std::size_t size = megabytes << 20;
    const std::string ascii = "plain ascii text of a record";
    const std::string accented = "caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC";
    bool ok = true;
    ok &= run("UTF-8, ASCII, no declaration", document(size, "", ascii), true);
    ok &= run("UTF-8, non-ASCII, declared", document(size, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", accented), true);
    ok &= run("UTF-8, non-ASCII, byte-order mark", document(size, "\xEF\xBB\xBF", accented), true);
    ok &= run("windows-1252, ASCII", document(size, "<?xml version=\"1.0\" encoding=\"latin1\"?>\n", ascii), true);
    ok &= run("windows-1252, non-ASCII", document(size, "<?xml version=\"1.0\" encoding=\"latin1\"?>\n", "caf\xE9 \x80"), false);
    return ok ? 0 : 1;
}
