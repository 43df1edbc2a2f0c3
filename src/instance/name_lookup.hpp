// The interned names of a document's elements, found by lookup alone: the local names met so
// far and the namespaces found last are remembered, since a document names a handful of
// namespaces, each on most of its elements.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/names.hpp"
#include "instance/name_cache.hpp"
#include "instance/scopes.hpp"

namespace velmor::instance {

class NameLookup {
public:
    explicit NameLookup(const names::Interner& interner) : interner_(interner) {}

    // The interned name of an element or attribute: none when either text was never interned.
    // An absent or empty namespace means no namespace. With the note of the namespace's
    // binding, the namespace is looked up once per binding, however many names use it.
    // Inline, so that the common case hands its answer back in registers.
    std::optional<names::QName> find(std::optional<std::string_view> namespace_, std::string_view local,
                                     NamespaceNote* note = nullptr) {
        const std::uint32_t local_id = local_names_.lookup(interner_, local);
        if (local_id == NameCache::kNone) return std::nullopt;
        if (!namespace_ || namespace_->empty()) return names::QName{std::nullopt, local_id};
        if (note && note->interned < NamespaceNote::kNotInterned) {
            return names::QName{names::Namespace{note->interned}, local_id};
        }
        return find_namespaced(*namespace_, local_id, note);
    }
    // Bytes of namespace URIs looked up in the interner, for the bound of the tests.
    std::uint64_t namespace_bytes_looked_up() const { return namespace_bytes_; }

private:
    // `find` for a namespace whose note does not hold its id yet, or that has no note.
    std::optional<names::QName> find_namespaced(std::string_view namespace_, std::uint32_t local_id,
                                                NamespaceNote* note);

    const names::Interner& interner_;
    // The ids of the local names met so far.
    NameCache local_names_;
    // The namespaces found last: comparing a long URI costs less than hashing it.
    struct KnownNamespace {
        std::string_view text;  // the interner's own copy
        std::uint32_t id = 0;
    };
    std::array<KnownNamespace, 4> known_{};
    std::uint32_t next_known_ = 0;
    std::uint64_t namespace_bytes_ = 0;
};

}  // namespace velmor::instance
