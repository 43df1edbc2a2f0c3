#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/unicode_space.hpp"
#include "base/utf8.hpp"

using namespace velmor::unicode_space;

TEST(UnicodeSpace, ExactlyTheWhiteSpaceCharacters) {
    const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                               0xA0,   0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029,
                               0x202F, 0x205F, 0x3000};
    // Neighbours, and characters often taken for white space that are not.
    const char32_t others[] = {0x08,   0x0E,   0x1F,   0x21,   0x84,   0x86,   0x9F,
                               0xA1,   0x180E, 0x1FFF, 0x200B, 0x2027, 0x202A, 0x2060,
                               0x2FFF, 0x3001, 0xFEFF, 0x10000};
    for (char32_t c : spaces) {
        std::string text;
        velmor::utf8::append_utf8(text, c);
        EXPECT_TRUE(is_space(c)) << std::hex << static_cast<std::uint32_t>(c);
        EXPECT_EQ(length_at("x" + text, 1), text.size()) << std::hex << static_cast<std::uint32_t>(c);
    }
    for (char32_t c : others) {
        std::string text;
        velmor::utf8::append_utf8(text, c);
        EXPECT_FALSE(is_space(c)) << std::hex << static_cast<std::uint32_t>(c);
        EXPECT_EQ(length_at(text, 0), 0u) << std::hex << static_cast<std::uint32_t>(c);
    }
}

TEST(UnicodeSpace, IllFormedBytesAreNeverSpace) {
    // Overlong forms of U+0020 and U+00A0, a truncated U+3000, a lone continuation byte.
    for (std::string_view text : {"\xC0\xA0", "\xE0\x82\xA0", "\xE3\x80", "\x80"}) {
        EXPECT_EQ(length_at(text, 0), 0u);
        EXPECT_EQ(trim(text), text);
        Items items(text);
        EXPECT_EQ(items.next(), text);
        EXPECT_EQ(items.next(), std::nullopt);
    }
}
