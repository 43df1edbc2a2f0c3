#include "load/doc_ctx.hpp"

#include <utility>

#include "base/xml_space.hpp"

namespace velmor::load {

DocCtx schema_context(const xmltree::Document& tree, xmltree::NodeId schema, std::string uri,
                      std::optional<names::Namespace> target_namespace,
                      std::shared_ptr<const LineIndex> lines, Version version) {
    DocCtx ctx;
    ctx.uri = std::move(uri);
    ctx.name = ctx.uri;
    ctx.target_namespace = target_namespace;
    ctx.chameleon = target_namespace.has_value() && !tree.attribute(schema, "targetNamespace");
    ctx.lines = std::move(lines);
    ctx.version = version;
    ctx.tree = &tree;
    return ctx;
}

DocCtx overriding_context(const DocCtx& overriding, const DocCtx& overridden) {
    DocCtx ctx = overriding;
    ctx.target_namespace = overridden.target_namespace;
    ctx.chameleon = overridden.chameleon;
    ctx.element_qualified = overridden.element_qualified;
    ctx.attribute_qualified = overridden.attribute_qualified;
    ctx.block_default = overridden.block_default;
    ctx.final_default = overridden.final_default;
    ctx.default_attributes = overridden.default_attributes;
    ctx.default_open_content = overridden.default_open_content;
    ctx.applies_to_empty = overridden.applies_to_empty;
    ctx.xpath_default_namespace = overridden.xpath_default_namespace;
    return ctx;
}

diagnostics::Span DocCtx::attribute_span(xmltree::NodeId element, std::string_view name) const {
    // The tree keeps no positions of attributes, so the start tag is read again from the text:
    // the element's name, then `name = "value"` pairs up to the end of the tag. Anything else
    // found there (an entity reference where an entity expanded the element) ends the search.
    const std::uint64_t offset = tree->offset(element);
    if (offset < text.size() && text[offset] == '<') {
        std::size_t i = offset + 1;
        const auto skip_space = [&] {
            while (i < text.size() && xml_space::is_space(text[i])) ++i;
        };
        const auto skip_name = [&] {
            while (i < text.size() && !xml_space::is_space(text[i]) && text[i] != '=' && text[i] != '>' &&
                   text[i] != '/') {
                ++i;
            }
        };
        skip_name();
        while (true) {
            skip_space();
            const std::size_t start = i;
            skip_name();
            if (i == start) break;
            const std::string_view written = text.substr(start, i - start);
            skip_space();
            if (i >= text.size() || text[i] != '=') break;
            ++i;
            skip_space();
            if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) break;
            const std::size_t close = text.find(text[i], i + 1);
            if (close == std::string_view::npos) break;
            if (written == name) return diagnostics::Span::unlabelled(uri, lines->line(start));
            i = close + 1;
        }
    }
    return span(element);
}

}  // namespace velmor::load
