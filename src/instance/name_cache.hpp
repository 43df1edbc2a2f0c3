// The interned ids of the local names a document uses, remembered by their text. A document
// repeats a few hundred names millions of times, while the set's interner holds every text of
// its schemas: its table is too large to stay in cache, so each lookup there waits on memory.
// Here a short name is compared as three words held in the slot itself. A fixed number of
// slots, overwritten on collision, so a document of endless distinct names costs what the
// interner alone would. Per run, used by one thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/names.hpp"
#include "base/unaligned.hpp"

namespace velmor::instance {

class NameCache {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // The id of `text`, or kNone when the set never interned it. A plain integer rather than
    // an optional, which this hot path would pass through memory.
    std::uint32_t lookup(const names::Interner& interner, std::string_view text) {
        if (text.empty() || text.size() > kLongest) return from_interner(interner, text);
        const Key key = key_of(text);
        if (!slots_) slots_ = std::make_unique<std::array<Slot, kSlots>>();
        Slot& slot = (*slots_)[slot_of(key, text.size())];
        if (slot.size == text.size() && slot.key == key) return slot.id;
        slot.key = key;
        slot.size = static_cast<std::uint32_t>(text.size());
        slot.id = from_interner(interner, text);
        return slot.id;
    }

private:
    static constexpr std::size_t kLongest = 24;
    static constexpr std::size_t kSlots = 512;
    using Key = std::array<std::uint64_t, kLongest / 8>;
    struct Slot {
        Key key{};
        std::uint32_t size = 0;  // 0: empty, since empty texts never come here
        std::uint32_t id = kNone;
    };
    static std::uint32_t from_interner(const names::Interner& interner, std::string_view text) {
        const std::optional<std::uint32_t> id = interner.lookup(text);
        return id ? *id : kNone;
    }
    // Overlapping loads that together cover every byte: for a given length the key tells the
    // text apart from every other, and no load reaches past the text.
    static Key key_of(std::string_view text) {
        const char* p = text.data();
        const std::size_t n = text.size();
        Key key{};
        if (n >= 8) {
            key[0] = unaligned::load64(p);
            key[1] = unaligned::load64(p + n - 8);
            if (n > 16) key[2] = unaligned::load64(p + 8);
        } else if (n >= 4) {
            key[0] = (std::uint64_t{unaligned::load32(p)} << 32) | unaligned::load32(p + n - 4);
        } else {
            key[0] = std::uint64_t{static_cast<unsigned char>(p[0])} |
                     std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
                     std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
        }
        return key;
    }
    static std::size_t slot_of(const Key& key, std::size_t size) {
        std::uint64_t h = key[0] * 0x9E3779B97F4A7C15ULL;
        h ^= key[1] * 0xC2B2AE3D27D4EB4FULL;
        h ^= key[2] * 0x165667B19E3779F9ULL;
        h ^= size * 0x27D4EB2F165667C5ULL;
        h ^= h >> 29;
        return static_cast<std::size_t>(h * 0x94D049BB133111EBULL >> 55) & (kSlots - 1);
    }
    std::unique_ptr<std::array<Slot, kSlots>> slots_;
};

}  // namespace velmor::instance
