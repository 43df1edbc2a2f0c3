// The library's entry point: a SchemaSetBuilder collects the build options and the root
// sources, and `compile` turns them into a Compilation, the schema set with every diagnostic of
// the build. The builder reads and checks nothing itself; it picks the resolver, feeds every
// source to a loader and hands the loader to compilation.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/interrupt.hpp"
#include "compile/driver/compilation.hpp"
#include "model/model.hpp"
#include "load/resolver.hpp"

namespace velmor {

// One root input.
struct Source {
    // A location handed to the resolver with no base.
    struct Uri {
        std::string location;
        friend bool operator==(const Uri&, const Uri&) = default;
    };
    // Decoded schema text and the name it is known by. The name is never resolved: it stands
    // in every span of the document and is the base of the locations it names.
    struct Text {
        std::string text;
        std::string uri;
        friend bool operator==(const Text&, const Text&) = default;
    };
    // Undecoded schema bytes (their encoding is detected) and their name.
    struct Bytes {
        std::string bytes;
        std::string uri;
        friend bool operator==(const Bytes&, const Bytes&) = default;
    };
    std::variant<Uri, Text, Bytes> value;
    friend bool operator==(const Source&, const Source&) = default;
};

// Filled field by field, then compiled once. The operations take the builder as an rvalue and
// hand it back, so calls chain: `SchemaSetBuilder{}.text(...).bytes(...).compile()`.
class SchemaSetBuilder {
public:
    // Directories for the file resolver that `compile` makes when no resolver is set.
    std::vector<std::string> search_paths;
    std::vector<Source> sources;  // loaded in list order
    std::uint32_t nodes_limit = 10'000'000;
    std::uint32_t max_depth = 256;
    // The most one document read by location may weigh, and the most the build may hold of
    // parsed documents and components.
    std::uint64_t max_document_bytes = load::kDefaultMaxDocumentBytes;
    std::uint64_t max_build_bytes = load::kDefaultMaxBuildBytes;
    // The most diagnostics the Compilation keeps (at least 1), the first error among them;
    // past them, one more says how many were not kept.
    std::uint32_t max_diagnostics = load::kDefaultMaxDiagnostics;
    bool lax = false;
    load::Version version = load::Version::Xsd10;
    // What the build asks now and then, on the thread that builds, whether to stop: at each
    // document and component, and inside the long passes. None by default, and the build then
    // runs whole whatever the thread's own poll would say: pattern checks inside it match
    // values, and a stop meant for work around the build must not cut them short.
    interrupt::Poll* poll = nullptr;

    SchemaSetBuilder text(std::string text, std::string_view uri) &&;
    SchemaSetBuilder bytes(std::string bytes, std::string_view uri) &&;
    // Installs the resolver every location goes through, dropping one set before.
    template <std::derived_from<load::Resolver> R>
    SchemaSetBuilder resolver(R resolver) && {
        return std::move(*this).resolver(std::make_unique<R>(std::move(resolver)));
    }
    SchemaSetBuilder resolver(std::unique_ptr<load::Resolver> resolver) &&;
    // Loads every source and compiles; never fails, every problem is a diagnostic.
    Compilation compile() &&;

private:
    std::unique_ptr<load::Resolver> resolver_;
};

}  // namespace velmor
