#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "base/utf8.hpp"

using namespace velmor::utf8;

TEST(Utf8, DecodeIsStrict) {
    const std::pair<std::string_view, std::uint32_t> cases[] = {
        {"A", 'A'}, {"\xc3\xa9", 0xE9}, {"\xe2\x82\xac", 0x20AC}, {"\xf0\x9f\x98\x80", 0x1F600},
        {"\xc0\x80", kInvalidUtf8}, {"\xe0\x80\x80", kInvalidUtf8}, {"\xed\xa0\x80", kInvalidUtf8},
        {"\xf4\x90\x80\x80", kInvalidUtf8}, {"\x80", kInvalidUtf8}, {"\xe2\x82", kInvalidUtf8},
    };
    for (auto [text, expected] : cases) {
        std::size_t pos = 0;
        EXPECT_EQ(decode_utf8(text, pos), expected) << text;
    }
}
