/*
 * Checks the document decoder, the label table and each decoder against fixed byte strings.
 * decode_document chooses an encoding from a byte-order mark, an XML declaration or the UTF-8
 * default, and returns either DecodedText or a Diagnostic. summary flattens both into one string,
 * so each table row compares one value against text built by invalid, unknown, unsupported and
 * against_mark, which reproduce the rendered diagnostics for a document named doc.xsd. The later
 * tests call from_label, name, decode, lossy_utf8 and is_utf8 directly.
 */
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

// The help texts differ by what chose the decoder: no declaration, a declaration, or a mark.
constexpr const char* kNoDeclarationHelp = "no encoding was declared, so UTF-8 was assumed";
constexpr const char* kDeclarationHelp = "the XML declaration may name the wrong encoding";
constexpr const char* kMarkHelp = "the byte-order mark disagrees with the document's contents";

// A result as one string, so that tables of cases compare one value: the rendered diagnostic,
// or the encoding, the detection and the text.
std::string summary(const Decoded& result) {
    // A failure renders the whole diagnostic, so one row checks code, message, place and help
    // together.
    if (const auto* d = std::get_if<Diagnostic>(&result)) return d->render();
    const auto& t = std::get<DecodedText>(result);
    // Indexed by the Detection value cast to int, so this order must follow the enumerators: mark,
    // declaration, default.
    static const char* kDetections[] = {"mark", "declaration", "default"};
    return std::string(t.encoding) + " " + kDetections[static_cast<int>(t.detection)] + " " + std::string(t.text);
}

// Expected with the UTF-8 label, since UTF-8 is the decoder that was tried on the unmarked bytes.
constexpr const char* kUnmarkedUtf16Help =
    "the bytes look like UTF-16 without a byte-order mark, which XML requires of UTF-16";

// XSD1007 for bad bytes at `column` of `line`.
std::string invalid(const char* encoding, const char* help, std::size_t column, std::uint32_t line = 1) {
    const std::string at = std::to_string(line);
    return "error[XSD1007]: bytes are not valid "s + encoding + " at line " + at + ", column " +
           std::to_string(column) + "\n  --> doc.xsd:" + at + "\n  help: " + help;
}

// The label is quoted as the message shows it, so an untrimmed or replaced label appears in the
// expected text as is.
std::string unknown(const char* label) {
    return "error[XSD1006]: unknown encoding `"s + label +
           "`\n  --> doc.xsd:1\n  help: use an encoding label from the WHATWG Encoding Standard, such as UTF-8";
}

// Used for labels that from_label knows but that have no decoder, as ISO-2022-KR and the UTF-32
// forms in these tables.
std::string unsupported(const char* label) {
    return "error[XSD1006]: encoding `"s + label +
           "` is not supported\n  --> doc.xsd:1\n  help: the WHATWG Encoding Standard gives this encoding no "
           "decoder; save the document in another, such as UTF-8";
}

// `mark` is the family the mark shows, UTF-8 or UTF-16, not its byte order.
std::string against_mark(const char* mark, const char* label) {
    return "error[XSD1007]: the byte-order mark shows "s + mark + ", but the XML declaration names `" + label +
           "`\n  --> doc.xsd:1\n  help: a document with a byte-order mark must be in the encoding the mark "
           "shows; correct the declaration or the mark";
}

// The same text whichever mark repeats, UTF-8 or either UTF-16 order.
const std::string kSecondMark =
    "error[XSD1007]: a second byte-order mark follows the first; U+FEFF there is a character, and a document "
    "may not begin with one\n  --> doc.xsd:1\n  help: remove the repeated byte-order mark";

// All ASCII on one line, so its size is its count of columns.
std::string decl(const char* label_part) { return "<?xml version=\"1.0\" "s + label_part + "?><a/>"; }

// Correct only for bytes below 0x80, which is all these tests pass it.
std::string utf16le(std::string_view ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string utf16be(std::string_view ascii) {
    std::string out;
    for (char c : ascii) {
        out += '\0';
        out += c;
    }
    return out;
}

// Rows that hold zero bytes use the s suffix: a plain literal converted to std::string would stop
// at its first zero byte. A bare mark gives empty text. A mark cut short falls back to UTF-8 and
// fails at column 1.
TEST(DecodeDocument, ByteOrderMarks) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF<a/>", "UTF-8 mark <a/>"},
        {"\xEF\xBB\xBF", "UTF-8 mark "},
        {"\xEF\xBB", invalid("UTF-8", kNoDeclarationHelp, 1)},
        {"\xFE\xFF\x00<\x00\xE9"s, "UTF-16BE mark <\xC3\xA9"},
        {"\xFF\xFE<\x00\xE9\x00"s, "UTF-16LE mark <\xC3\xA9"},
        {"\xFF\xFE", "UTF-16LE mark "},
        {"\xFF\xFE\x00"s, invalid("UTF-16LE", kMarkHelp, 1)},
        // UTF-32 is known by its mark or by its first `<`, and is not decoded; UTF-16 that
        // begins otherwise keeps its own mark.
        {"\xFF\xFE\x00\x00<\x00\x00\x00"s, unsupported("UTF-32LE")},
        {"\x00\x00\xFE\xFF\x00\x00\x00<"s, unsupported("UTF-32BE")},
        {"<\x00\x00\x00/\x00\x00\x00"s, unsupported("UTF-32LE")},
        {"\x00\x00\x00<\x00\x00\x00/"s, unsupported("UTF-32BE")},
        {"\xFF\xFE<\x00\x00\x00"s, "UTF-16LE mark <\x00"s},
        {"\xEF\xBB\xBF<a>\xFF</a>", invalid("UTF-8", kMarkHelp, 4)},
        {"\xFE\xFF\x00<\x00?\x00x\x00m\x00l\x00 \x00?\x00>"s, "UTF-16BE mark <?xml ?>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(summary(encoding::decode_document(c.bytes, "doc.xsd")), c.expected) << c.bytes;
    }
}

// The rules of XML for the encoding of a document beyond the choice of decoder: one mark, a
// declaration only where `<?xml` and white space begin it, read whole however long, the parts of
// ISO 8859 and US-ASCII as XML reads them, a mark and a declaration that agree, UTF-16 only with
// its mark, no encoding that is not decoded. Each refusal places the first bad byte.
TEST(DecodeDocument, XmlEncodingRules) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // Each declaration is pure ASCII, so the column of a byte after it is its size plus the offset
    // past it.
    const std::string latin1 = decl("encoding=\"ISO-8859-1\"");
    const std::string ascii = decl("encoding='US-ASCII'");
    // White space inside a declaration has no bound: these end past byte 1,100.
    const auto long_decl = [](const char* label) {
        return "<?xml version=\"1.0\""s + std::string(1100, ' ') + "encoding=\"" + label + "\"?><a>";
    };
    const std::string long_latin1 = long_decl("ISO-8859-1"), long_ascii = long_decl("US-ASCII");
    const std::string latin5 = decl("encoding='latin5'"), thai = decl("encoding='ISO-8859-11'");
    const std::string tis = decl("encoding='TIS-620'");
    const Case cases[] = {
        // A long declaration still chooses the decoder, and is still refused where it
        // contradicts the bytes or names no encoding that is read.
        {long_latin1 + "\xE9</a>", "ISO-8859-1 declaration " + long_latin1 + "\xC3\xA9</a>"},
        {long_ascii + "</a>", "US-ASCII declaration " + long_ascii + "</a>"},
        {long_ascii + "\xC3\xA9</a>", invalid("US-ASCII", kDeclarationHelp, long_ascii.size() + 1)},
        {long_decl("UTF-16") + "</a>", invalid("UTF-16LE", kDeclarationHelp, 1)},
        {long_decl("IBM037") + "</a>", unknown("IBM037")},
        {long_decl("ISO-2022-KR") + "</a>", unsupported("ISO-2022-KR")},
        {"\xFF\xFE" + utf16le(long_decl("windows-1250")), against_mark("UTF-16", "windows-1250")},
        {"\xFF\xFE" + utf16le(long_decl("UTF-16")), "UTF-16LE mark " + long_decl("UTF-16")},
        // ISO-8859-9, ISO-8859-11 and TIS-620 have the C1 controls at 0x80 to 0x9F, in text and
        // in names alike; the Windows code pages keep their own characters there.
        {latin5 + "\x80\x85\x92\x96\xD0\xFD", "ISO-8859-9 declaration " + latin5 + "\xC2\x80\xC2\x85\xC2\x92\xC2\x96\xC4\x9E\xC4\xB1"},
        {decl("encoding='ISO-8859-9'") + "<a\x80/>", "ISO-8859-9 declaration " + decl("encoding='ISO-8859-9'") + "<a\xC2\x80/>"},
        {decl("encoding='x-cp1254'") + "\x80\xD0", "windows-1254 declaration " + decl("encoding='x-cp1254'") + "\xE2\x82\xAC\xC4\x9E"},
        {thai + "\x80\x85\xA0\xA1", "ISO-8859-11 declaration " + thai + "\xC2\x80\xC2\x85\xC2\xA0\xE0\xB8\x81"},
        {decl("encoding='iso885911'") + "<a\x80\xA1/>", "ISO-8859-11 declaration " + decl("encoding='iso885911'") + "<a\xC2\x80\xE0\xB8\x81/>"},
        {tis + "\xA1\xA0", invalid("TIS-620", kDeclarationHelp, tis.size() + 2)},
        {decl("encoding='dos-874'") + "\x80", "windows-874 declaration " + decl("encoding='dos-874'") + "\xE2\x82\xAC"},
        // Only the first U+FEFF is the mark.
        {"\xEF\xBB\xBF\xEF\xBB\xBF<a/>", kSecondMark},
        {"\xFF\xFE\xFF\xFE<\x00/\x00>\x00"s, kSecondMark},
        {"\xFE\xFF\xFE\xFF\x00<"s, kSecondMark},
        {"\xEF\xBB\xBF<a>\xEF\xBB\xBF</a>", "UTF-8 mark <a>\xEF\xBB\xBF</a>"},
        // A processing instruction whose target only begins with `xml` declares nothing.
        {"<?xmlx encoding=\"windows-1252\"?><a>\x80</a>", invalid("UTF-8", kNoDeclarationHelp, 36)},
        {"<?xml-stylesheet href='s' encoding='ebcdic'?><a/>", "UTF-8 default <?xml-stylesheet href='s' encoding='ebcdic'?><a/>"},
        {"<?xml?>\xE9", invalid("UTF-8", kNoDeclarationHelp, 8)},
        {"<?xml\nencoding='windows-1252'?>\x80", "windows-1252 declaration <?xml\nencoding='windows-1252'?>\xE2\x82\xAC"},
        // ISO-8859-1 is every byte's own code point, U+0080 to U+009F included; windows-1252
        // keeps its own characters there.
        {latin1 + "\x80\x85\x9F\xE9", "ISO-8859-1 declaration " + latin1 + "\xC2\x80\xC2\x85\xC2\x9F\xC3\xA9"},
        {decl("encoding='l1'") + "\x9F", "ISO-8859-1 declaration " + decl("encoding='l1'") + "\xC2\x9F"},
        {decl("encoding='cp1252'") + "\x80", "windows-1252 declaration " + decl("encoding='cp1252'") + "\xE2\x82\xAC"},
        // US-ASCII is seven bits: the error stands at the first other byte.
        {ascii + "\n<b>\r\nab\xE9</b>", invalid("US-ASCII", kDeclarationHelp, 3, 3)},
        {ascii + "\x7F", "US-ASCII declaration " + ascii + "\x7F"},
        // A mark and a declaration must name the same encoding.
        {"\xEF\xBB\xBF" + latin1, against_mark("UTF-8", "ISO-8859-1")},
        {"\xEF\xBB\xBF" + decl("encoding='utf8'"), "UTF-8 mark " + decl("encoding='utf8'")},
        {"\xEF\xBB\xBF" + decl("encoding='ebcdic'"), unknown("ebcdic")},
        {"\xFF\xFE" + utf16le(decl("encoding='UTF-8'")), against_mark("UTF-16", "UTF-8")},
        {"\xFF\xFE" + utf16le(decl("encoding='UTF-16'")), "UTF-16LE mark " + decl("encoding='UTF-16'")},
        {"\xFE\xFF" + utf16be(decl("encoding='utf-16'")), "UTF-16BE mark " + decl("encoding='utf-16'")},
        {"\xFE\xFF" + utf16be(decl("encoding='UTF-16BE'")), "UTF-16BE mark " + decl("encoding='UTF-16BE'")},
        {"\xFE\xFF" + utf16be(decl("encoding='UTF-16LE'")), against_mark("UTF-16", "UTF-16LE")},
        // The encodings a label and a mark name are compared, not the labels' text:
        // unicodeFFFE is UTF-16BE, unicodeFEFF UTF-16LE; ucs-2 names no byte order.
        {"\xFF\xFE" + utf16le(decl("encoding='unicodeFFFE'")), against_mark("UTF-16", "unicodeFFFE")},
        {"\xFE\xFF" + utf16be(decl("encoding='unicodeFFFE'")), "UTF-16BE mark " + decl("encoding='unicodeFFFE'")},
        {"\xFE\xFF" + utf16be(decl("encoding='unicodeFEFF'")), against_mark("UTF-16", "unicodeFEFF")},
        {"\xFF\xFE" + utf16le(decl("encoding='unicodeFEFF'")), "UTF-16LE mark " + decl("encoding='unicodeFEFF'")},
        {"\xFE\xFF" + utf16be(decl("encoding='ucs-2'")), "UTF-16BE mark " + decl("encoding='ucs-2'")},
        {"\xEF\xBB\xBF" + decl("encoding='iso-2022-kr'"), unsupported("iso-2022-kr")},
        // UTF-16 without a mark, whatever it declares, and a UTF-16 label on bytes that wrote
        // the declaration one byte per character.
        {utf16le(decl("encoding='UTF-16LE'")), invalid("UTF-8", kUnmarkedUtf16Help, 2)},
        {utf16be("<a/>"), invalid("UTF-8", kUnmarkedUtf16Help, 1)},
        {decl("encoding='UTF-16'"), invalid("UTF-16LE", kDeclarationHelp, 1)},
        {decl("encoding='utf-16be'"), invalid("UTF-16BE", kDeclarationHelp, 1)},
        // Positions count characters, and a carriage return alone or before a line feed ends a line.
        {"<a>\r\xC3\xA9\xC3</a>", invalid("UTF-8", kNoDeclarationHelp, 2, 2)},
        {decl("encoding='Shift_JIS'") + "\r\r\n\n\x81\x40\x80\xA0", invalid("Shift_JIS", kDeclarationHelp, 3, 4)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(summary(encoding::decode_document(c.bytes, "doc.xsd")), c.expected) << ::testing::PrintToString(c.bytes);
    }
}

TEST(DecodeDocument, Declarations) {
    // One row closes the declaration after this padding and is read; a not_declared entry uses the
    // same padding with no `?>` and falls back to UTF-8.
    const std::string padding(1024, ' ');
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // The column of the byte 0xE9 in `bytes`, all ASCII before it.
    const auto at_e9 = [](const std::string& bytes, const char* help) {
        // Holds only while every byte before 0xE9 is ASCII on one line, so its byte offset plus
        // one is its column.
        return invalid("UTF-8", help, bytes.find('\xE9') + 1);
    };
    // Each only looks like a declaration: an unclosed or mismatched quote, no `=`, an unquoted
    // value, text before `<?xml`, a label in a second instruction after a first declaration, or no
    // `?>`. Each must fall back to UTF-8 and be refused at its 0xE9.
    const std::string not_declared[] = {
        "<?xml encoding='latin1'\xE9",
        "<?xml encoding='latin1?>\xE9",
        "<?xml encoding=\"latin1'?>\xE9",
        "<?xml encoding latin1?>\xE9",
        "<?xml encoding=latin1?>\xE9",
        "<a/><?xml encoding='latin1'?>\xE9",
        "<?xml version='1.0'?><?xml encoding='latin1'?>\xE9",
        "<?xml encoding='latin1'" + padding + "\xE9",
        "<?xml version='1.0' encoding='latin1>'?>\xE9",
    };
    // In the `utf8` row the declaration is 23 characters, so the truncated byte after it is column
    // 24. A label of one space is reported unknown and quoted untrimmed. In the U+00A0 row the
    // declared ISO-8859-1 then reads the multi-byte white space byte by byte, which is why the
    // output grows.
    const Case cases[] = {
        {"", "UTF-8 default "},
        {"plain text", "UTF-8 default plain text"},
        {"<a>\xE9</a>", invalid("UTF-8", kNoDeclarationHelp, 4)},
        {decl("encoding=\"ISO-8859-1\"") + "\xE9", "ISO-8859-1 declaration " + decl("encoding=\"ISO-8859-1\"") + "\xC3\xA9"},
        {"<?xml encoding='latin1'?>\xE9", "ISO-8859-1 declaration <?xml encoding='latin1'?>\xC3\xA9"},
        {"<?xml encoding = \t'latin1'?>\x80", "ISO-8859-1 declaration <?xml encoding = \t'latin1'?>\xC2\x80"},
        {" \n\t<?xml encoding=\" LATIN1\n\"?>\xE9", "ISO-8859-1 declaration  \n\t<?xml encoding=\" LATIN1\n\"?>\xC3\xA9"},
        // Unicode white space (here U+00A0) may stand before the declaration and around '='.
        {"\xC2\xA0<?xml encoding\xE3\x80\x80='latin1'?>", "ISO-8859-1 declaration \xC3\x82\xC2\xA0<?xml encoding\xC3\xA3\xC2\x80\xC2\x80='latin1'?>"},
        {"<?xml encoding='utf8'?>\xC3", invalid("UTF-8", kDeclarationHelp, 24)},
        {"<?xml encoding='utf-8'?>\xC3\xA9", "UTF-8 declaration <?xml encoding='utf-8'?>\xC3\xA9"},
        {"<?xml encoding='ebcdic'?>", unknown("ebcdic")},
        {"<?xml encoding=' '?>", unknown(" ")},
        // The search views the bytes as UTF-8 with replacement; the message quotes that view.
        {"<?xml encoding='l\xFFx'?>", unknown("l\xEF\xBF\xBDx")},
        {"<?xml encoding='iso-2022-kr'?>", unsupported("iso-2022-kr")},
        {"<?xml encoding='latin1'" + padding + "?>\xE9", "ISO-8859-1 declaration <?xml encoding='latin1'" + padding + "?>\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(summary(encoding::decode_document(c.bytes, "doc.xsd")), c.expected) << c.bytes;
    }
    // Not a declaration, or no label: UTF-8.
    for (const std::string& bytes : not_declared) {
        EXPECT_EQ(summary(encoding::decode_document(bytes, "doc.xsd")), at_e9(bytes, kNoDeclarationHelp)) << bytes;
    }
}

TEST(DecodeDocument, TextNeedsNoCopyWhenTheBytesAreAlreadyUtf8) {
    // For these inputs every byte is already UTF-8, so the text is a view into the input: storage
    // stays null and the view ends where the input ends. For `bom` its start differs, since the
    // mark is dropped.
    const std::string bom = "\xEF\xBB\xBF<a>\xC3\xA9</a>";
    const std::string latin = "<?xml encoding='latin1'?><a/>";
    const std::string changed = "<?xml encoding='latin1'?><a>\xE9</a>";
    for (const std::string* bytes : {&bom, &latin}) {
        Decoded result = encoding::decode_document(*bytes, "doc.xsd");
        const auto& text = std::get<DecodedText>(result);
        EXPECT_EQ(text.storage, nullptr);
        EXPECT_EQ(text.text.data() + text.text.size(), bytes->data() + bytes->size());
    }
    // Converting 0xE9 needs new bytes, so storage holds them and the view starts at its data; the
    // checks run after a move, so the view must still point into the moved storage.
    Decoded result = encoding::decode_document(changed, "doc.xsd");
    DecodedText moved = std::move(std::get<DecodedText>(result));
    ASSERT_NE(moved.storage, nullptr);
    EXPECT_EQ(moved.text.data(), moved.storage->data());
    EXPECT_EQ(moved.text, "<?xml encoding='latin1'?><a>\xC3\xA9</a>");
}

TEST(LossyUtf8, ReplacesEachMaximalIllFormedSubpart) {
    // One replacement per maximal ill-formed subpart: a truncated lead with its valid
    // continuations is one, and a byte that cannot continue starts another, giving two or three in
    // the later rows. The first row is well formed and comes back unchanged.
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
        // is_utf8 must hold exactly when lossy_utf8 changed nothing.
        EXPECT_EQ(encoding::is_utf8(bytes), bytes == expected);
    }
}

TEST(Labels, LookupTrimsAsciiWhiteSpaceAndIgnoresAsciiCase) {
    struct Case {
        const char* label;
        std::optional<Encoding> expected;
    };
    // Only ASCII tab, line feed, form feed, carriage return and space are trimmed. A leading
    // U+00A0, a trailing vertical tab, inner white space or a label repeated three times leaves
    // the lookup unmatched.
    const Case cases[] = {
        {"utf-8", Encoding::Utf8}, {"UTF8", Encoding::Utf8}, {"\t\n\f\r unicode-1-1-utf-8 ", Encoding::Utf8},
        // XML reads these labels of windows-1252 in the WHATWG table as ISO 8859-1 and US-ASCII.
        {"latin1", Encoding::Iso8859_1}, {"ISO-8859-1", Encoding::Iso8859_1}, {"ascii", Encoding::UsAscii},
        {"iso_8859-1:1987", Encoding::Iso8859_1}, {"IBM819", Encoding::Iso8859_1}, {" l1", Encoding::Iso8859_1},
        {"ANSI_X3.4-1968", Encoding::UsAscii}, {"us-ascii", Encoding::UsAscii},
        {"cp1252", Encoding::Windows1252}, {"x-cp1252", Encoding::Windows1252}, {"iso-8859-2", Encoding::Iso8859_2},
        {"utf-16", Encoding::Utf16Le}, {"UTF-16BE", Encoding::Utf16Be}, {"x-sjis", Encoding::ShiftJis},
        {"gb2312", Encoding::Gbk}, {"GB18030", Encoding::Gb18030}, {"csiso58gb231280", Encoding::Gbk},
        {"iso-8859-8-i", Encoding::Iso8859_8I}, {"hz-gb-2312", Encoding::Replacement},
        {"x-user-defined", Encoding::XUserDefined}, {"koi8-ru", Encoding::Koi8U},
        {"", std::nullopt}, {" ", std::nullopt}, {"utf 8", std::nullopt}, {"\xC2\xA0utf-8", std::nullopt},
        {"utf-8\v", std::nullopt}, {"utf-32", std::nullopt}, {"ebcdic", std::nullopt},
        {"iso-8859-1iso-8859-1iso-8859-1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(encoding::from_label(c.label), c.expected) << c.label;
    // Walks the enum by casting 0 to kEncodingCount - 1, so the enumerators must run contiguously
    // from zero, and each canonical name must map back to its own encoding.
    for (std::size_t i = 0; i < encoding::kEncodingCount; ++i) {
        auto e = static_cast<Encoding>(i);
        EXPECT_EQ(encoding::from_label(encoding::name(e)), e) << encoding::name(e);
    }
    // name returns these exact spellings, mixed case included; only the lookup ignores case.
    EXPECT_EQ(encoding::name(Encoding::Windows1252), "windows-1252");
    EXPECT_EQ(encoding::name(Encoding::ShiftJis), "Shift_JIS");
    EXPECT_EQ(encoding::name(Encoding::XUserDefined), "x-user-defined");
    EXPECT_EQ(encoding::name(Encoding::Iso8859_1), "ISO-8859-1");
    EXPECT_EQ(encoding::name(Encoding::UsAscii), "US-ASCII");
}

// Decoded text in UTF-8, or nullopt for malformed input.
std::optional<std::string> decoded(Encoding e, std::string_view bytes) {
    // On failure whatever decode wrote to `out` is dropped; only nullopt is compared.
    std::string out;
    if (!encoding::decode(e, bytes, out)) return std::nullopt;
    return out;
}

struct DecodeCase {
    Encoding encoding;
    std::string bytes;
    std::optional<std::string> expected;
};

// Streams the encoding name and the escaped bytes, so a failing row can be found without an index.
void check(const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(decoded(c.encoding, c.bytes), c.expected)
            << encoding::name(c.encoding) << " " << ::testing::PrintToString(c.bytes);
    }
}

// Lets rows read as errors; it converts to the optional<string> of DecodeCase.
const std::nullopt_t kError = std::nullopt;

TEST(Decoders, Unicode) {
    // Literals are split, as `"\x00" "A"`, because a hex escape takes every following hex digit
    // and letters such as A and b are hex digits. In the UTF-16LE row the s suffix keeps the NUL
    // in the expected output. An odd byte count and surrogates without a partner are refused.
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
    // A single-byte decoder maps a byte or refuses it. Replacement decodes only the empty input
    // and refuses any byte, and UsAscii refuses anything above 0x7F.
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
        {Encoding::Iso8859_1, "a\x80\x9F\xA0\xFF", "a\xC2\x80\xC2\x9F\xC2\xA0\xC3\xBF"},
        {Encoding::UsAscii, "a\x7F", "a\x7F"},
        {Encoding::UsAscii, "a\x80", kError},
    });
}

TEST(Decoders, Chinese) {
    // Gb18030 four-byte forms are refused at every truncated length and with a byte out of range.
    // The pointer comments mark the last valid pointer of one range and the first past it.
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
    // ISO-2022-JP keeps an escape state across the input. An escape alone gives empty output, a
    // line break in a double-byte or katakana state is refused, and an escape cut short or of an
    // unknown kind is an error.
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
    // A lead byte without a trail, a lone 0x80 or 0xFF, and pairs outside the table are refused.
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
