// What one schema document is read with: what the referring document expects of it, and the
// reading context every reader of its elements receives (its uri, namespace, form and
// derivation defaults, line index, and the parsed tree itself).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/diagnostics.hpp"
#include "base/line_index.hpp"
#include "model/model.hpp"
#include "base/names.hpp"
#include "load/xmltree.hpp"

namespace velmor::load {

// What the referring document expects of a document it loads.
struct Expected {
    // A root source: nothing is expected.
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    // `xs:include`, `xs:redefine`, `xs:override`: the composing element and the composing
    // document's namespace.
    struct Include {
        diagnostics::Span span;
        std::optional<names::Namespace> namespace_;
        friend bool operator==(const Include&, const Include&) = default;
    };
    // `xs:import`: the element and the text of its `namespace` attribute.
    struct Import {
        diagnostics::Span span;
        std::optional<std::string> namespace_;
        friend bool operator==(const Import&, const Import&) = default;
    };
    std::variant<None, Include, Import> value;
    friend bool operator==(const Expected&, const Expected&) = default;
};

struct DocCtx {
    std::string uri;
    diagnostics::DocumentName name;  // the uri, shared by the spans of the document
    std::optional<names::Namespace> target_namespace;  // after the chameleon rule
    // The document has no `targetNamespace` of its own and reads in its includer's namespace.
    // Decided once here: unqualified QNames of such a document ask for it at every reference.
    bool chameleon = false;
    bool element_qualified = false;
    bool attribute_qualified = false;
    model::DerivationSet block_default;
    model::DerivationSet final_default;
    std::shared_ptr<const LineIndex> lines;
    std::optional<names::QName> default_attributes;
    std::optional<model::OpenContent> default_open_content;
    bool applies_to_empty = false;
    // The `xpathDefaultNamespace` of the document's `xs:schema`, as written; none when absent.
    std::optional<std::string> xpath_default_namespace;
    Version version = Version::Xsd10;
    // The parsed document the readers walk; it lives as long as the context. Nodes are indexes
    // into it, so the readers take a node and this context together.
    const xmltree::Document* tree = nullptr;
    // The text the tree was parsed from, where the spans of attributes are found; without it
    // an attribute takes its element's span.
    std::string_view text;

    bool xsd11() const { return version == Version::Xsd11; }
    // The span of a schema element: the document's uri and the line its start tag begins on.
    diagnostics::Span span(xmltree::NodeId element) const {
        return diagnostics::Span::unlabelled(name, lines->line(tree->offset(element)));
    }
    // The span of the attribute `name` (in no namespace) of a schema element: the line its name
    // stands on in the start tag; the element's span when it cannot be found there.
    diagnostics::Span attribute_span(xmltree::NodeId element, std::string_view name) const;
};

// The context in which the children of an `xs:override` in `overriding` are read: its tree, with
// the namespace and every document default of the overridden document, as the components are
// taken into that document and replace its own there.
DocCtx overriding_context(const DocCtx& overriding, const DocCtx& overridden);

// The context of a document whose root is `schema`, before its document defaults are read
// (Loader::read_document_defaults reads the form and derivation defaults with the rest).
DocCtx schema_context(const xmltree::Document& tree, xmltree::NodeId schema, std::string uri,
                      std::optional<names::Namespace> target_namespace,
                      std::shared_ptr<const LineIndex> lines, Version version);

}  // namespace velmor::load
