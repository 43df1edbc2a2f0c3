// Reading the `xpath` of a selector or field: prefixes resolve against the declarations in
// scope at the schema element that carries it, names go into the loader's interner.
#include <utility>

#include "model/identity_paths.hpp"
#include "load/loader.hpp"

namespace velmor::load {

namespace {

class Names final : public identity::PathNames {
public:
    Names(names::Interner& interner, const xmltree::Document& tree, xmltree::NodeId node)
        : interner_(interner), tree_(tree), node_(node) {}

    std::optional<names::Namespace> namespace_(std::string_view prefix) override {
        if (prefix == "xml") return names::Namespace{interner_.intern(kXmlNamespace)};
        // The default namespace never applies to a path, so the empty prefix is never bound.
        if (prefix.empty()) return std::nullopt;
        const std::optional<std::string_view> uri = tree_.lookup_namespace(node_, prefix);
        if (!uri || uri->empty()) return std::nullopt;
        return names::Namespace{interner_.intern(*uri)};
    }

    std::uint32_t intern(std::string_view local) override { return interner_.intern(local); }

private:
    names::Interner& interner_;
    const xmltree::Document& tree_;
    xmltree::NodeId node_;
};

}  // namespace

identity::Paths Loader::read_xpath(const DocCtx& ctx, std::string_view text, bool field,
                                   xmltree::NodeId element, const diagnostics::Span& span) {
    Names names(interner, *ctx.tree, element);
    auto parsed = identity::parse(text, field, names);
    if (auto* paths = std::get_if<identity::Paths>(&parsed)) return std::move(*paths);
    diagnostics.push(diagnostics::Diagnostic::error(
                         diagnostics::DiagCode::XSD1005,
                         "`" + std::string(text) + "` is not a valid identity-constraint path: " +
                             std::get<std::string>(parsed))
                         .at(span));
    return {};
}

}  // namespace velmor::load
