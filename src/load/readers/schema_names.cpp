// Reading the QNames and the `xpath` of a selector or field that a schema element carries:
// prefixes resolve against the declarations in scope at that element, names go into the
// loader's interner.
#include "load/readers/schema_names.hpp"

#include <string>
#include <utility>

#include "base/xml_space.hpp"
#include "model/identity_paths.hpp"
#include "load/conditional.hpp"
#include "load/loader.hpp"

namespace velmor::load {

namespace {

using diagnostics::DiagCode;
using diagnostics::Diagnostic;

class Names final : public identity::PathNames {
public:
    Names(names::Interner& interner, const xmltree::Document& tree, xmltree::NodeId node,
          std::optional<std::string_view> unprefixed)
        : interner_(interner), tree_(tree), node_(node), unprefixed_(unprefixed) {}

    std::optional<names::Namespace> namespace_(std::string_view prefix) override {
        if (prefix == "xml") return names::Namespace{interner_.intern(kXmlNamespace)};
        // The default namespace never applies to a path, so the empty prefix is never bound.
        if (prefix.empty()) return std::nullopt;
        const std::optional<std::string_view> uri = tree_.lookup_namespace(node_, prefix);
        if (!uri || uri->empty()) return std::nullopt;
        return names::Namespace{interner_.intern(*uri)};
    }

    std::uint32_t intern(std::string_view local) override { return interner_.intern(local); }

    // `xpathDefaultNamespace` gives unprefixed element names a namespace.
    std::optional<names::Namespace> unprefixed_element() override {
        if (!unprefixed_ || unprefixed_->empty()) return std::nullopt;
        return names::Namespace{interner_.intern(*unprefixed_)};
    }

private:
    names::Interner& interner_;
    const xmltree::Document& tree_;
    xmltree::NodeId node_;
    std::optional<std::string_view> unprefixed_;
};

// The namespace of unprefixed names in a path under XSD 1.1: `xpathDefaultNamespace` of the
// selector or field, else of the document's `xs:schema`; none when neither says one.
std::optional<std::string_view> xpath_default_namespace(const names::Interner& interner, const DocCtx& ctx,
                                                        xmltree::NodeId element) {
    const xmltree::Document& tree = *ctx.tree;
    std::optional<std::string_view> written = tree.attribute(element, "xpathDefaultNamespace");
    if (!written) written = ctx.xpath_default_namespace;
    if (!written) return std::nullopt;
    const std::string_view value = xml_space::trim(*written);
    if (value == "##local") return std::nullopt;
    if (value == "##targetNamespace") {
        if (!ctx.target_namespace) return std::nullopt;
        return interner.text(ctx.target_namespace->id);
    }
    if (value == "##defaultNamespace") return tree.lookup_namespace(element, std::nullopt);
    return value;
}

}  // namespace

std::optional<names::Namespace> SchemaNames::xpath_default(const DocCtx& ctx, xmltree::NodeId element) {
    if (!ctx.xsd11()) return std::nullopt;
    const std::optional<std::string_view> uri = xpath_default_namespace(interner_, ctx, element);
    if (!uri || uri->empty()) return std::nullopt;
    return names::Namespace{interner_.intern(*uri)};
}

identity::Paths SchemaNames::read_xpath(const DocCtx& ctx, std::string_view text, bool field,
                                        xmltree::NodeId element, const diagnostics::Span& span) {
    Names names(interner_, *ctx.tree, element,
                ctx.xsd11() ? xpath_default_namespace(interner_, ctx, element) : std::nullopt);
    auto parsed = identity::parse(text, field, names);
    if (auto* paths = std::get_if<identity::Paths>(&parsed)) return std::move(*paths);
    diagnostics_.push(Diagnostic::error(DiagCode::XSD1005,
                                        "`" + std::string(text) + "` is not a valid identity-constraint path: " +
                                            std::get<std::string>(parsed))
                          .at(span)
                          .with_help(field ? "a field is a path of element steps that may end in an attribute, "
                                             "such as `@id`, `a/b` or `.//c/@d`, with `|` between alternatives"
                                           : "a selector is a path of element steps, such as `.`, `a/b` or "
                                             "`.//c`, with `|` between alternatives"));
    return {};
}

std::optional<names::QName> SchemaNames::attr_qname(const DocCtx& ctx, xmltree::NodeId element,
                                                    std::string_view text, const diagnostics::Span& span) {
    const std::string_view trimmed = trim_unicode_space(text);
    const std::size_t colon = trimmed.find(':');
    std::optional<std::string_view> uri;
    std::string_view local = trimmed;
    if (colon != std::string_view::npos) {
        const std::string_view prefix = trimmed.substr(0, colon);
        local = trimmed.substr(colon + 1);
        if (prefix == "xml") {
            uri = kXmlNamespace;
        } else {
            uri = ctx.tree->lookup_namespace(element, prefix);
            if (!uri) {
                diagnostics_.push(Diagnostic::error(DiagCode::XSD1005,
                                                    "undeclared namespace prefix `" + std::string(prefix) +
                                                        "` in `" + std::string(trimmed) + "`")
                                      .at(span)
                                      .with_help("declare the prefix with `xmlns:" + std::string(prefix) +
                                                 "` on this element or one around it"));
                return std::nullopt;
            }
        }
    } else {
        uri = ctx.tree->lookup_namespace(element, std::nullopt);
    }
    names::QName name;
    if (uri && !uri->empty()) {
        name.namespace_ = names::Namespace{interner_.intern(*uri)};
    } else if (colon == std::string_view::npos && ctx.chameleon) {
        // A chameleon document takes its includer's namespace for its own names, and so for
        // the unqualified names by which its components refer to each other; left without a
        // namespace they would name nothing the document declares.
        name.namespace_ = ctx.target_namespace;
    }
    name.local = interner_.intern(local);
    return name;
}

}  // namespace velmor::load
