// UTF-8 steps for every module that reads or writes text by code point: the pattern engine,
// the value forms, the encoding decoders and the loader. Decoding is strict: overlong forms,
// surrogates and values above U+10FFFF are invalid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmor::utf8 {

inline constexpr std::uint32_t kInvalidUtf8 = UINT32_MAX;

// The code point at `pos`, advancing `pos` past it; kInvalidUtf8 (and one byte consumed) for
// an invalid sequence. `pos` must be below `text.size()`.
inline std::uint32_t decode_utf8(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len;
    std::uint32_t cp, min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kInvalidUtf8;
    }
    if (text.size() - pos < len) {
        ++pos;
        return kInvalidUtf8;
    }
    for (std::size_t i = 1; i < len; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kInvalidUtf8;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kInvalidUtf8;
    }
    pos += len;
    return cp;
}

// The bytes `cp` takes in UTF-8.
inline std::size_t utf8_length(std::uint32_t cp) {
    if (cp < 0x80) return 1;
    if (cp < 0x800) return 2;
    return cp < 0x10000 ? 3 : 4;
}

// Writes `cp` at `out`, which has room for utf8_length(cp) bytes; returns the byte after it.
inline char* write_utf8(char* out, std::uint32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

inline void append_utf8(std::string& out, std::uint32_t cp) {
    char buf[4];
    out.append(buf, static_cast<std::size_t>(write_utf8(buf, cp) - buf));
}

// The length of the ASCII run that starts `bytes`.
std::size_t ascii_prefix(std::string_view bytes);

// One step of UTF-8 decoding at the start of `bytes` (not empty): a valid sequence of `length`
// bytes, or an ill-formed one whose maximal subpart is `length` bytes long.
struct Utf8Step {
    std::size_t length;
    bool valid;
};
Utf8Step utf8_step(std::string_view bytes);

// Well-formed UTF-8 throughout.
bool is_utf8(std::string_view bytes);

}  // namespace velmor::utf8
