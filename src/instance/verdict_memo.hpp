// Short values a run has found valid, remembered by their type and text. A document repeats
// its codes, currencies, units, flags and dates over and over, and checking such a value again
// (its normal form, patterns and lexical rule) costs many times a look here. Only types whose
// verdict depends on the text alone are remembered, never a refusal (its report is made anew),
// and a fixed number of slots is overwritten on collision: a document of endless distinct
// values costs a hash and a miss per value. Per run, used by one thread.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <cstddef>
#include <memory>
#include <string_view>

#include "base/unaligned.hpp"

namespace velmor::instance {

class VerdictMemo {
public:
    // Whether a text is short enough to be remembered.
    static bool fits(std::string_view text) { return text.size() <= kLongest; }

    // Whether `text` was remembered as a valid value of the type numbered `type`.
    bool holds(std::uint32_t type, std::string_view text) const {
        if (text.size() > kLongest || !slots_) return false;
        const Slot& slot = (*slots_)[slot_of(type, text)];
        return slot.type == type && slot.size == text.size() &&
               unaligned::same_bytes(slot.text, text.data(), text.size());
    }

    // Remembers `text` as a valid value of `type`, whose verdicts depend on the text alone.
    void remember(std::uint32_t type, std::string_view text) {
        if (!fits(text)) return;
        if (!slots_) slots_ = std::make_unique<std::array<Slot, kSlots>>();
        Slot& slot = (*slots_)[slot_of(type, text)];
        slot.type = type;
        slot.size = static_cast<std::uint8_t>(text.size());
        if (!text.empty()) std::memcpy(slot.text, text.data(), text.size());
    }

private:
    static constexpr std::size_t kLongest = 35;
    static constexpr std::size_t kSlots = 1024;
    static constexpr std::uint8_t kEmpty = UINT8_MAX;
    static_assert(kLongest < kEmpty);
    struct Slot {
        std::uint32_t type = 0;
        std::uint8_t size = kEmpty;  // no text is this long: the slot is empty
        char text[kLongest];
    };
    // From the first and last bytes, the size and the type: enough to spread the values of a
    // document, and a collision costs a miss at most, never a wrong answer.
    static std::size_t slot_of(std::uint32_t type, std::string_view text) {
        const char* p = text.data();
        const std::size_t n = text.size();
        std::uint64_t h = (std::uint64_t{type} << 8 | n) * 0x27D4EB2F165667C5ULL;
        if (n >= 8) {
            h ^= unaligned::load64(p) * 0x9E3779B97F4A7C15ULL;
            h ^= unaligned::load64(p + n - 8) * 0xC2B2AE3D27D4EB4FULL;
        } else if (n >= 4) {
            h ^= ((std::uint64_t{unaligned::load32(p)} << 32) | unaligned::load32(p + n - 4)) * 0x9E3779B97F4A7C15ULL;
        } else if (n > 0) {
            h ^= (std::uint64_t{static_cast<unsigned char>(p[0])} |
                  std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
                  std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16) *
                 0x9E3779B97F4A7C15ULL;
        }
        h ^= h >> 29;
        return static_cast<std::size_t>((h * 0x94D049BB133111EBULL) >> 54) & (kSlots - 1);
    }
    std::unique_ptr<std::array<Slot, kSlots>> slots_;
};

}  // namespace velmor::instance
