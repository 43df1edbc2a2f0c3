// Namespace declarations of the open elements of an instance document: one scope per open
// element, each the (prefix, URI) pairs its start tag declares. The reader keeps one stack to
// resolve element and attribute prefixes; a run keeps another to resolve the prefixes inside
// QName and NOTATION values.
//
// A document may hold any number of declarations in scope at once, so a lookup never walks
// them: an index from prefix to its latest binding answers in constant time, and closing a
// scope puts back the bindings its declarations shadowed.
//
// One URI may be bound once and used by countless names, so what its users learn of it (its
// interned id, one shared copy for names that outlive the binding, its hash) is kept with the
// binding as a note: each is worked out once per declaration, never once per use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/names.hpp"
#include "values/value_namespaces.hpp"

namespace velmor::instance {

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// What the users of a binding learnt of its URI; empty until someone asks.
struct NamespaceNote {
    static constexpr std::uint32_t kNotLooked = UINT32_MAX;
    static constexpr std::uint32_t kNotInterned = UINT32_MAX - 1;
    // The id of the URI in an interner, kNotInterned when it holds none, kNotLooked before
    // the first lookup.
    std::uint32_t interned = kNotLooked;
    // The copy of the URI that names built from this binding share.
    names::SharedText shared;
    // hash_bytes of the URI once computed.
    std::uint64_t hash = 0;
    bool hashed = false;
};

class NamespaceStack {
public:
    static constexpr std::uint32_t kNoBinding = UINT32_MAX;

    // Opens the scope of a new innermost element.
    void open() { marks_.push_back(Mark{static_cast<std::uint32_t>(bindings_.size()), store_.size()}); }
    // Adds a declaration to the innermost scope; an absent prefix declares the default
    // namespace. The texts are copied. Without an open scope, the declaration goes to an
    // outermost scope that is never closed.
    void declare(std::optional<std::string_view> prefix, std::string_view uri);
    // Drops the innermost scope and every declaration in it; nothing happens without one.
    void close() {
        // Most elements declare nothing: their scope is a mark alone.
        if (!marks_.empty() && marks_.back().bindings == bindings_.size()) {
            marks_.pop_back();
        } else {
            close_declarations();
        }
    }
    // Drops every scope and declaration, keeping the memory for the next document.
    void clear();

    // The URI of the innermost declaration of `prefix` (absent: the default namespace), or
    // absent when no open scope declares it. An empty URI is returned as it is: the caller
    // decides what an undeclaration means. The view lives until the declaration's scope closes.
    std::optional<std::string_view> find(std::optional<std::string_view> prefix) const;

    // The innermost declaration of `prefix` as `find` answers it: its index, or kNoBinding. The
    // index holds until the declaration's scope closes.
    std::uint32_t find_binding(std::optional<std::string_view> prefix) const;
    std::string_view uri(std::uint32_t binding) const { return uri_of(bindings_[binding]); }
    // The note of a declaration, kept with it until its scope closes.
    NamespaceNote& note(std::uint32_t binding) const { return bindings_[binding].note; }
    // `note(binding).shared`, made when first asked for.
    const names::SharedText& shared(std::uint32_t binding) const;
    // The hash of the URI of a declaration, computed when first asked for.
    std::uint64_t uri_hash(std::uint32_t binding) const;

    // A prefix whose innermost declaration binds `uri`, the latest declared first; absent when
    // none does. Walks every declaration: for messages, not for the hot path.
    std::optional<std::string_view> prefix_of_uri(std::string_view uri) const;

    std::size_t depth() const { return marks_.size(); }
    std::size_t declarations() const { return bindings_.size(); }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    struct Binding {
        std::size_t prefix_at;  // in store_
        std::size_t uri_at;
        std::uint32_t prefix_size;
        std::uint32_t uri_size;
        std::uint64_t hash;
        std::uint32_t shadowed;  // the binding of the same prefix this one hides, or kNone
        bool has_prefix;
        mutable NamespaceNote note;
    };
    struct Mark {
        std::uint32_t bindings;
        std::size_t store;
    };

    std::string_view prefix_of(const Binding& b) const {
        return std::string_view(store_.data() + b.prefix_at, b.prefix_size);
    }
    std::string_view uri_of(const Binding& b) const {
        return std::string_view(store_.data() + b.uri_at, b.uri_size);
    }
    bool same_key(const Binding& b, std::optional<std::string_view> prefix) const {
        if (!prefix) return !b.has_prefix;
        if (!b.has_prefix || b.prefix_size != prefix->size()) return false;
        const char* x = store_.data() + b.prefix_at;
        const char* y = prefix->data();
        for (std::size_t i = 0; i < prefix->size(); ++i) {
            if (x[i] != y[i]) return false;
        }
        return true;
    }
    static std::uint64_t key_hash(std::optional<std::string_view> prefix);
    // The slot holding the latest binding of `prefix`, or the empty slot where it would go.
    std::size_t slot_of(std::optional<std::string_view> prefix, std::uint64_t hash) const;
    void erase_slot(std::size_t slot);
    void close_declarations();
    void grow();

    std::string store_;                 // prefixes and URIs, in declaration order
    std::vector<Binding> bindings_;     // in declaration order, innermost scope last
    std::vector<Mark> marks_;           // where each open scope begins
    std::vector<std::uint32_t> slots_;  // binding index + 1, 0 for an empty slot
    std::size_t used_ = 0;
};

// The declarations of a run's open elements as the value validator reads them: `xml` is always
// the XML namespace, and an empty URI undeclares its prefix there, hiding outer declarations.
class Scopes final : public values::Namespaces {
public:
    explicit Scopes(const NamespaceStack& stack) : stack_(stack) {}
    std::optional<std::string_view> resolve(std::optional<std::string_view> prefix) const override;

private:
    const NamespaceStack& stack_;
};

}  // namespace velmor::instance
