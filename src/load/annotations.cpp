// Annotations and notations: the documentation texts and application information of a schema
// element's first `xs:annotation`, and the global `xs:notation` declarations.
#include "load/annotations.hpp"

#include <utility>

#include "load/conditional.hpp"
#include "load/loader.hpp"
#include "load/readers/support.hpp"

namespace velmor::load {

namespace {

using xmltree::kNoNode;
using xmltree::NodeId;
using xmltree::NodeKind;

void append_name(const xmltree::Document& tree, NodeId element, std::string& out) {
    if (const auto uri = tree.namespace_uri(element)) {
        out += '{';
        out += *uri;
        out += '}';
    }
    out += tree.local_name(element);
}

void append_escaped(std::string_view value, std::string& out) {
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

void append_start_tag(const xmltree::Document& tree, NodeId element, std::string& out) {
    out += '<';
    append_name(tree, element, out);
    for (const xmltree::Attribute& attribute : tree.attributes(element)) {
        out += ' ';
        if (attribute.namespace_ != xmltree::kNoName) {
            out += '{';
            out += tree.name(attribute.namespace_);
            out += '}';
        }
        out += tree.name(attribute.local);
        out += "=\"";
        append_escaped(attribute.value, out);
        out += '"';
    }
}

void append_end_tag(const xmltree::Document& tree, NodeId element, std::string& out) {
    out += "</";
    append_name(tree, element, out);
    out += '>';
}

}  // namespace

void serialize_node(const xmltree::Document& tree, NodeId node, std::string& out) {
    NodeId current = node;
    while (true) {
        // Enter `current`: text is written, an element opened or, without children, closed.
        const NodeKind kind = tree.kind(current);
        if (kind == NodeKind::Text) {
            out += tree.text(current);
        } else if (kind == NodeKind::Element) {
            append_start_tag(tree, current, out);
            if (const NodeId child = tree.first_child(current); child != kNoNode) {
                out += '>';
                current = child;
                continue;
            }
            out += "/>";
        }
        // Leave: move to the next sibling, closing every element whose children are done.
        while (current != node && tree.next_sibling(current) == kNoNode) {
            current = tree.parent(current);
            append_end_tag(tree, current, out);
        }
        if (current == node) return;
        current = tree.next_sibling(current);
    }
}

std::optional<model::AnnotationId> read_annotation(model::Arena<model::Annotation, model::AnnotationId>& annotations,
                                                   NodeId element, const DocCtx& ctx) {
    const xmltree::Document& tree = *ctx.tree;
    const NodeId annotation = first_counting_child(ctx, element, "annotation");
    if (annotation == kNoNode) return std::nullopt;

    model::Annotation result;
    for_each_counting_child(ctx, annotation, [&](NodeId child) {
        const std::string_view local = tree.local_name(child);
        if (local == "documentation") {
            // Only character data standing first is the text; an element or a comment first
            // means there is none.
            const NodeId first = tree.first_child(child);
            if (first == kNoNode || tree.kind(first) != NodeKind::Text) return;
            const std::string_view text = trim_unicode_space(tree.text(first));
            if (!text.empty()) result.documentation.emplace_back(text);
        } else if (local == "appinfo") {
            model::AppInfo info;
            if (const auto source = tree.attribute(child, "source")) info.source = std::string(*source);
            std::string xml;
            for (NodeId node = tree.first_child(child); node != kNoNode; node = tree.next_sibling(node)) {
                serialize_node(tree, node, xml);
            }
            info.xml = std::string(trim_unicode_space(xml));
            result.appinfo.push_back(std::move(info));
        }
    });
    if (result.documentation.empty() && result.appinfo.empty()) return std::nullopt;
    return annotations.push(std::move(result));
}

void read_notation(model::Arena<model::NotationDecl, model::NotationId>& notations,
                   model::Arena<model::Annotation, model::AnnotationId>& annotations, GlobalDefinitions& definitions,
                   NodeId element, const DocCtx& ctx) {
    const xmltree::Document& tree = *ctx.tree;
    model::NotationDecl notation;
    notation.span = ctx.span(element);
    notation.name = global_name(definitions.interner(), ctx, element);
    notation.annotation = read_annotation(annotations, element, ctx);
    if (const auto public_ = tree.attribute(element, "public")) notation.public_ = std::string(*public_);
    if (const auto system = tree.attribute(element, "system")) notation.system = std::string(*system);
    const names::QName name = notation.name;
    diagnostics::Span span = notation.span;
    const model::NotationId id = notations.push(std::move(notation));
    definitions.enter(&model::SymbolTables::notations, name, id, std::move(span), "notation");
}

}  // namespace velmor::load
