// What one build costs on inputs shaped to make it hold far more than it reads, each case in a
// child process of its own so that its peak resident memory stands alone: documents of line
// feeds, of spaces and of one long attribute value (peak over document size; the loader aims
// at 4 or less), a document that includes itself many times (time per include: a repeat must
// cost the same however large the document), a no-namespace document included from many
// namespaces (peak and time, parsed once and shared), and many small documents whose default
// attributes expand their trees (peak: the parse memo keeps only trees it can reuse). The files
// are generated into a temporary directory, read through the file resolver, and removed
// afterwards.
//
//   bench_build_limits [megabytes (default 64)] [includes (default 40000)] [namespaces (default 500)]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "velmor.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kOpen = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'";

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Runs `build` in a child and prints its peak resident memory and time; `bytes` is what the
// case reads, for the ratio.
void measure(const char* name, double bytes, const std::function<std::size_t()>& build) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        const auto start = std::chrono::steady_clock::now();
        const std::size_t diagnostics = build();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
        std::printf("%-44s %8.1f MB read  peak %8.1f MB (%5.2fx)  %8.3f s  %zu diagnostics\n", name, bytes / 1e6,
                    peak / 1e6, bytes > 0 ? peak / bytes : 0.0, took.count(), diagnostics);
        std::fflush(stdout);
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) std::printf("%-44s crashed (status %d)\n", name, status);
}

std::size_t build_file(const fs::path& path) {
    velmor::SchemaSetBuilder builder;
    builder.sources.push_back(velmor::Source{velmor::Source::Uri{path.string()}});
    return std::move(builder).compile().diagnostics.items.size();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;
    const int includes = argc > 2 ? std::atoi(argv[2]) : 40000;
    const int namespaces = argc > 3 ? std::atoi(argv[3]) : 500;
    const std::size_t size = megabytes << 20;

    std::string pattern = (fs::temp_directory_path() / "velmor-bench-limits-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path dir = pattern;

    const std::string head = std::string(kOpen) + ">";
    const std::string tail = "<xs:element name='e'/></xs:schema>";
    write(dir / "feeds.xsd", head + std::string(size, '\n') + tail);
    measure("line feeds", static_cast<double>(size), [&] { return build_file(dir / "feeds.xsd"); });
    write(dir / "spaces.xsd", head + std::string(size, ' ') + tail);
    measure("spaces", static_cast<double>(size), [&] { return build_file(dir / "spaces.xsd"); });
    write(dir / "attribute.xsd", std::string(kOpen) + " a='" + std::string(size, 'x') + "'>" + tail);
    measure("one attribute value", static_cast<double>(size), [&] { return build_file(dir / "attribute.xsd"); });
    fs::remove(dir / "feeds.xsd");
    fs::remove(dir / "spaces.xsd");
    fs::remove(dir / "attribute.xsd");

    // A document that includes itself: every include names the file the build is reading.
    for (const int n : {includes / 4, includes}) {
        std::string self = head;
        for (int i = 0; i < n; ++i) self += "<xs:include schemaLocation='self.xsd'/>";
        write(dir / "self.xsd", self + tail);
        const std::string name = "self-include x" + std::to_string(n);
        measure(name.c_str(), static_cast<double>(fs::file_size(dir / "self.xsd")),
                [&] { return build_file(dir / "self.xsd"); });
    }

    // One no-namespace vocabulary of about a megabyte, included from many namespaces.
    std::string vocabulary = head;
    for (int k = 0; vocabulary.size() < (std::size_t{1} << 20); ++k) {
        const std::string n = std::to_string(k);
        vocabulary += "<xs:complexType name='T" + n + "'><xs:sequence><xs:element name='a' type='xs:string'/>"
                      "</xs:sequence></xs:complexType><xs:element name='E" + n + "' type='T" + n + "'/>";
    }
    write(dir / "vocabulary.xsd", vocabulary + "</xs:schema>");
    std::string root = head;
    for (int k = 0; k < namespaces; ++k) {
        const std::string n = std::to_string(k);
        write(dir / ("ns" + n + ".xsd"), std::string(kOpen) + " targetNamespace='urn:n" + n +
                                             "'><xs:include schemaLocation='vocabulary.xsd'/></xs:schema>");
        root += "<xs:import namespace='urn:n" + n + "' schemaLocation='ns" + n + ".xsd'/>";
    }
    write(dir / "chameleon.xsd", root + "</xs:schema>");
    const std::string chameleon = "chameleon include x" + std::to_string(namespaces);
    measure(chameleon.c_str(), static_cast<double>(fs::file_size(dir / "vocabulary.xsd")),
            [&] { return build_file(dir / "chameleon.xsd"); });

    // Small documents whose default attributes make each tree megabytes large.
    const int documents = 200;
    std::string defaults = "<!DOCTYPE xs:schema [<!ATTLIST xs:element";
    for (int a = 0; a < 16; ++a) defaults += " d" + std::to_string(a) + " CDATA '" + std::string(200, 'v') + "'";
    defaults += ">]>";
    std::string elements;
    for (int i = 0; i < 1000; ++i) elements += "<xs:element name='e" + std::to_string(i) + "'/>";
    std::string many = head;
    double read = 0;
    for (int k = 0; k < documents; ++k) {
        const std::string n = std::to_string(k);
        const std::string text = defaults + std::string(kOpen) + " targetNamespace='urn:d" + n + "'>" + elements +
                                 "</xs:schema>";
        read += static_cast<double>(text.size());
        write(dir / ("d" + n + ".xsd"), text);
        many += "<xs:import namespace='urn:d" + n + "' schemaLocation='d" + n + ".xsd'/>";
    }
    write(dir / "defaults.xsd", many + "</xs:schema>");
    measure("default attributes, 200 documents", read, [&] { return build_file(dir / "defaults.xsd"); });

    fs::remove_all(dir);
    return 0;
}
