#include "base/names.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velmor::names {

namespace {

// The first block's size; each next one doubles, up to the largest.
constexpr std::size_t kFirstBlock = 128;
// Blocks double up to this size, so that a large table wastes little of its last one.
constexpr std::size_t kLargestBlock = std::size_t{64} << 10;

}  // namespace

Interner::Interner(const Interner& other) : index_(other.index_) {
    std::size_t total = 0;
    for (const std::string_view text : other.texts_) total += text.size() + 1;
    texts_.reserve(other.texts_.size());
    if (total == 0) {
        texts_ = other.texts_;
        return;
    }
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(total));
    char* const block = blocks_.back().get();
    // Texts stored one after another stay so: each run of them is copied at once, and each
    // view moves by its run's distance.
    std::size_t laid = 0;
    std::size_t i = 0;
    while (i < other.texts_.size()) {
        if (other.texts_[i].empty()) {
            texts_.push_back(std::string_view("", 0));
            ++i;
            continue;
        }
        const char* const run = other.texts_[i].data();
        std::size_t end = i + 1;
        const char* next = run + other.texts_[i].size() + 1;
        while (end < other.texts_.size() && !other.texts_[end].empty() && other.texts_[end].data() == next) {
            next += other.texts_[end].size() + 1;
            ++end;
        }
        const auto run_size = static_cast<std::size_t>(next - run);
        std::memcpy(block + laid, run, run_size);
        for (; i < end; ++i) {
            const std::string_view text = other.texts_[i];
            texts_.emplace_back(block + laid + static_cast<std::size_t>(text.data() - run), text.size());
        }
        laid += run_size;
    }
    free_ = block + laid;
    free_size_ = total - laid;
    block_bytes_ = total;
    held_in_blocks_ = total;
}

Interner& Interner::operator=(const Interner& other) {
    if (this != &other) *this = Interner(other);
    return *this;
}

Interner::Interner(Interner&& other) noexcept
    : texts_(std::move(other.texts_)),
      blocks_(std::move(other.blocks_)),
      free_(std::exchange(other.free_, nullptr)),
      free_size_(std::exchange(other.free_size_, 0)),
      block_bytes_(std::exchange(other.block_bytes_, 0)),
      held_in_blocks_(std::exchange(other.held_in_blocks_, 0)),
      index_(std::move(other.index_)) {
    other.texts_.clear();
    other.blocks_.clear();
    other.index_.clear();
}

Interner& Interner::operator=(Interner&& other) noexcept {
    if (this != &other) {
        texts_ = std::move(other.texts_);
        blocks_ = std::move(other.blocks_);
        free_ = std::exchange(other.free_, nullptr);
        free_size_ = std::exchange(other.free_size_, 0);
        block_bytes_ = std::exchange(other.block_bytes_, 0);
        held_in_blocks_ = std::exchange(other.held_in_blocks_, 0);
        index_ = std::move(other.index_);
        other.texts_.clear();
        other.blocks_.clear();
        other.index_.clear();
    }
    return *this;
}

std::string_view Interner::store(std::string_view text) {
    // Each text ends in a NUL, as a string's would: callers may hand one to the system.
    if (text.empty()) return std::string_view("", 0);
    if (text.size() + 1 > free_size_) {
        const std::size_t next = block_bytes_ == 0 ? kFirstBlock : std::min(block_bytes_ * 2, kLargestBlock);
        const std::size_t size = std::max(next, text.size() + 1);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        free_ = blocks_.back().get();
        free_size_ = size;
        block_bytes_ = next;
        held_in_blocks_ += size;
    }
    std::memcpy(free_, text.data(), text.size());
    free_[text.size()] = '\0';
    const std::string_view stored(free_, text.size());
    free_ += text.size() + 1;
    free_size_ -= text.size() + 1;
    return stored;
}

std::size_t Interner::find_slot(std::string_view text, std::uint64_t hash) const {
    const std::size_t mask = index_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (true) {
        const Slot& slot = index_[i];
        if (slot.id_plus_one == 0) return i;
        if (slot.hash_tag == tag) {
            const std::string_view held = texts_[slot.id_plus_one - 1];
            // An empty text may have no storage at all, which memcmp must not be given.
            if (held.size() == text.size() && (text.empty() || std::memcmp(held.data(), text.data(), text.size()) == 0)) {
                return i;
            }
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
        const std::uint64_t hash = hash_bytes(texts_[slot.id_plus_one - 1]);
        std::size_t i = static_cast<std::size_t>(hash) & mask;
        while (index_[i].id_plus_one != 0) i = (i + 1) & mask;
        index_[i] = slot;
    }
}

void Interner::append(std::size_t slot, std::string_view text, std::uint64_t hash) {
    const auto id = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(store(text));
    index_[slot] = Slot{id + 1, static_cast<std::uint32_t>(hash >> 32)};
}

void Interner::reserve(std::size_t count) {
    while ((count + 1) * 2 > index_.size()) grow();
    texts_.reserve(count);
}

std::uint32_t Interner::intern(std::string_view text) {
    if ((texts_.size() + 1) * 2 > index_.size()) grow();
    const std::uint64_t hash = hash_bytes(text);
    const std::size_t i = find_slot(text, hash);
    if (index_[i].id_plus_one != 0) return index_[i].id_plus_one - 1;
    const auto id = static_cast<std::uint32_t>(texts_.size());
    append(i, text, hash);
    return id;
}

Interner Interner::viewing(const Interner& lasting) {
    Interner copy;
    copy.texts_ = lasting.texts_;
    copy.index_ = lasting.index_;
    return copy;
}

Interner Interner::from_strings(const std::vector<std::string>& strings) {
    Interner interner;
    std::size_t slots = 64;
    while (slots < (strings.size() + 1) * 2) slots *= 2;
    interner.index_.assign(slots, Slot{});
    interner.texts_.reserve(strings.size());
    for (const std::string& text : strings) {
        const std::uint64_t hash = hash_bytes(text);
        const std::size_t i = interner.find_slot(text, hash);
        interner.append(i, text, hash);
    }
    return interner;
}

std::size_t Interner::held_bytes() const {
    return texts_.capacity() * sizeof(std::string_view) + blocks_.capacity() * sizeof(blocks_[0]) +
           index_.capacity() * sizeof(Slot) + held_in_blocks_;
}

std::optional<std::uint32_t> Interner::lookup(std::string_view text) const {
    if (texts_.empty()) return std::nullopt;
    const std::size_t i = find_slot(text, hash_bytes(text));
    if (index_[i].id_plus_one == 0) return std::nullopt;
    return index_[i].id_plus_one - 1;
}

std::string Interner::display(const QName& name) const {
    const std::string_view local = texts_[name.local];
    if (!name.namespace_) return std::string(local);
    const std::string_view ns = texts_[name.namespace_->id];
    std::string out;
    out.reserve(ns.size() + local.size() + 2);
    out += '{';
    out += ns;
    out += '}';
    out += local;
    return out;
}

}  // namespace velmor::names
