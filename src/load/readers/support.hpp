// What the component readers share: which children of a schema element they look at, how
// schema attributes typed boolean, number or enumeration are read, and the guard on how deep
// readers nest. Internal to the loader's own sources.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/xml_space.hpp"
#include "load/conditional.hpp"
#include "load/loader.hpp"
#include "load/readers/readers.hpp"
#include "load/readers/refusals.hpp"
#include "values/value_forms.hpp"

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

// Schema attributes whose XSD type is a boolean, a number or an enumeration are all read one
// way, so one policy holds for every one of them: the value is read as its type reads it, with
// XML white space collapsed, and a value outside the type's lexical space is reported at the
// attribute (Refusals::refuse_attribute: an error, a warning when lax) and then read as if it were
// absent, so the reader's default stands. The `*_form` functions are those lexical spaces (the
// value already trimmed); `read_typed` applies the policy.

// One word of an enumerated attribute and what it means.
template <class T>
struct Word {
    std::string_view text;
    T value;
};

template <class T, std::size_t N>
std::optional<T> word_form(std::string_view value, const std::array<Word<T>, N>& words) {
    for (const Word<T>& word : words) {
        if (word.text == value) return word.value;
    }
    return std::nullopt;
}

// The words as a message lists them: "`a`", "`a` or `b`", "`a`, `b` or `c`".
template <class T, std::size_t N>
std::string words_text(const std::array<Word<T>, N>& words) {
    std::string out;
    for (std::size_t i = 0; i < N; ++i) {
        if (i != 0) out += i + 1 == N ? " or " : ", ";
        out += '`';
        out += words[i].text;
        out += '`';
    }
    return out;
}

// An xs:nonNegativeInteger: digits after an optional "+" ("-" too before zero), of any length.
// `value` is the number clamped to `max`, what a record can store: above that every count means
// the same for any document that can exist. `digits` is the exact number without its sign and
// leading zeros ("0" for zero), for the comparisons that must not be clamped.
struct Count {
    std::uint64_t value = 0;
    std::string_view digits;
};
std::optional<Count> count_form(std::string_view value, std::uint64_t max);
// Whether the count `a` is larger than the count `b`, by their exact digits.
bool exceeds(const Count& a, const Count& b);

// An xs:integer clamped into [min, max].
std::optional<std::int64_t> integer_form(std::string_view value, std::int64_t min, std::int64_t max);

// The usual refusal: "`use` is `Required`, expected `optional`, `prohibited` or `required`".
inline std::string is_not(std::string_view name, std::string_view written, std::string_view expected) {
    std::string message = "`";
    message += name;
    message += "` is `";
    message += written;
    message += "`, expected ";
    message += expected;
    return message;
}

// Attribute `name` of `element` read by the policy: `form` takes the trimmed value and gives its
// meaning, or none for a value outside the type; `message` makes the refusal from the value as
// written, and `help` (a string, or a function making one, called only for a refusal) says what
// the attribute takes. None, without a word, when the attribute is absent.
template <class Form, class Message, class Help>
auto read_typed(Refusals& refusals, const DocCtx& ctx, xmltree::NodeId element, std::string_view name, Form&& form,
                Message&& message, Help&& help) -> decltype(form(std::string_view{})) {
    const std::optional<std::string_view> written = ctx.tree->attribute(element, name);
    if (!written) return std::nullopt;
    auto value = form(xml_space::trim(*written));
    if (!value) {
        if constexpr (std::is_invocable_v<Help>) {
            refusals.refuse_attribute(ctx, element, name, message(*written), std::string(help()));
        } else {
            refusals.refuse_attribute(ctx, element, name, message(*written), std::string_view(help));
        }
    }
    return value;
}

inline std::optional<bool> read_boolean(Refusals& refusals, const DocCtx& ctx, xmltree::NodeId element,
                                        std::string_view name) {
    return read_typed(
        refusals, ctx, element, name, values::boolean_form,
        [&](std::string_view written) { return is_not(name, written, "`true`, `false`, `1` or `0`"); },
        [&] { return "`" + std::string(name) + "` takes `true` or `false` (or `1` or `0`)"; });
}

template <class T, std::size_t N>
std::optional<T> read_word(Refusals& refusals, const DocCtx& ctx, xmltree::NodeId element, std::string_view name,
                           const std::array<Word<T>, N>& words) {
    return read_typed(
        refusals, ctx, element, name, [&](std::string_view value) { return word_form(value, words); },
        [&](std::string_view written) { return is_not(name, written, words_text(words)); },
        [&] { return "`" + std::string(name) + "` takes one of the words " + words_text(words) + ", spelt as written"; });
}

// `form` of a local declaration: whether it says qualified.
inline std::optional<bool> read_form(Refusals& refusals, const DocCtx& ctx, xmltree::NodeId element,
                                     std::string_view name) {
    static constexpr std::array<Word<bool>, 2> kForms = {{{"qualified", true}, {"unqualified", false}}};
    return read_word(refusals, ctx, element, name, kForms);
}

// The namespace of a declaration's name: a local declaration's `targetNamespace` decides when
// present; otherwise the document's namespace when the name is qualified, none when not.
std::optional<names::Namespace> declaration_namespace(names::Interner& interner, const DocCtx& ctx,
                                                      xmltree::NodeId element, bool global,
                                                      bool qualified);

// The methods each derivation-set attribute takes besides `#all`: `block` of an element and
// `blockDefault`; `final` of an element, `block` and `final` of a complex type; `finalDefault`;
// `final` of a simple type, which takes `extension` too under 1.1.
inline constexpr model::DerivationSet kBlockSet{true, true, true, false, false};
inline constexpr model::DerivationSet kDerivationSet{true, true, false, false, false};
inline constexpr model::DerivationSet kFullDerivationSet{true, true, false, true, true};
inline constexpr model::DerivationSet simple_final_set(bool xsd11) { return {xsd11, true, false, true, true}; }

// A `block` or `final` attribute read by the policy (Refusals::read_derivation_set), or the
// document's default when it is absent or refused.
inline model::DerivationSet derivation_set(Refusals& refusals, const DocCtx& ctx, xmltree::NodeId element,
                                           std::string_view name, const model::DerivationSet& allowed,
                                           const model::DerivationSet& document_default) {
    return refusals.read_derivation_set(ctx, element, name, allowed).value_or(document_default);
}

// The name of a global type or group: the document's namespace and its `name` attribute
// (the empty local name when absent).
inline names::QName global_name(names::Interner& interner, const DocCtx& ctx, xmltree::NodeId element) {
    return names::QName{ctx.target_namespace, interner.intern(ctx.tree->attribute(element, "name").value_or(""))};
}

// Levels of reader nesting, entered one at a time and left any number at once; whatever is
// still held is left when it goes. Past kMaxReaderNesting levels, entering reports the element
// and fails, and the reader leaves the element unread; the default element depth limit of a
// document never lets that happen.
class NestingLevels {
public:
    // `levels` counts the levels under way (ReadModes::reader_nesting); the refusal goes to
    // `diagnostics`.
    NestingLevels(std::uint32_t& levels, diagnostics::Diagnostics& diagnostics)
        : levels_(levels), diagnostics_(diagnostics) {}
    ~NestingLevels() { levels_ -= held_; }
    NestingLevels(const NestingLevels&) = delete;
    NestingLevels& operator=(const NestingLevels&) = delete;

    bool enter(const DocCtx& ctx, xmltree::NodeId element);
    void leave(std::uint32_t count) {
        levels_ -= count;
        held_ -= count;
    }
    std::uint32_t held() const { return held_; }

private:
    std::uint32_t& levels_;
    diagnostics::Diagnostics& diagnostics_;
    std::uint32_t held_ = 0;
};

// Entered by every reader that may call back into the readers for a nested component: one
// level, for as long as the reader runs.
class NestingGuard {
public:
    NestingGuard(std::uint32_t& levels, diagnostics::Diagnostics& diagnostics, const DocCtx& ctx,
                 xmltree::NodeId element)
        : levels_(levels, diagnostics) {
        levels_.enter(ctx, element);
    }
    bool entered() const { return levels_.held() != 0; }

private:
    NestingLevels levels_;
};

}  // namespace velmor::load
