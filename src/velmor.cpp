/*
 * Implements the builder's chained setters and its single compile step. Each setter appends a
 * source or replaces the resolver, then moves the builder back out. `compile` moves the builder
 * into a local and installs the poll for the build. It then chooses a resolver, feeds the sources
 * to one `Loader` in list order and hands the loader to compilation. A stop seen during loading
 * returns an empty Compilation marked interrupted.
 */
#include "velmor.hpp"

#include <utility>

#include "base/interrupt.hpp"
#include "compile/driver/compile.hpp"
#include "compile/driver/default_help.hpp"
#include "load/loader.hpp"

namespace velmor {


SchemaSetBuilder SchemaSetBuilder::text(std::string text, std::string_view uri) && {
    sources.push_back(Source{Source::Text{std::move(text), std::string(uri)}});
    return std::move(*this);
}

SchemaSetBuilder SchemaSetBuilder::bytes(std::string bytes, std::string_view uri) && {
    sources.push_back(Source{Source::Bytes{std::move(bytes), std::string(uri)}});
    return std::move(*this);
}

SchemaSetBuilder SchemaSetBuilder::resolver(std::unique_ptr<load::Resolver> resolver) && {
    resolver_ = std::move(resolver);
    return std::move(*this);
}

Compilation SchemaSetBuilder::compile() && {
    // The builder is consumed: its sources and resolver go when this call returns.
    SchemaSetBuilder self = std::move(*this);
    const interrupt::Scope asks(self.poll);
    // Declared outside the `if` so that `chosen` can point at it for the whole load.
    load::FileResolver file_resolver;
    load::Resolver* chosen = self.resolver_.get();
    if (chosen == nullptr) {
        // Only the fallback resolver gets these settings; a resolver set by the caller receives
        // neither the search paths nor the byte cap from here.
        file_resolver.search_paths = self.search_paths;
        file_resolver.max_document_bytes = self.max_document_bytes;
        chosen = &file_resolver;
    }
    load::Loader loader(*chosen, load::LoadSettings{.nodes_limit = self.nodes_limit,
                                                    .max_depth = self.max_depth,
                                                    .max_document_bytes = self.max_document_bytes,
                                                    .max_build_bytes = self.max_build_bytes,
                                                    .max_diagnostics = self.max_diagnostics,
                                                    .lax = self.lax,
                                                    .version = self.version});
    for (Source& source : self.sources) {
        // Checked before each source, so a stop leaves the remaining sources unread.
        if (interrupt::ask_now()) break;
        if (auto* uri = std::get_if<Source::Uri>(&source.value)) {
            loader.load_uri(uri->location, std::nullopt);
        } else if (auto* text = std::get_if<Source::Text>(&source.value)) {
            loader.load_text(text->text, text->uri, load::Expected{});
        } else {
            auto& bytes = std::get<Source::Bytes>(source.value);
            loader.load_bytes(bytes.bytes, bytes.uri, load::Expected{});
        }
    }
    // The loader is dropped unused, and no diagnostics are returned with an interrupted build.
    if (interrupt::counter().stopped()) {
        Compilation cut;
        cut.interrupted = true;
        return cut;
    }
    // The loader is moved into compilation, so it is not used after this line.
    Compilation compilation = compile::compile(std::move(loader), self.lax);
    compilation.diagnostics.close("a build");
    // After closing: a diagnostic kept whole at the cap needs its help too.
    compile::give_default_help(compilation.diagnostics);
    return compilation;
}

}  // namespace velmor
