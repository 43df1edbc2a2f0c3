// Values kept across builds and shared by every thread, by a text key, bounded by the bytes they
// hold: past the bound, the entries looked up least recently go first. Only what is cheaper to
// look up than to find again, and what stays right to hand out, belongs here.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/hash.hpp"

namespace velmor {

template <class Value>
class BoundedMemo {
public:
    explicit BoundedMemo(std::uint64_t most_bytes) : most_bytes_(most_bytes) {}

    // The value kept under `key`, which becomes the entry looked up last.
    std::optional<Value> find(std::string_view key) {
        const Ref ref{key, hash_bytes(key)};
        std::lock_guard guard(mutex_);
        const auto found = index_.find(ref);
        if (found == index_.end()) return std::nullopt;
        order_.splice(order_.end(), order_, found->second);
        return found->second->value;
    }

    // Keeps `value` under `key`, replacing what stood there, counted as `bytes` and the key's
    // length. An entry of more than an eighth of the bound is not kept, so that one cannot empty
    // the table again and again.
    void keep(std::string_view key, Value value, std::uint64_t bytes) {
        bytes += key.size();
        if (bytes > most_bytes_ / 8) return;
        // Made and let go of outside the lock: the new entry, and what it replaces or evicts.
        std::list<Entry> made;
        made.push_back(Entry{std::string(key), hash_bytes(key), std::move(value), bytes});
        std::list<Entry> dropped;
        std::lock_guard guard(mutex_);
        if (const auto found = index_.find(Ref{made.front().key, made.front().hash}); found != index_.end()) {
            const auto replaced = found->second;
            bytes_ -= replaced->bytes;
            index_.erase(found);
            dropped.splice(dropped.end(), order_, replaced);
        }
        while (bytes_ + bytes > most_bytes_ && !order_.empty()) {
            const Entry& oldest = order_.front();
            bytes_ -= oldest.bytes;
            index_.erase(Ref{oldest.key, oldest.hash});
            dropped.splice(dropped.end(), order_, order_.begin());
        }
        order_.splice(order_.end(), made);
        const Entry& kept = order_.back();
        index_.emplace(Ref{kept.key, kept.hash}, std::prev(order_.end()));
        bytes_ += bytes;
    }

private:
    struct Entry {
        std::string key;
        std::uint64_t hash;
        Value value;
        std::uint64_t bytes;
    };
    // A key as the index holds it, its hash taken once, outside the lock.
    struct Ref {
        std::string_view text;
        std::uint64_t hash;
        bool operator==(const Ref& other) const { return hash == other.hash && text == other.text; }
    };
    struct RefHash {
        std::size_t operator()(const Ref& ref) const { return static_cast<std::size_t>(ref.hash); }
    };

    const std::uint64_t most_bytes_;
    std::mutex mutex_;
    std::list<Entry> order_;  // the entry looked up or kept least recently first
    std::unordered_map<Ref, typename std::list<Entry>::iterator, RefHash> index_;
    std::uint64_t bytes_ = 0;
};

// A thread's buffer that a key is written into, emptied, so that a lookup allocates nothing once
// the buffer has grown; grown past a few pages by a long key, it is let go of as the scope ends,
// so that one huge key does not stay with the thread.
class KeyScratch {
public:
    explicit KeyScratch(std::string& buffer) : text(buffer) { text.clear(); }
    ~KeyScratch() {
        if (text.capacity() > kKeptBytes) std::string().swap(text);
    }
    KeyScratch(const KeyScratch&) = delete;
    KeyScratch& operator=(const KeyScratch&) = delete;

    std::string& text;

private:
    static constexpr std::size_t kKeptBytes = std::size_t{16} << 10;
};

}  // namespace velmor
