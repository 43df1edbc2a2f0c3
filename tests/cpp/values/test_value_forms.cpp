#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/value_forms.hpp"

using namespace velmor::values;
using velmor::datatypes::Builtin;

namespace {

std::vector<std::string> items_of(std::string_view text) {
    std::vector<std::string> out;
    ListItems items(text);
    while (auto item = items.next()) out.emplace_back(*item);
    return out;
}

std::string hex_of(const Bytes& bytes) {
    std::string out;
    write_hex(bytes, out);
    return out;
}

}  // namespace

TEST(NameTests, XmlNames) {
    const std::pair<const char*, bool> cases[] = {
        {":a", true}, {"_x", true}, {"a-b.c", true}, {"\xC3\xA9", true},  // é
        {"a\xC2\xB7", true},                // middle dot is a NameChar
        {"\xC2\xB7" "a", false},            // but no NameStartChar
        {"\xF0\x90\x80\x80", true},         // U+10000 starts a name
        {"\xF3\xAF\xBF\xBF", true},         // U+EFFFF
        {"\xF3\xB0\x80\x80", false},        // U+F0000
        {"\xE2\x80\xBF", false},            // U+203F undertie: NameChar only
        {"a\xE2\x80\xBF", true},
        {"a\xCC\x80", true},                // combining grave accent after a letter
        {"\xCC\x80", false},
        {"\xC3\x97", false},                // U+00D7 multiplication sign
        {"\xEF\xBF\xBE", false},            // U+FFFE
        {"", false}, {"-a", false}, {"1a", false}, {"a b", false}, {"a\tb", false},
        {"\xC3", false},                    // truncated sequence
        {"\xC0\xBA", false},                // overlong ":"
        {"\xED\xA0\x80", false},            // surrogate
        {"a\xFF", false},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(is_xml_name(text), expected) << text;
}

TEST(NameTests, NcNamesAndNmTokens) {
    EXPECT_TRUE(is_ncname("a"));
    EXPECT_TRUE(is_ncname("\xE4\xB8\xAD\xE6\x96\x87"));  // two CJK ideographs
    EXPECT_FALSE(is_ncname("a:b"));
    EXPECT_FALSE(is_ncname(":"));
    EXPECT_FALSE(is_ncname(""));
    EXPECT_TRUE(is_nmtoken("1a"));
    EXPECT_TRUE(is_nmtoken("-"));
    EXPECT_TRUE(is_nmtoken("\xC2\xB7:"));
    EXPECT_FALSE(is_nmtoken(""));
    EXPECT_FALSE(is_nmtoken("b!"));
}

TEST(NameTests, LanguageTags) {
    for (const char* ok : {"en", "en-GB", "x-klingon", "de-1996", "ABCDEFGH-12345678", "i"}) {
        EXPECT_TRUE(is_language(ok)) << ok;
    }
    for (const char* bad : {"", "en-", "-en", "en--GB", "123", "toolonglang", "en-toolongtag",
                            "1-en", "en_GB", "-", "\xC3\xA9n"}) {
        EXPECT_FALSE(is_language(bad)) << bad;
    }
}

TEST(NameTests, SplitQName) {
    auto both = split_qname("p:x");
    ASSERT_TRUE(both.ok());
    EXPECT_EQ(both.value().prefix, "p");
    EXPECT_EQ(both.value().local, "x");
    auto bare = split_qname("x");
    ASSERT_TRUE(bare.ok());
    EXPECT_FALSE(bare.value().prefix.has_value());
    EXPECT_EQ(bare.value().local, "x");

    const std::pair<const char*, const char*> refusals[] = {
        {"p:x:y", "a QName has at most one colon"},
        {"p:", "both parts of a QName must be NCNames"},
        {":x", "both parts of a QName must be NCNames"},
        {"1a", "both parts of a QName must be NCNames"},
        {"", "both parts of a QName must be NCNames"},
    };
    for (auto [text, message] : refusals) {
        auto r = split_qname(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error(), (ValueError{text, message, Builtin::QName})) << text;
    }
    EXPECT_EQ(split_qname("a:b:c").error().text(),
              "`a:b:c` is not a valid xs:QName: a QName has at most one colon");
}

TEST(ValueErrorText, NamesTheBuiltinWithItsPrefix) {
    EXPECT_EQ(err(Builtin::Byte, "300", "outside the range of xs:byte (-128..=127)").text(),
              "`300` is not a valid xs:byte: outside the range of xs:byte (-128..=127)");
}

TEST(ResultAccess, ReadingTheAbsentSideIsAnInternalError) {
    Result<int> r = err(Builtin::Int, "x", "m");
    EXPECT_THROW(r.value(), velmor::InternalError);
    Result<int> v = 3;
    EXPECT_THROW(v.error(), velmor::InternalError);
}

TEST(Hex, DecodeAndWrite) {
    EXPECT_EQ(hex_decode("0fA0"), (Bytes{0x0F, 0xA0}));
    EXPECT_EQ(hex_decode(""), Bytes{});
    for (const char* bad : {"ABC", "GG", "0 ", " 0f", "0x"}) EXPECT_FALSE(hex_decode(bad)) << bad;
    EXPECT_EQ(hex_of(Bytes{0x0F, 0xA0}), "0FA0");
    EXPECT_EQ(hex_of(Bytes{}), "");
}

TEST(Base64, LenientDecoding) {
    const std::pair<const char*, std::optional<Bytes>> cases[] = {
        {"QQ==", Bytes{'A'}},
        {"QUI=", Bytes{'A', 'B'}},
        {"QUJD", Bytes{'A', 'B', 'C'}},
        // The bits past the last whole byte are zero, and padding ends the text.
        {"QR==", std::nullopt},
        {"AB==", std::nullopt},
        {"AR==", std::nullopt},
        {"AAB=", std::nullopt},
        {"AAE=", Bytes{0, 1}},
        {"AA==", Bytes{0}},
        {"QQ==QQ==", std::nullopt},
        {"Q Q = =", Bytes{'A'}},
        {"\tQU\r\nJD\f", Bytes{'A', 'B', 'C'}},
        {"", Bytes{}},
        {"   ", Bytes{}},
        {"+/+/", Bytes{0xFB, 0xFF, 0xBF}},
        {"QQ=", std::nullopt},
        {"Q===", std::nullopt},
        {"QQ=A", std::nullopt},
        {"=QQQ", std::nullopt},
        {"QQ-_", std::nullopt},  // the URL-safe alphabet is not Base64 here
        {"QQ\v=", std::nullopt},  // vertical tab is not skipped
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(base64_decode(text), expected) << text;
}

TEST(Base64, CanonicalWriting) {
    const std::pair<Bytes, const char*> cases[] = {
        {{}, ""}, {{'A'}, "QQ=="}, {{'A', 'B'}, "QUI="}, {{'A', 'B', 'C'}, "QUJD"},
        {{0xFB, 0xFF, 0xBF, 0x00}, "+/+/AA=="},
    };
    for (const auto& [bytes, expected] : cases) {
        std::string out;
        write_base64(bytes, out);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(base64_decode(out), bytes);
    }
}

TEST(ListItemsSplit, RunsOfXmlWhiteSpace) {
    using V = std::vector<std::string>;
    EXPECT_EQ(items_of("a b  c"), (V{"a", "b", "c"}));
    EXPECT_EQ(items_of(""), V{});
    EXPECT_EQ(items_of("  \t\r\n "), V{});
    EXPECT_EQ(items_of(" x\ty\r\nz "), (V{"x", "y", "z"}));
    // NO-BREAK SPACE, EM SPACE, IDEOGRAPHIC SPACE, NEXT LINE and LINE SEPARATOR are characters
    // of an item, not separators.
    EXPECT_EQ(items_of("a\xC2\xA0" "b\xE2\x80\x83" "c\xE3\x80\x80" "d\xC2\x85" "e\xE2\x80\xA8" "f g"),
              (V{"a\xC2\xA0" "b\xE2\x80\x83" "c\xE3\x80\x80" "d\xC2\x85" "e\xE2\x80\xA8" "f", "g"}));
    // Stray bytes stay inside items.
    EXPECT_EQ(items_of("\xC2 \xE2\x80"), (V{"\xC2", "\xE2\x80"}));
}

namespace {

std::string int_text(__int128 v) {
    std::string out;
    write_integer(v, out);
    return out;
}

}  // namespace

TEST(Integers, ReadsWithinEachRange) {
    struct Case {
        Builtin builtin;
        const char* text;
        std::string value;  // canonical text, or the refusal message
        bool ok;
    };
    // Past 128 bits an unbounded integer type meets the limit of this implementation.
    const std::string beyond =
        "outside the range velmor supports (-170141183460469231731687303715884105727..="
        "170141183460469231731687303715884105727), which is a limit of velmor and not of the document: ";
    const Case cases[] = {
        {Builtin::Byte, "127", "127", true},
        {Builtin::Byte, "+0127", "127", true},
        {Builtin::Byte, "-128", "-128", true},
        {Builtin::Byte, "128", "outside the range of xs:byte (-128..=127)", false},
        {Builtin::Byte, "1.0", "expected an integer", false},
        {Builtin::Integer, "007", "7", true},
        {Builtin::Integer, "-0", "0", true},
        {Builtin::Integer, "", "expected an integer", false},
        {Builtin::Integer, "+", "expected an integer", false},
        {Builtin::Integer, "-", "expected an integer", false},
        {Builtin::Integer, "+-1", "expected an integer", false},
        {Builtin::Integer, "1 2", "expected an integer", false},
        {Builtin::Integer, "1e3", "expected an integer", false},
        {Builtin::Integer, "999999999999999999999999999999999999999", beyond + "xs:integer is unbounded", false},
        {Builtin::Integer, "170141183460469231731687303715884105727",
         "170141183460469231731687303715884105727", true},
        {Builtin::Integer, "-170141183460469231731687303715884105727",
         "-170141183460469231731687303715884105727", true},
        {Builtin::Integer, "170141183460469231731687303715884105728", beyond + "xs:integer is unbounded", false},
        {Builtin::Integer, "-170141183460469231731687303715884105728", beyond + "xs:integer is unbounded", false},
        {Builtin::PositiveInteger, "170141183460469231731687303715884105728",
         beyond + "xs:positiveInteger is unbounded", false},
        // A type bounded on that side refuses by its own range, however long the number.
        {Builtin::NonNegativeInteger, "-170141183460469231731687303715884105728",
         "outside the range of xs:nonNegativeInteger "
         "(0..=170141183460469231731687303715884105727)",
         false},
        {Builtin::Int, "99999999999999999999999999999999999999999999",
         "outside the range of xs:int (-2147483648..=2147483647)", false},
        {Builtin::Integer, "0000000000000000000000000000000000000000000000000042", "42", true},
        {Builtin::UnsignedLong, "18446744073709551615", "18446744073709551615", true},
        {Builtin::UnsignedLong, "18446744073709551616",
         "outside the range of xs:unsignedLong (0..=18446744073709551615)", false},
        {Builtin::UnsignedLong, "-1",
         "outside the range of xs:unsignedLong (0..=18446744073709551615)", false},
        {Builtin::PositiveInteger, "0",
         "outside the range of xs:positiveInteger (1..=170141183460469231731687303715884105727)",
         false},
        {Builtin::PositiveInteger, "-0",
         "outside the range of xs:positiveInteger (1..=170141183460469231731687303715884105727)",
         false},
        {Builtin::NegativeInteger, "0",
         "outside the range of xs:negativeInteger "
         "(-170141183460469231731687303715884105728..=-1)",
         false},
        {Builtin::NonPositiveInteger, "1",
         "outside the range of xs:nonPositiveInteger "
         "(-170141183460469231731687303715884105728..=0)",
         false},
        {Builtin::NonNegativeInteger, "-1",
         "outside the range of xs:nonNegativeInteger "
         "(0..=170141183460469231731687303715884105727)",
         false},
        {Builtin::Long, "-9223372036854775809",
         "outside the range of xs:long (-9223372036854775808..=9223372036854775807)", false},
        {Builtin::Int, "2147483648", "outside the range of xs:int (-2147483648..=2147483647)",
         false},
        {Builtin::Short, "-32769", "outside the range of xs:short (-32768..=32767)", false},
        {Builtin::UnsignedInt, "4294967296", "outside the range of xs:unsignedInt (0..=4294967295)",
         false},
        {Builtin::UnsignedShort, "65536", "outside the range of xs:unsignedShort (0..=65535)",
         false},
        {Builtin::UnsignedByte, "256", "outside the range of xs:unsignedByte (0..=255)", false},
    };
    for (const Case& c : cases) {
        auto r = read_integer(c.builtin, c.text, c.text);
        ASSERT_EQ(r.ok(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(int_text(r.value()), c.value) << c.text;
        } else {
            EXPECT_EQ(r.error(), (ValueError{c.text, c.value, c.builtin})) << c.text;
        }
    }
    EXPECT_FALSE(integer_range(Builtin::Decimal).has_value());
    EXPECT_THROW(read_integer(Builtin::Decimal, "1", "1"), velmor::InternalError);
}
