#include "base/names.hpp"

#include <cstring>

namespace velmor::names {

std::size_t Interner::find_slot(std::string_view text, std::uint64_t hash) const {
    const std::size_t mask = index_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (true) {
        const Slot& slot = index_[i];
        if (slot.id_plus_one == 0) return i;
        if (slot.hash_tag == tag && slot.size == text.size() &&
            std::memcmp(arena_.data() + slot.offset, text.data(), text.size()) == 0) {
            return i;
        }
        i = (i + 1) & mask;
    }
}

void Interner::grow() {
    std::vector<Slot> old = std::move(index_);
    index_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    const std::size_t mask = index_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.id_plus_one == 0) continue;
        const std::uint64_t hash = hash_bytes(std::string_view(arena_.data() + slot.offset, slot.size));
        std::size_t i = static_cast<std::size_t>(hash) & mask;
        while (index_[i].id_plus_one != 0) i = (i + 1) & mask;
        index_[i] = slot;
    }
}

void Interner::add(std::size_t slot, std::string_view text, std::uint64_t hash) {
    const auto id = static_cast<std::uint32_t>(strings_.size());
    index_[slot] = Slot{id + 1, static_cast<std::uint32_t>(hash >> 32), arena_.size(), text.size()};
    arena_.append(text);
}

void Interner::reserve(std::size_t count) {
    while ((count + 1) * 2 > index_.size()) grow();
}

std::uint32_t Interner::intern(std::string_view text) {
    if ((strings_.size() + 1) * 2 > index_.size()) grow();
    const std::uint64_t hash = hash_bytes(text);
    const std::size_t i = find_slot(text, hash);
    if (index_[i].id_plus_one != 0) return index_[i].id_plus_one - 1;
    const auto id = static_cast<std::uint32_t>(strings_.size());
    add(i, text, hash);
    strings_.emplace_back(text);
    return id;
}

Interner Interner::from_strings(std::vector<std::string> strings) {
    Interner interner;
    std::size_t slots = 64;
    while (slots < (strings.size() + 1) * 2) slots *= 2;
    interner.index_.assign(slots, Slot{});
    for (std::string& text : strings) {
        if ((interner.strings_.size() + 1) * 2 > interner.index_.size()) interner.grow();
        const std::uint64_t hash = hash_bytes(text);
        const std::size_t i = interner.find_slot(text, hash);
        interner.add(i, text, hash);
        interner.strings_.push_back(std::move(text));
    }
    return interner;
}

std::optional<std::uint32_t> Interner::lookup(std::string_view text) const {
    if (strings_.empty()) return std::nullopt;
    const std::size_t i = find_slot(text, hash_bytes(text));
    if (index_[i].id_plus_one == 0) return std::nullopt;
    return index_[i].id_plus_one - 1;
}

std::string Interner::display(const QName& name) const {
    const std::string& local = strings_[name.local];
    if (!name.namespace_) return local;
    const std::string& ns = strings_[name.namespace_->id];
    std::string out;
    out.reserve(ns.size() + local.size() + 2);
    out += '{';
    out += ns;
    out += '}';
    out += local;
    return out;
}

}  // namespace velmor::names
