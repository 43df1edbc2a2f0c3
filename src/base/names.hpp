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
    // The id of `text`, appending it when it is new. Ids are dense, in order of first appearance.
    std::uint32_t intern(std::string_view text);
    // Makes room in the index for `count` texts in all, so that interning up to that many
    // rehashes nothing.
    void reserve(std::size_t count);
    // The id of an already interned text; never inserts and never allocates.
    std::optional<std::uint32_t> lookup(std::string_view text) const;
    // A table read back from bytes, ids being positions. A text listed twice keeps both
    // positions and is found at the later one.
    static Interner from_strings(std::vector<std::string> strings);
    // Clark notation: "{namespace}local", or the bare local name.
    std::string display(const QName& name) const;

    // Strings live in a deque so that references handed out survive the table growing.
    std::string_view text(std::uint32_t id) const { return strings_[id]; }
    const std::deque<std::string>& strings() const { return strings_; }
    std::size_t size() const { return strings_.size(); }

private:
    // A slot knows where its text lies in `arena_`, so a lookup compares against one flat buffer
    // instead of reaching through the deque to each string.
    struct Slot {
        std::uint32_t id_plus_one = 0;  // 0 marks an empty slot
        std::uint32_t hash_tag = 0;
        std::size_t offset = 0;  // texts read back from bytes may pass 4 GiB in all
        std::size_t size = 0;
    };
    std::size_t find_slot(std::string_view text, std::uint64_t hash) const;
    void grow();
    void add(std::size_t slot, std::string_view text, std::uint64_t hash);

    std::deque<std::string> strings_;
    std::string arena_;        // every text once more, back to back, for the lookups
    std::vector<Slot> index_;  // open addressing, power-of-two size, at most half full
};

}  // namespace velmor::names

template <>
struct std::hash<velmor::names::QName> : velmor::names::QNameHash {};
