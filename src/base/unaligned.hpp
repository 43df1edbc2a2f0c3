// Words read from any byte of a text: the short-text tables of a validation run key and compare
// their texts a word at a time, and a text starts wherever the document put it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmor::unaligned {

inline std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline std::uint32_t load32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Short texts compared inline, a word at a time: names and memoised values are a few bytes, and
// a call to memcmp costs more than comparing them.
inline bool same_bytes(const char* a, const char* b, std::size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        if (load64(a) != load64(b)) return false;
    }
    for (; n != 0; ++a, ++b, --n) {
        if (*a != *b) return false;
    }
    return true;
}

}  // namespace velmor::unaligned
