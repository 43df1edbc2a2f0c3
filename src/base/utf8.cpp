#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace velmor::utf8 {

std::size_t ascii_prefix(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    std::size_t i = 0;
    // Thirty-two bytes at a time, then eight: documents are mostly ASCII, and whole documents
    // pass through here before they are read.
    for (; i + 32 <= n; i += 32) {
        std::uint64_t a, b, c, d;
        std::memcpy(&a, p + i, 8);
        std::memcpy(&b, p + i + 8, 8);
        std::memcpy(&c, p + i + 16, 8);
        std::memcpy(&d, p + i + 24, 8);
        if ((a | b | c | d) & 0x8080808080808080u) break;
    }
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080u) break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    return i;
}

Utf8Step utf8_step(std::string_view bytes) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = at(0);
    if (lead < 0x80) return {1, true};
    std::size_t needed;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        return {1, false};
    }
    for (std::size_t seen = 1; seen <= needed; ++seen) {
        if (seen >= bytes.size() || at(seen) < lower || at(seen) > upper) return {seen, false};
        lower = 0x80;
        upper = 0xBF;
    }
    return {needed + 1, true};
}

bool is_utf8(std::string_view bytes) {
    std::size_t i = ascii_prefix(bytes);
    while (i < bytes.size()) {
        auto step = utf8_step(bytes.substr(i));
        if (!step.valid) return false;
        i += step.length;
        if (step.length == 1) i += ascii_prefix(bytes.substr(i));
    }
    return true;
}

}  // namespace velmor::utf8
