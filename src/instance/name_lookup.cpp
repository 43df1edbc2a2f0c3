/*
 * Finds a namespace's interned id for `find`. With a binding's note it asks the interner at most
 * once per binding and stores the id, or kNotInterned, in the note. Without a note it compares the
 * URI with the four namespaces found last, then asks the interner.
 */
#include "instance/name_lookup.hpp"

namespace velmor::instance {

std::optional<names::QName> NameLookup::find_namespaced(std::string_view namespace_, std::uint32_t local_id,
                                                        NamespaceNote* note) {
    if (note) {
        if (note->interned == NamespaceNote::kNotLooked) {
            namespace_bytes_ += namespace_.size();
            const std::optional<std::uint32_t> id = interner_.lookup(namespace_);
            note->interned = id ? *id : NamespaceNote::kNotInterned;
        }
        if (note->interned == NamespaceNote::kNotInterned) return std::nullopt;
        return names::QName{names::Namespace{note->interned}, local_id};
    }
    for (const KnownNamespace& known : known_) {
        if (known.text == namespace_) return names::QName{names::Namespace{known.id}, local_id};
    }
    namespace_bytes_ += namespace_.size();
    const std::optional<std::uint32_t> id = interner_.lookup(namespace_);
    if (!id) return std::nullopt;
    // Slots are replaced in turn, so a fifth namespace displaces the first; a URI the interner
    // lacks is never remembered and is looked up again each time.
    known_[next_known_++ % known_.size()] = KnownNamespace{interner_.text(*id), *id};
    return names::QName{names::Namespace{*id}, local_id};
}

}  // namespace velmor::instance
