#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "encoding/encoding.hpp"

using namespace std::string_literals;
using velmor::diagnostics::Diagnostic;
using velmor::encoding::Decoded;
using velmor::encoding::DecodedText;
using velmor::encoding::Detection;
using velmor::encoding::Encoding;
namespace encoding = velmor::encoding;

namespace {

constexpr const char* kNoDeclarationHelp = "no encoding was declared, so UTF-8 was assumed";
constexpr const char* kDeclarationHelp = "the XML declaration may name the wrong encoding";
constexpr const char* kMarkHelp = "the byte-order mark disagrees with the document's contents";

// A result as one string, so that tables of cases compare one value: the rendered diagnostic,
// or the encoding, the detection and the text.
std::string summary(const Decoded& result) {
    if (const auto* d = std::get_if<Diagnostic>(&result)) return d->render();
    const auto& t = std::get<DecodedText>(result);
    static const char* kDetections[] = {"mark", "declaration", "default"};
    return std::string(t.encoding) + " " + kDetections[static_cast<int>(t.detection)] + " " + std::string(t.text);
}

std::string invalid(const char* encoding, const char* help) {
    return "error[XSD1007]: bytes are not valid "s + encoding + "\n  --> doc.xsd\n  help: " + help;
}

std::string unknown(const char* label) {
    return "error[XSD1006]: unknown encoding `"s + label +
           "`\n  --> doc.xsd\n  help: use an encoding label from the WHATWG Encoding Standard, such as UTF-8";
}

std::string decl(const char* label_part) { return "<?xml version=\"1.0\" "s + label_part + "?><a/>"; }

TEST(DecodeDocument, ByteOrderMarks) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF<a/>", "UTF-8 mark <a/>"},
        {"\xEF\xBB\xBF", "UTF-8 mark "},
        {"\xEF\xBB", invalid("UTF-8", kNoDeclarationHelp)},
        {"\xFE\xFF\x00<\x00\xE9"s, "UTF-16BE mark <\xC3\xA9"},
        {"\xFF\xFE<\x00\xE9\x00"s, "UTF-16LE mark <\xC3\xA9"},
        {"\xFF\xFE", "UTF-16LE mark "},
        {"\xFF\xFE\x00"s, invalid("UTF-16LE", kMarkHelp)},
        {"\xFF\xFE\x00\x00<\x00"s, invalid("UTF-8", kNoDeclarationHelp)},
        {"\xEF\xBB\xBF<a>\xFF</a>", invalid("UTF-8", kMarkHelp)},
        // The mark wins over the declaration.
        {"\xEF\xBB\xBF" + decl("encoding='latin1'") + "\xC3\xA9", "UTF-8 mark " + decl("encoding='latin1'") + "\xC3\xA9"},
        {"\xFE\xFF\x00<\x00?\x00x\x00m\x00l\x00 \x00?\x00>"s, "UTF-16BE mark <?xml ?>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(summary(encoding::decode_document(c.bytes, "doc.xsd")), c.expected) << c.bytes;
    }
}

TEST(DecodeDocument, Declarations) {
    const std::string padding(1024, ' ');
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"", "UTF-8 default "},
        {"plain text", "UTF-8 default plain text"},
        // UTF-16 without a mark hides its declaration: ASCII decodes as UTF-8 with zero bytes.
        {"<\0?\0x\0m\0l\0 \0e\0n\0c\0o\0d\0i\0n\0g\0=\0'\0l\0a\0t\0i\0n\0001\0'\0?\0>\0"s,
         "UTF-8 default <\0?\0x\0m\0l\0 \0e\0n\0c\0o\0d\0i\0n\0g\0=\0'\0l\0a\0t\0i\0n\0001\0'\0?\0>\0"s},
        {"<\0a\0>\0\xE9\0"s, invalid("UTF-8", kNoDeclarationHelp)},
        {decl("encoding=\"ISO-8859-1\"") + "\xE9", "windows-1252 declaration " + decl("encoding=\"ISO-8859-1\"") + "\xC3\xA9"},
        {"<?xml encoding='latin1'?>\xE9", "windows-1252 declaration <?xml encoding='latin1'?>\xC3\xA9"},
        {"<?xml encoding = \t'latin1'?>\x80", "windows-1252 declaration <?xml encoding = \t'latin1'?>\xE2\x82\xAC"},
        {" \n\t<?xml encoding=\" LATIN1\n\"?>\xE9", "windows-1252 declaration  \n\t<?xml encoding=\" LATIN1\n\"?>\xC3\xA9"},
        // Unicode white space (here U+00A0) may stand before the declaration and around '='.
        {"\xC2\xA0<?xml encoding\xE3\x80\x80='latin1'?>", "windows-1252 declaration \xC3\x82\xC2\xA0<?xml encoding\xC3\xA3\xE2\x82\xAC\xE2\x82\xAC='latin1'?>"},
        {"<?xml encoding='utf8'?>\xC3", invalid("UTF-8", kDeclarationHelp)},
        {"<?xml encoding='utf-8'?>\xC3\xA9", "UTF-8 declaration <?xml encoding='utf-8'?>\xC3\xA9"},
        {"<?xml encoding='ebcdic'?>", unknown("ebcdic")},
        {"<?xml encoding=' '?>", unknown(" ")},
        // The search views the bytes as UTF-8 with replacement; the message quotes that view.
        {"<?xml encoding='l\xFFx'?>", unknown("l\xEF\xBF\xBDx")},
        {"<?xml encoding='iso-2022-kr'?>", invalid("replacement", kDeclarationHelp)},
        // UTF-16 names UTF-16LE; ASCII declaration bytes pair up into other characters.
        {"<?xml encoding='UTF-16'?> ", "UTF-16LE declaration \xE3\xBC\xBC\xE6\xB5\xB8\xE2\x81\xAC\xE6\xB9\xA5\xE6\xBD\xA3\xE6\xA5\xA4\xE6\x9D\xAE\xE2\x9C\xBD\xE5\x91\x95\xE2\xB5\x86\xE3\x98\xB1\xE3\xBC\xA7\xE2\x80\xBE"},
        {"<?xml encoding='UTF-16'?>", invalid("UTF-16LE", kDeclarationHelp)},
        // Not a declaration, or no label: UTF-8.
        {"<?xml encoding='latin1'\xE9", invalid("UTF-8", kNoDeclarationHelp)},
        {"<?xml encoding='latin1?>\xE9", invalid("UTF-8", kNoDeclarationHelp)},
        {"<?xml encoding=\"latin1'?>\xE9", invalid("UTF-8", kNoDeclarationHelp)},
        {"<?xml encoding latin1?>\xE9", invalid("UTF-8", kNoDeclarationHelp)},
        {"<?xml encoding=latin1?>\xE9", invalid("UTF-8", kNoDeclarationHelp)},
        {"<a/><?xml encoding='latin1'?>\xE9", invalid("UTF-8", kNoDeclarationHelp)},
        {"<?xml version='1.0'?><?xml encoding='latin1'?>\xE9", invalid("UTF-8", kNoDeclarationHelp)},
        {"<?xml encoding='latin1'" + padding + "?>\xE9", invalid("UTF-8", kNoDeclarationHelp)},
        // "?>" must end within the first 1024 bytes.
        {"<?xml encoding='latin1'" + padding.substr(0, 1024 - 25) + "?>\xE9",
         "windows-1252 declaration <?xml encoding='latin1'" + padding.substr(0, 1024 - 25) + "?>\xC3\xA9"},
        {"<?xml encoding='latin1'" + padding.substr(0, 1024 - 24) + "?>\xE9", invalid("UTF-8", kNoDeclarationHelp)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(summary(encoding::decode_document(c.bytes, "doc.xsd")), c.expected) << c.bytes;
    }
}

TEST(DecodeDocument, TextNeedsNoCopyWhenTheBytesAreAlreadyUtf8) {
    const std::string bom = "\xEF\xBB\xBF<a>\xC3\xA9</a>";
    const std::string latin = "<?xml encoding='latin1'?><a/>";
    const std::string changed = "<?xml encoding='latin1'?><a>\xE9</a>";
    for (const std::string* bytes : {&bom, &latin}) {
        Decoded result = encoding::decode_document(*bytes, "doc.xsd");
        const auto& text = std::get<DecodedText>(result);
        EXPECT_EQ(text.storage, nullptr);
        EXPECT_EQ(text.text.data() + text.text.size(), bytes->data() + bytes->size());
    }
    Decoded result = encoding::decode_document(changed, "doc.xsd");
    DecodedText moved = std::move(std::get<DecodedText>(result));
    ASSERT_NE(moved.storage, nullptr);
    EXPECT_EQ(moved.text.data(), moved.storage->data());
    EXPECT_EQ(moved.text, "<?xml encoding='latin1'?><a>\xC3\xA9</a>");
}

TEST(LossyUtf8, ReplacesEachMaximalIllFormedSubpart) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\xC3\xA9", "a\xC3\xA9"},
        {"\xE2\x82" "A", "\xEF\xBF\xBD" "A"},
        {"\xF0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x8F\xBF", "\xEF\xBF\xBD"},
        {"\xFF\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(encoding::lossy_utf8(bytes), expected) << ::testing::PrintToString(bytes);
        EXPECT_EQ(encoding::is_utf8(bytes), bytes == expected);
    }
}

TEST(Labels, LookupTrimsAsciiWhiteSpaceAndIgnoresAsciiCase) {
    struct Case {
        const char* label;
        std::optional<Encoding> expected;
    };
    const Case cases[] = {
        {"utf-8", Encoding::Utf8}, {"UTF8", Encoding::Utf8}, {"\t\n\f\r unicode-1-1-utf-8 ", Encoding::Utf8},
        {"latin1", Encoding::Windows1252}, {"ISO-8859-1", Encoding::Windows1252}, {"ascii", Encoding::Windows1252},
        {"utf-16", Encoding::Utf16Le}, {"UTF-16BE", Encoding::Utf16Be}, {"x-sjis", Encoding::ShiftJis},
        {"gb2312", Encoding::Gbk}, {"GB18030", Encoding::Gb18030}, {"csiso58gb231280", Encoding::Gbk},
        {"iso-8859-8-i", Encoding::Iso8859_8I}, {"hz-gb-2312", Encoding::Replacement},
        {"x-user-defined", Encoding::XUserDefined}, {"koi8-ru", Encoding::Koi8U},
        {"", std::nullopt}, {" ", std::nullopt}, {"utf 8", std::nullopt}, {"\xC2\xA0utf-8", std::nullopt},
        {"utf-8\v", std::nullopt}, {"utf-32", std::nullopt}, {"ebcdic", std::nullopt},
        {"iso-8859-1iso-8859-1iso-8859-1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(encoding::from_label(c.label), c.expected) << c.label;
    for (std::size_t i = 0; i < encoding::kEncodingCount; ++i) {
        auto e = static_cast<Encoding>(i);
        EXPECT_EQ(encoding::from_label(encoding::name(e)), e) << encoding::name(e);
    }
    EXPECT_EQ(encoding::name(Encoding::Windows1252), "windows-1252");
    EXPECT_EQ(encoding::name(Encoding::ShiftJis), "Shift_JIS");
    EXPECT_EQ(encoding::name(Encoding::XUserDefined), "x-user-defined");
}

// Decoded text in UTF-8, or nullopt for malformed input.
std::optional<std::string> decoded(Encoding e, std::string_view bytes) {
    std::string out;
    if (!encoding::decode(e, bytes, out)) return std::nullopt;
    return out;
}

struct DecodeCase {
    Encoding encoding;
    std::string bytes;
    std::optional<std::string> expected;
};

void check(const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(decoded(c.encoding, c.bytes), c.expected)
            << encoding::name(c.encoding) << " " << ::testing::PrintToString(c.bytes);
    }
}

const std::nullopt_t kError = std::nullopt;

TEST(Decoders, Unicode) {
    check({
        {Encoding::Utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {Encoding::Utf8, "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {Encoding::Utf8, "\xC0\x80", kError},          // overlong
        {Encoding::Utf8, "\xE0\x9F\xBF", kError},      // overlong
        {Encoding::Utf8, "\xED\xA0\x80", kError},      // surrogate
        {Encoding::Utf8, "\xF4\x90\x80\x80", kError},  // past U+10FFFF
        {Encoding::Utf8, "\xF5\x80\x80\x80", kError},
        {Encoding::Utf8, "abcdefgh\xE2\x82", kError},  // truncated after an ASCII run
        {Encoding::Utf8, "\x80", kError},
        {Encoding::Utf8, "\xFF", kError},
        {Encoding::Utf16Le, "A\x00\x00\x00\x3D\xD8\x00\xDE"s, "A\0\xF0\x9F\x98\x80"s},
        {Encoding::Utf16Be, "\x00" "A\xD8\x3D\xDE\x00"s, "A\xF0\x9F\x98\x80"},
        {Encoding::Utf16Be, "\xFF\xFE", "\xEF\xBF\xBE"},
        {Encoding::Utf16Le, "A", kError},
        {Encoding::Utf16Le, "\x00\xDC"s, kError},             // trailing surrogate alone
        {Encoding::Utf16Le, "\x3D\xD8" "A\x00"s, kError},     // leading surrogate alone
        {Encoding::Utf16Le, "\x3D\xD8", kError},             // leading surrogate at the end
        {Encoding::Utf16Be, "\xD8\x3D\xD8\x3D\xDE\x00"s, kError},
    });
}

TEST(Decoders, SingleByte) {
    check({
        // windows-1252 maps every byte; 0x81 is U+0081 where other converters refuse it.
        {Encoding::Windows1252, "\x80\x81\x9F\xE9\xFF", "\xE2\x82\xAC\xC2\x81\xC5\xB8\xC3\xA9\xC3\xBF"},
        {Encoding::Koi8U, "\xAE\xA4", "\xD1\x9E\xD1\x94"},  // KOI8-RU's U+045E at 0xAE
        {Encoding::Koi8R, "\xAE", "\xE2\x95\x9D"},
        {Encoding::Iso8859_3, "\xA5", kError},
        {Encoding::Windows874, "\xDB", kError},
        {Encoding::Iso8859_8I, "\xE0", "\xD7\x90"},
        {Encoding::Iso8859_8, "\xE0", "\xD7\x90"},
        {Encoding::Ibm866, "\x80\xFF", "\xD0\x90\xC2\xA0"},
        {Encoding::Macintosh, "\xF0", "\xEF\xA3\xBF"},
        {Encoding::XUserDefined, "a\x80\xFF", "a\xEF\x9E\x80\xEF\x9F\xBF"},
        {Encoding::Replacement, "", ""},
        {Encoding::Replacement, "a", kError},
    });
}

TEST(Decoders, Chinese) {
    check({
        {Encoding::Gb18030, "a\x80\x81\x40\xA3\xA0", "a\xE2\x82\xAC\xE4\xB8\x82\xE3\x80\x80"},
        {Encoding::Gbk, "\x80\xB0\xA1", "\xE2\x82\xAC\xE5\x95\x8A"},
        {Encoding::Gb18030, "\x81\x30\x81\x30", "\xC2\x80"},
        {Encoding::Gb18030, "\x81\x35\xF4\x37", "\xEE\x9F\x87"},  // pointer 7457
        {Encoding::Gb18030, "\x84\x31\xA4\x39", "\xEF\xBF\xBF"},  // pointer 39419
        {Encoding::Gb18030, "\x84\x31\xA5\x30", kError},          // pointer 39420
        {Encoding::Gb18030, "\x90\x30\x81\x30", "\xF0\x90\x80\x80"},
        {Encoding::Gb18030, "\xE3\x32\x9A\x35", "\xF4\x8F\xBF\xBF"},
        {Encoding::Gb18030, "\xE3\x32\x9A\x36", kError},
        {Encoding::Gb18030, "\xFE\x39\xFE\x39", kError},
        {Encoding::Gb18030, "\x81", kError},
        {Encoding::Gb18030, "\x81\x30", kError},
        {Encoding::Gb18030, "\x81\x30\x81", kError},
        {Encoding::Gb18030, "\x81\x30\x7F\x30", kError},
        {Encoding::Gb18030, "\x81\x7F", kError},
        {Encoding::Gb18030, "\xFF", kError},
        {Encoding::Big5, "a\xA4\x40\xA4\xA1", "a\xE4\xB8\x80\xE4\xB8\x91"},
        {Encoding::Big5, "\x88\x62\x88\x64", "\xC3\x8A\xCC\x84\xC3\x8A\xCC\x8C"},
        {Encoding::Big5, "\x88\xA3\x88\xA5", "\xC3\xAA\xCC\x84\xC3\xAA\xCC\x8C"},
        {Encoding::Big5, "\x87\x40\x87\x45", "\xE4\x8F\xB0\xF0\xA7\x89\xA7"},  // HKSCS
        {Encoding::Big5, "\x80", kError},
        {Encoding::Big5, "\xA4\x3F", kError},
        {Encoding::Big5, "\xA4\x7F", kError},
        {Encoding::Big5, "\x81\x40", kError},
        {Encoding::Big5, "\xA4", kError},
    });
}

TEST(Decoders, Japanese) {
    check({
        {Encoding::EucJp, "a\xA4\xA2\x8E\xB1", "a\xE3\x81\x82\xEF\xBD\xB1"},
        {Encoding::EucJp, "\x8F\xB0\xA1", "\xE4\xB8\x82"},
        {Encoding::EucJp, "\x8E\xE0", kError},
        {Encoding::EucJp, "\x8F\xA1", kError},
        {Encoding::EucJp, "\x8F\x41\x41", kError},
        {Encoding::EucJp, "\xA4", kError},
        {Encoding::EucJp, "\xA4\x41", kError},
        {Encoding::EucJp, "\x80", kError},
        {Encoding::Iso2022Jp, "a\x1B$B0!\x1B(Bb", "a\xE4\xBA\x9C" "b"},
        {Encoding::Iso2022Jp, "\x1B$@0!", "\xE4\xBA\x9C"},
        {Encoding::Iso2022Jp, "\x1B(J\\~a", "\xC2\xA5\xE2\x80\xBE" "a"},
        {Encoding::Iso2022Jp, "\x1B(I1", "\xEF\xBD\xB1"},
        {Encoding::Iso2022Jp, "\x1B(B", ""},
        {Encoding::Iso2022Jp, "\x1B(B\x1B(Ba", kError},  // two escapes in a row
        {Encoding::Iso2022Jp, "a\x1B(Ba\x1B(Jb", "aab"},
        {Encoding::Iso2022Jp, "\x1B$B0!\n", kError},    // no line break in double-byte mode
        {Encoding::Iso2022Jp, "\x1B$B0", kError},
        {Encoding::Iso2022Jp, "\x1B(I\n", kError},
        {Encoding::Iso2022Jp, "\x0E", kError},
        {Encoding::Iso2022Jp, "\x80", kError},
        {Encoding::Iso2022Jp, "\x1B", kError},
        {Encoding::Iso2022Jp, "\x1B(", kError},
        {Encoding::Iso2022Jp, "\x1B$A", kError},
        {Encoding::ShiftJis, "a\x82\xA0\x80\xA1\xDF", "a\xE3\x81\x82\xC2\x80\xEF\xBD\xA1\xEF\xBE\x9F"},
        {Encoding::ShiftJis, "\xF0\x40\xF9\xFC", "\xEE\x80\x80\xEE\x9D\x97"},  // user-defined area
        {Encoding::ShiftJis, "\xFA\x40", "\xE2\x85\xB0"},
        {Encoding::ShiftJis, "\x82\x7F", kError},
        {Encoding::ShiftJis, "\x82\xFD", kError},
        {Encoding::ShiftJis, "\xA0", kError},
        {Encoding::ShiftJis, "\xFD", kError},
        {Encoding::ShiftJis, "\x82", kError},
        {Encoding::ShiftJis, "\xEF\x40", kError},  // unmapped pointer
    });
}

TEST(Decoders, Korean) {
    check({
        {Encoding::EucKr, "a\xB0\xA1\x81\x41", "a\xEA\xB0\x80\xEA\xB0\x82"},
        {Encoding::EucKr, "\xC9\xA1", kError},
        {Encoding::EucKr, "\xB0\x40", kError},
        {Encoding::EucKr, "\x80", kError},
        {Encoding::EucKr, "\xFF", kError},
        {Encoding::EucKr, "\xB0", kError},
    });
}

}  // namespace
