// Unicode White_Space in UTF-8 text: the one test behind list items, attribute trimming, the
// derivation-set words and the encoding sniffer. Bytes that are not well-formed UTF-8 are never
// white space, whatever value they would spell.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/utf8.hpp"

namespace velmor::unicode_space {

constexpr bool is_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// The byte length of the white-space character at `text[i]`, or 0 when another character (or
// a stray byte) stands there. `i` must be below `text.size()`. Every non-ASCII white-space
// character starts with the byte 0xC2, 0xE1, 0xE2 or 0xE3, none of which occurs inside a
// sequence, so a caller may step over other bytes one at a time.
inline std::size_t length_at(std::string_view text, std::size_t i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) return is_space(b) ? 1 : 0;
    if (b != 0xC2 && b != 0xE1 && b != 0xE2 && b != 0xE3) return 0;
    std::size_t end = i;
    const char32_t c = utf8::decode_utf8(text, end);
    return c != utf8::kInvalidUtf8 && is_space(c) ? end - i : 0;
}

// `text` without leading and trailing white space; empty when nothing else is left.
std::string_view trim(std::string_view text);

// The runs of `text` between runs of white space, in order, empty runs dropped. Borrows the
// text.
class Items {
public:
    explicit Items(std::string_view text) : rest_(text) {}
    std::optional<std::string_view> next();

private:
    std::string_view rest_;
};

}  // namespace velmor::unicode_space
