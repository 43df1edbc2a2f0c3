// Compiles each schema file named on the command line (its includes and imports read from
// disk) and writes the set's byte form into the output folder, one file per schema: the seeds
// of fuzz_deserialize. A build with errors still has a set, and its byte form is a seed too.
//
//   fuzz_byte_form_seeds <output folder> <file.xsd>...
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "velmor.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_byte_form_seeds <output folder> <file.xsd>...\n");
        return 2;
    }
    const std::string out = argv[1];
    int written = 0;
    for (int i = 2; i < argc; ++i) {
        velmor::SchemaSetBuilder builder;
        builder.version = i % 2 ? velmor::load::Version::Xsd11 : velmor::load::Version::Xsd10;
        builder.sources.push_back(velmor::Source{velmor::Source::Uri{argv[i]}});
        velmor::Compilation compiled = std::move(builder).compile();
        std::string bytes;
        compiled.schemas.serialize(bytes);
        std::ofstream file(out + "/seed" + std::to_string(i - 1) + ".bin", std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        written += file.good();
    }
    std::printf("%d byte forms written to %s\n", written, out.c_str());
    return 0;
}
