// What the component readers share: which children of a schema element they look at, the
// lenient forms of boolean and number attributes, and the guard on how deep readers nest.
// Internal to the loader's own sources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "load/conditional.hpp"
#include "load/loader.hpp"

namespace velmor::load {

// A schema element as messages name it: "`xs:element`".
inline std::string xs_name(std::string_view local) { return "`xs:" + std::string(local) + "`"; }

// A child the readers look at: an element in the XML Schema namespace that passes
// conditional inclusion. Every other child is passed over without a word.
inline bool counts(const DocCtx& ctx, xmltree::NodeId node) {
    const xmltree::Document& tree = *ctx.tree;
    return tree.is_element(node) && tree.namespace_uri(node) == kXsNamespace &&
           vc_included(tree, node, ctx.xsd11());
}

// Calls `f(child)` for each child of `parent` that counts, in document order.
template <class F>
void for_each_counting_child(const DocCtx& ctx, xmltree::NodeId parent, F&& f) {
    const xmltree::Document& tree = *ctx.tree;
    for (xmltree::NodeId child = tree.first_element_child(parent); child != xmltree::kNoNode;
         child = tree.next_element_sibling(child)) {
        if (counts(ctx, child)) f(child);
    }
}

// The first child that counts and whose local name is one of `names`, or kNoNode.
template <class... Names>
xmltree::NodeId first_counting_child(const DocCtx& ctx, xmltree::NodeId parent, Names... names) {
    const xmltree::Document& tree = *ctx.tree;
    for (xmltree::NodeId child = tree.first_element_child(parent); child != xmltree::kNoNode;
         child = tree.next_element_sibling(child)) {
        if (!counts(ctx, child)) continue;
        const std::string_view local = tree.local_name(child);
        if (((local == std::string_view(names)) || ...)) return child;
    }
    return xmltree::kNoNode;
}

// A boolean schema attribute: true when, trimmed, it reads "true" or "1"; anything else,
// absence included, is false without a diagnostic.
inline bool schema_bool(std::optional<std::string_view> value) {
    if (!value) return false;
    const std::string_view trimmed = trim_unicode_space(*value);
    return trimmed == "true" || trimmed == "1";
}

// An unsigned decimal as written: digits only after an optional "+", no white space, at most
// `max`. None for any other text, the empty text included.
inline std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The namespace of a declaration's name: a local declaration's `targetNamespace` decides when
// present; otherwise the document's namespace when the name is qualified, none when not.
std::optional<names::Namespace> declaration_namespace(names::Interner& interner, const DocCtx& ctx,
                                                      xmltree::NodeId element, bool global,
                                                      bool qualified);

// A `block` or `final` attribute parsed, or the document's default when it is absent.
inline model::DerivationSet derivation_set(const DocCtx& ctx, xmltree::NodeId element, std::string_view name,
                                           const model::DerivationSet& document_default) {
    const std::optional<std::string_view> value = ctx.tree->attribute(element, name);
    return value ? model::DerivationSet::parse(*value) : document_default;
}

// The name of a global type or group: the document's namespace and its `name` attribute
// (the empty local name when absent).
inline names::QName global_name(names::Interner& interner, const DocCtx& ctx, xmltree::NodeId element) {
    return names::QName{ctx.target_namespace, interner.intern(ctx.tree->attribute(element, "name").value_or(""))};
}

// Entered by every reader that may call back into the readers for a nested component. Past
// kMaxReaderNesting levels it reports the element and the reader leaves it unread; the
// default element depth limit of a document never lets that happen.
class NestingGuard {
public:
    NestingGuard(Loader& loader, const DocCtx& ctx, xmltree::NodeId element);
    ~NestingGuard() {
        if (entered_) --loader_.reader_nesting_;
    }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    bool entered() const { return entered_; }

private:
    Loader& loader_;
    bool entered_ = false;
};

}  // namespace velmor::load
