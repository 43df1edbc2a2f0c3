// Words read from any byte of a text: the short-text tables of a validation run key and compare
// their texts a word at a time, and a text starts wherever the document put it.
#pragma once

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

}  // namespace velmor::unaligned
