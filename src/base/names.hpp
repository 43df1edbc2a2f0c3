// Interned names: every namespace URI and local name of a schema set is stored once in the
// Interner and referred to by a dense u32 id, so expanded names compare and hash as two ints.
// The loader fills the table; after compilation it is shared read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/hash.hpp"

namespace velmor::names {

// An interned namespace URI. No namespace is an absent Namespace, never the id of "".
struct Namespace {
    std::uint32_t id = 0;
    friend bool operator==(Namespace, Namespace) = default;
};

struct QName {
    std::optional<Namespace> namespace_;
    std::uint32_t local = 0;
    friend bool operator==(const QName&, const QName&) = default;
};

struct QNameHash {
    std::size_t operator()(const QName& name) const {
        std::uint64_t ns = name.namespace_ ? std::uint64_t{name.namespace_->id} + 1 : 0;
        return static_cast<std::size_t>(hash_mix(ns, name.local));
    }
};

// An optional text held once however many names carry it: copies share it. A namespace that
// a document binds once may name countless elements and attributes. Compared by content.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::nullopt_t) {}
    SharedText(std::string_view text) : text_(std::make_shared<const std::string>(text)) {}
    SharedText(const char* text) : SharedText(std::string_view(text)) {}

    bool has_value() const { return text_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const std::string& operator*() const { return *text_; }
    const std::string* operator->() const { return text_.get(); }
    void reset() { text_.reset(); }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        if (a.text_ == b.text_) return true;
        return a.text_ && b.text_ && *a.text_ == *b.text_;
    }

private:
    std::shared_ptr<const std::string> text_;
};

// A name as validation reports it: interned when the schema set knows both parts, otherwise the
// texts as the document spelled them.
struct PsviName {
    struct Interned {
        QName name;
        friend bool operator==(const Interned&, const Interned&) = default;
    };
    struct Foreign {
        SharedText namespace_;
        std::string local;
        friend bool operator==(const Foreign&, const Foreign&) = default;
    };
    std::variant<Interned, Foreign> value;
    friend bool operator==(const PsviName&, const PsviName&) = default;
};

class Interner {
public:
    Interner() = default;
    // A copy lays every text out anew in one block of its own.
    Interner(const Interner& other);
    Interner& operator=(const Interner& other);
    // A table moved from is empty, and may be filled again.
    Interner(Interner&& other) noexcept;
    Interner& operator=(Interner&& other) noexcept;

    // The id of `text`, appending it when it is new. Ids are dense, in order of first appearance.
    std::uint32_t intern(std::string_view text);
    // Makes room in the index for `count` texts in all, so that interning up to that many
    // rehashes nothing.
    void reserve(std::size_t count);
    // The id of an already interned text; never inserts and never allocates.
    std::optional<std::uint32_t> lookup(std::string_view text) const;
    // A copy whose texts stay where `lasting` holds them, for a table every build starts from:
    // `lasting` must outlive the copy and never change. Texts the copy adds go to its own blocks.
    static Interner viewing(const Interner& lasting);
    // A table read back from bytes, ids being positions. A text listed twice keeps both
    // positions and is found at the later one.
    static Interner from_strings(const std::vector<std::string>& strings);
    // Clark notation: "{namespace}local", or the bare local name.
    std::string display(const QName& name) const;

    // Texts live in blocks that never move, so that views handed out survive the table growing
    // and the table moving. Each is followed by a NUL.
    std::string_view text(std::uint32_t id) const { return texts_[id]; }
    const std::vector<std::string_view>& strings() const { return texts_; }
    std::size_t size() const { return texts_.size(); }
    // What the table holds on the heap.
    std::size_t held_bytes() const;

private:
    struct Slot {
        std::uint32_t id_plus_one = 0;  // 0 marks an empty slot
        std::uint32_t hash_tag = 0;
    };
    std::size_t find_slot(std::string_view text, std::uint64_t hash) const;
    void grow();
    // A copy of `text` in the blocks.
    std::string_view store(std::string_view text);
    void append(std::size_t slot, std::string_view text, std::uint64_t hash);

    std::vector<std::string_view> texts_;  // by id, viewing `blocks_`
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;  // the room left in the last block
    std::size_t free_size_ = 0;
    std::size_t block_bytes_ = 0;  // the size the next block doubles
    std::size_t held_in_blocks_ = 0;
    std::vector<Slot> index_;  // open addressing, power-of-two size, at most half full
};

}  // namespace velmor::names

template <>
struct std::hash<velmor::names::QName> : velmor::names::QNameHash {};
