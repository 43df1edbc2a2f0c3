// Loading a large multi-document schema set: a root that imports N documents, each of which
// imports one shared vocabulary of several megabytes and declares a few components of its own.
// Prints the time of the whole load, how much of it went to parsing the distinct documents
// (each parsed once, measured apart), and what parsing the shared document at every import
// would have added. The documents are generated into a temporary directory, read through the
// file resolver, and removed afterwards.
//
//   bench_compose [documents (default 100)] [shared megabytes (default 3)] [--repeat N]
//   bench_compose --root file.xsd [--repeat N]    (a schema set on disk, such as the UBL set in examples/)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "load/loader.hpp"
#include "load/resolver.hpp"
#include "bench_inputs.hpp"
#include "bench_timing.hpp"
#include "load/xmltree.hpp"

namespace {

namespace fs = std::filesystem;

using velmor::bench::best_seconds;
using velmor::bench::read_file;

constexpr const char* kHead = "<?xml version='1.0' encoding='UTF-8'?>\n<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' ";

// Named types with a sequence of local elements and attributes, and a global element per type,
// until the text reaches `bytes`.
std::string shared_document(std::size_t bytes) {
    std::string text = std::string(kHead) +
                       "xmlns:s='urn:shared' targetNamespace='urn:shared' elementFormDefault='qualified'>\n";
    for (std::size_t k = 0; text.size() < bytes; ++k) {
        const std::string n = std::to_string(k);
        text += "  <xs:complexType name='T" + n + "'>\n    <xs:annotation><xs:documentation>Type " + n +
                " of the shared vocabulary.</xs:documentation></xs:annotation>\n    <xs:sequence>\n"
                "      <xs:element name='id' type='xs:string'/>\n"
                "      <xs:element name='amount' type='xs:decimal' minOccurs='0'/>\n"
                "      <xs:element name='note' type='s:Text' minOccurs='0' maxOccurs='unbounded'/>\n"
                "    </xs:sequence>\n    <xs:attribute name='code' type='s:Code' use='required'/>\n"
                "  </xs:complexType>\n  <xs:element name='E" + n + "' type='s:T" + n + "'/>\n";
    }
    text += "  <xs:simpleType name='Code'><xs:restriction base='xs:token'><xs:maxLength value='8'/>"
            "</xs:restriction></xs:simpleType>\n  <xs:simpleType name='Text'><xs:restriction base='xs:string'/>"
            "</xs:simpleType>\n</xs:schema>\n";
    return text;
}

std::string module_document(int k) {
    const std::string n = std::to_string(k);
    return std::string(kHead) + "xmlns:s='urn:shared' xmlns:m='urn:m" + n + "' targetNamespace='urn:m" + n +
           "'>\n  <xs:import namespace='urn:shared' schemaLocation='shared.xsd'/>\n"
           "  <xs:complexType name='Doc'><xs:sequence><xs:element ref='s:E" + n +
           "'/><xs:element name='extra' type='s:Text'/></xs:sequence></xs:complexType>\n"
           "  <xs:element name='doc' type='m:Doc'/>\n</xs:schema>\n";
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The load of one root through the file resolver beside one parse of every document it read.
int measure(const std::string& root_path, int repeat, std::vector<std::string> texts) {
    velmor::load::FileResolver resolver;
    std::size_t diagnostics = 0, elements = 0, documents = 0;
    std::vector<std::string> uris;
    const double load = best_seconds(repeat, [&] {
        velmor::load::Loader loader(resolver, false);
        loader.load_uri(root_path, std::nullopt);
        diagnostics = loader.draft().diagnostics.items.size();
        elements = loader.draft().elements.size();
        documents = loader.draft().documents.size();
        uris.clear();
        for (const auto& d : loader.draft().documents) uris.push_back(d.uri);
    });
    if (texts.empty()) {
        std::sort(uris.begin(), uris.end());
        uris.erase(std::unique(uris.begin(), uris.end()), uris.end());
        for (const std::string& uri : uris) texts.push_back(read_file(uri));
    }
    std::size_t total_bytes = 0;
    for (const std::string& t : texts) total_bytes += t.size();
    const double parse = best_seconds(repeat, [&] {
        for (const std::string& t : texts) {
            auto parsed = velmor::xmltree::parse(t, {});
            if (!std::holds_alternative<velmor::xmltree::Document>(parsed)) std::abort();
        }
    });
    std::printf("%zu documents read (%zu distinct, %.1f MB); %zu element declarations, %zu diagnostics\n", documents,
                texts.size(), total_bytes / 1e6, elements, diagnostics);
    std::printf("load      %8.1f ms  %7.1f MB/s of distinct input\n", load * 1e3, total_bytes / load / 1e6);
    std::printf("parsing   %8.1f ms  %5.1f%% of the load (each distinct document once)\n", parse * 1e3,
                100 * parse / load);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int documents = 100;
    double megabytes = 3;
    int repeat = 5;
    std::string root_file;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
        } else if (arg == "--root" && i + 1 < argc) {
            root_file = argv[++i];
        } else {
            positional.push_back(arg);
        }
    }
    if (!positional.empty()) documents = std::atoi(positional[0].c_str());
    if (positional.size() > 1) megabytes = std::atof(positional[1].c_str());

    if (!root_file.empty()) return measure(root_file, repeat, {});

    const fs::path dir = fs::temp_directory_path() / ("velmor_bench_compose_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<std::string> texts;
    texts.push_back(shared_document(static_cast<std::size_t>(megabytes * 1024 * 1024)));
    write(dir / "shared.xsd", texts.back());
    std::string root = std::string(kHead) + ">\n";
    for (int k = 0; k < documents; ++k) {
        texts.push_back(module_document(k));
        write(dir / ("m" + std::to_string(k) + ".xsd"), texts.back());
        root += "  <xs:import namespace='urn:m" + std::to_string(k) + "' schemaLocation='m" + std::to_string(k) +
                ".xsd'/>\n";
    }
    root += "</xs:schema>\n";
    texts.push_back(root);
    write(dir / "root.xsd", root);

    std::printf("generated: a root importing %d documents that each import a shared %.1f MB document\n", documents,
                megabytes);
    const std::string shared = texts.front();
    measure((dir / "root.xsd").string(), repeat, std::move(texts));
    const double shared_parse = best_seconds(repeat, [&] { (void)velmor::xmltree::parse(shared, {}); });
    fs::remove_all(dir);
    std::printf("re-parsing the shared document at each of its %d imports would add %.1f ms\n", documents,
                shared_parse * (documents - 1) * 1e3);
    return 0;
}
