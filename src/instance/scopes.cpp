#include "instance/scopes.hpp"

#include <algorithm>

#include "base/hash.hpp"

namespace velmor::instance {

// The default namespace and a prefix never compare equal (same_key), so the default may take
// any hash; a fixed one spares hashing.
std::uint64_t NamespaceStack::key_hash(std::optional<std::string_view> prefix) {
    return prefix ? hash_bytes(*prefix) : hash_u64(0);
}

std::size_t NamespaceStack::slot_of(std::optional<std::string_view> prefix,
                                    std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(hash) & mask;
    while (slots_[slot] != 0) {
        const Binding& b = bindings_[slots_[slot] - 1];
        if (b.hash == hash && same_key(b, prefix)) return slot;
        slot = (slot + 1) & mask;
    }
    return slot;
}

void NamespaceStack::grow() {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t entry : old) {
        if (entry == 0) continue;
        std::size_t slot = static_cast<std::size_t>(bindings_[entry - 1].hash) & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = entry;
    }
}

// Backward-shift deletion keeps every probe sequence unbroken without tombstones, so a
// document that declares and closes prefixes without end never fills the table with dead slots.
void NamespaceStack::erase_slot(std::size_t slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = slot;
    std::size_t next = (hole + 1) & mask;
    while (slots_[next] != 0) {
        const std::size_t home = static_cast<std::size_t>(bindings_[slots_[next] - 1].hash) & mask;
        // The entry moves into the hole when the hole lies between its home and where it is.
        const bool movable = hole <= next ? (home <= hole || home > next)
                                          : (home <= hole && home > next);
        if (movable) {
            slots_[hole] = slots_[next];
            hole = next;
        }
        next = (next + 1) & mask;
    }
    slots_[hole] = 0;
    --used_;
}

void NamespaceStack::declare(std::optional<std::string_view> prefix, std::string_view uri) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    Binding b;
    b.has_prefix = prefix.has_value();
    b.prefix_at = store_.size();
    b.prefix_size = prefix ? static_cast<std::uint32_t>(prefix->size()) : 0;
    if (prefix) store_.append(*prefix);
    b.uri_at = store_.size();
    b.uri_size = static_cast<std::uint32_t>(uri.size());
    store_.append(uri);
    b.hash = key_hash(prefix);
    const std::size_t slot = slot_of(prefix, b.hash);
    if (slots_[slot] != 0) {
        b.shadowed = slots_[slot] - 1;
    } else {
        b.shadowed = kNone;
        ++used_;
    }
    slots_[slot] = static_cast<std::uint32_t>(bindings_.size()) + 1;
    bindings_.push_back(b);
}

void NamespaceStack::close_declarations() {
    if (marks_.empty()) return;
    const Mark mark = marks_.back();
    marks_.pop_back();
    while (bindings_.size() > mark.bindings) {
        const Binding& b = bindings_.back();
        const std::optional<std::string_view> prefix =
            b.has_prefix ? std::optional<std::string_view>(prefix_of(b)) : std::nullopt;
        const std::size_t slot = slot_of(prefix, b.hash);
        if (b.shadowed != kNone) {
            slots_[slot] = b.shadowed + 1;
        } else {
            erase_slot(slot);
        }
        bindings_.pop_back();
    }
    store_.resize(mark.store);
}

void NamespaceStack::clear() {
    store_.clear();
    bindings_.clear();
    marks_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
    used_ = 0;
}

std::uint32_t NamespaceStack::find_binding(std::optional<std::string_view> prefix) const {
    if (used_ == 0) return kNoBinding;
    // A handful of declarations, the usual case, is quicker to walk than to hash.
    if (bindings_.size() <= 8) {
        for (std::size_t i = bindings_.size(); i-- > 0;) {
            if (same_key(bindings_[i], prefix)) return static_cast<std::uint32_t>(i);
        }
        return kNoBinding;
    }
    const std::size_t slot = slot_of(prefix, key_hash(prefix));
    return slots_[slot] == 0 ? kNoBinding : slots_[slot] - 1;
}

std::optional<std::string_view> NamespaceStack::find(std::optional<std::string_view> prefix) const {
    const std::uint32_t binding = find_binding(prefix);
    if (binding == kNoBinding) return std::nullopt;
    return uri_of(bindings_[binding]);
}

const names::SharedText& NamespaceStack::shared(std::uint32_t binding) const {
    NamespaceNote& note = bindings_[binding].note;
    if (!note.shared) note.shared = names::SharedText(uri(binding));
    return note.shared;
}

std::uint64_t NamespaceStack::uri_hash(std::uint32_t binding) const {
    NamespaceNote& note = bindings_[binding].note;
    if (!note.hashed) {
        note.hash = hash_bytes(uri(binding));
        note.hashed = true;
    }
    return note.hash;
}

std::optional<std::string_view> NamespaceStack::prefix_of_uri(std::string_view uri) const {
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
        if (!it->has_prefix || uri_of(*it) != uri) continue;
        const std::string_view prefix = prefix_of(*it);
        if (find(prefix) == uri) return prefix;
    }
    return std::nullopt;
}

std::optional<std::string_view> Scopes::resolve(std::optional<std::string_view> prefix) const {
    if (prefix && *prefix == "xml") return kXmlNamespace;
    const std::optional<std::string_view> uri = stack_.find(prefix);
    if (!uri || uri->empty()) return std::nullopt;
    return uri;
}

}  // namespace velmor::instance
