#include "encoding/encoding.hpp"

#include <algorithm>
#include <array>

#include "encoding/decoders.hpp"
#include "base/internal_error.hpp"
#include "base/quoted.hpp"
#include "base/unicode_space.hpp"

namespace velmor::encoding {
namespace {

using diagnostics::DiagCode;
using diagnostics::Diagnostic;
using diagnostics::Span;

struct LabelEntry {
    std::string_view label;
    std::uint8_t encoding;
};

#include "encoding/tables_labels.inc"

constexpr std::size_t kWhatwgCount = static_cast<std::size_t>(Encoding::XUserDefined) + 1;
static_assert(std::size(kEncodingNames) == kWhatwgCount);
static_assert(kEncodingCount == kWhatwgCount + 5);

constexpr std::uint8_t ordinal(Encoding encoding) { return static_cast<std::uint8_t>(encoding); }

// The labels of the WHATWG table that XML reads as ISO 8859-1 and US-ASCII, not windows-1252,
// and as ISO 8859-9, ISO 8859-11 and TIS-620, not windows-1254 and windows-874. The labels of
// the code pages themselves (cp1252, x-cp1254, dos-874, ...) keep the table's meaning.
constexpr LabelEntry kXmlLabels[] = {
    {"ansi_x3.4-1968", ordinal(Encoding::UsAscii)},
    {"ascii", ordinal(Encoding::UsAscii)},
    {"cp819", ordinal(Encoding::Iso8859_1)},
    {"csisolatin1", ordinal(Encoding::Iso8859_1)},
    {"csisolatin5", ordinal(Encoding::Iso8859_9)},
    {"ibm819", ordinal(Encoding::Iso8859_1)},
    {"iso-8859-1", ordinal(Encoding::Iso8859_1)},
    {"iso-8859-11", ordinal(Encoding::Iso8859_11)},
    {"iso-8859-9", ordinal(Encoding::Iso8859_9)},
    {"iso-ir-100", ordinal(Encoding::Iso8859_1)},
    {"iso-ir-148", ordinal(Encoding::Iso8859_9)},
    {"iso8859-1", ordinal(Encoding::Iso8859_1)},
    {"iso8859-11", ordinal(Encoding::Iso8859_11)},
    {"iso8859-9", ordinal(Encoding::Iso8859_9)},
    {"iso88591", ordinal(Encoding::Iso8859_1)},
    {"iso885911", ordinal(Encoding::Iso8859_11)},
    {"iso88599", ordinal(Encoding::Iso8859_9)},
    {"iso_8859-1", ordinal(Encoding::Iso8859_1)},
    {"iso_8859-1:1987", ordinal(Encoding::Iso8859_1)},
    {"iso_8859-9", ordinal(Encoding::Iso8859_9)},
    {"iso_8859-9:1989", ordinal(Encoding::Iso8859_9)},
    {"l1", ordinal(Encoding::Iso8859_1)},
    {"l5", ordinal(Encoding::Iso8859_9)},
    {"latin1", ordinal(Encoding::Iso8859_1)},
    {"latin5", ordinal(Encoding::Iso8859_9)},
    {"tis-620", ordinal(Encoding::Tis620)},
    {"us-ascii", ordinal(Encoding::UsAscii)},
};
// Looked up by binary search, as kLabels.
static_assert(std::ranges::is_sorted(kXmlLabels, {}, &LabelEntry::label));

// The UTF-16 labels that name no byte order; the WHATWG table gives them UTF-16LE, its order
// when nothing says another. Sorted.
constexpr std::string_view kUtf16AnyOrderLabels[] = {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "utf-16"};
static_assert(std::ranges::is_sorted(kUtf16AnyOrderLabels));

constexpr std::string_view kUnknownEncodingHelp =
    "use an encoding label from the WHATWG Encoding Standard, such as UTF-8";
constexpr std::string_view kUnsupportedEncodingHelp =
    "the WHATWG Encoding Standard gives this encoding no decoder; save the document in another, such as UTF-8";

constexpr std::array<std::string_view, 3> kInvalidBytesHelp = {
    "the byte-order mark disagrees with the document's contents",  // ByteOrderMark
    "the XML declaration may name the wrong encoding",              // Declaration
    "no encoding was declared, so UTF-8 was assumed",               // Default
};

constexpr std::string_view kUnmarkedUtf16Help =
    "the bytes look like UTF-16 without a byte-order mark, which XML requires of UTF-16";
constexpr std::string_view kRepeatedMarkHelp = "remove the repeated byte-order mark";
constexpr std::string_view kMarkAgainstDeclarationHelp =
    "a document with a byte-order mark must be in the encoding the mark shows; correct the "
    "declaration or the mark";

constexpr std::string_view kMarkUtf8 = "\xEF\xBB\xBF";

bool is_ascii_white_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Encodings whose decoders turn every ASCII byte into itself from their initial state, and
// return to that state after it: an ASCII run needs no conversion, and an input that is all
// ASCII can be returned as it is.
bool maps_ascii_to_itself(Encoding encoding) {
    switch (encoding) {
    case Encoding::Iso2022Jp:
    case Encoding::Replacement:
    case Encoding::Utf16Be:
    case Encoding::Utf16Le:
        return false;
    default:
        return true;
    }
}

bool is_utf16(Encoding encoding) { return encoding == Encoding::Utf16Be || encoding == Encoding::Utf16Le; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// `text` without its leading Unicode white space. Bytes that are not UTF-8 end it.
std::string_view skip_white_space(std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = unicode_space::length_at(text, 0);
        if (n == 0) break;
        text.remove_prefix(n);
    }
    return text;
}

// The encoding label of an XML declaration at the start of `text`, if it has one. `text` is
// UTF-8, or the bytes of an encoding that writes ASCII as ASCII: the declaration is ASCII.
// The declaration is read whole, however much white space it holds, and reading stops where
// its syntax does, each byte looked at once. Deliberately loose: it finds the label of any
// declaration a parser would accept, which refuses the others with a better message. Only
// `<?xml` and white space begin a declaration: `<?xml-stylesheet` and the like are processing
// instructions, whatever they hold.
std::optional<std::string_view> declared_label(std::string_view text) {
    std::string_view rest = skip_white_space(text);
    if (!rest.starts_with("<?xml") || rest.size() == 5) return std::nullopt;
    const char after = rest[5];
    if (after != ' ' && after != '\t' && after != '\n' && after != '\r') return std::nullopt;
    rest.remove_prefix(5);
    std::optional<std::string_view> label;
    // Each round reads ` name = 'value'`, until `?>` ends the declaration.
    while (true) {
        rest = skip_white_space(rest);
        if (rest.starts_with("?>")) return label;
        const auto name_end = static_cast<std::size_t>(std::ranges::find_if_not(rest, is_ascii_letter) - rest.begin());
        if (name_end == 0) return std::nullopt;
        const std::string_view name = rest.substr(0, name_end);
        rest = skip_white_space(rest.substr(name_end));
        if (!rest.starts_with('=')) return std::nullopt;
        rest = skip_white_space(rest.substr(1));
        if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) return std::nullopt;
        // A value never holds `>`: there the declaration has ended inside it.
        const char ends[] = {rest[0], '>'};
        const std::size_t end = rest.find_first_of(std::string_view(ends, 2), 1);
        if (end == std::string_view::npos || rest[end] == '>') return std::nullopt;
        if (name == "encoding" && !label) label = rest.substr(1, end - 1);
        rest.remove_prefix(end + 1);
    }
}

// The label without surrounding ASCII white space and with ASCII letters in lower case; empty
// when it is longer than any label.
std::string lower_label(std::string_view label) {
    while (!label.empty() && is_ascii_white_space(label.front())) label.remove_prefix(1);
    while (!label.empty() && is_ascii_white_space(label.back())) label.remove_suffix(1);
    if (label.size() > kLongestLabel) return {};
    std::string lower(label);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// A declaration naming `declared` by `label` agrees with a byte-order mark of `marked`: it
// names the mark's encoding, or UTF-16 in no byte order. The encodings are compared, not the
// labels' text: unicodeFFFE is UTF-16BE, unicodeFEFF UTF-16LE.
bool agrees_with_mark(Encoding marked, Encoding declared, std::string_view label) {
    if (declared == marked) return true;
    return is_utf16(marked) && is_utf16(declared) &&
           std::ranges::binary_search(kUtf16AnyOrderLabels, lower_label(label));
}

// Where the first bad byte stands, from the text decoded before it: the line (1 plus its line
// ends, a carriage return and a line feed after it counting once) and the column in
// characters.
struct Position {
    std::uint32_t line = 1;
    std::uint64_t column = 1;
};

Position position_after(std::string_view decoded) {
    Position at;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const char c = decoded[i];
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < decoded.size() && decoded[i + 1] == '\n') ++i;
            if (at.line < UINT32_MAX) ++at.line;
            line_start = i + 1;
        }
    }
    for (std::size_t i = line_start; i < decoded.size(); ++i) {
        if ((static_cast<unsigned char>(decoded[i]) & 0xC0) != 0x80) ++at.column;
    }
    return at;
}

// The length of the leading run of well-formed UTF-8.
std::size_t utf8_prefix(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        i += utf8::ascii_prefix(bytes.substr(i));
        if (i >= bytes.size()) break;
        const utf8::Utf8Step step = utf8::utf8_step(bytes.substr(i));
        if (!step.valid) break;
        i += step.length;
    }
    return i;
}

Decoded failure(DiagCode code, std::string message, std::string_view uri, std::uint32_t line, std::string_view help) {
    return Decoded(std::in_place_type<Diagnostic>,
                   Diagnostic::error(code, message).at(Span::unlabelled(uri, line)).with_help(help));
}

// "bytes are not valid {encoding} at line L, column C", for the text decoded before them.
Decoded invalid_bytes(Encoding encoding, std::string_view decoded, std::string_view uri, std::string_view help) {
    const Position at = position_after(decoded);
    std::string message = "bytes are not valid ";
    message += name(encoding);
    message += " at line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
    return failure(DiagCode::XSD1007, std::move(message), uri, at.line, help);
}

// The encoding `label` names, or the diagnostic of a label that names none, or names one that is
// not decoded. The message quotes the label as UTF-8 text, whatever its bytes.
std::variant<Encoding, Diagnostic> declared_encoding(std::string_view label, std::string_view uri) {
    const std::optional<Encoding> encoding = from_label(label);
    if (encoding && *encoding != Encoding::Replacement) return *encoding;
    const std::string shown = quoting::quoted(lossy_utf8(label));
    std::string message = encoding ? "encoding " + shown + " is not supported" : "unknown encoding " + shown;
    return Diagnostic::error(DiagCode::XSD1006, message)
        .at(Span::unlabelled(uri, 1))
        .with_help(encoding ? kUnsupportedEncodingHelp : kUnknownEncodingHelp);
}

// The checks of a document whose byte-order mark chose `marked`, on its decoded text: no
// second mark, and a declaration, if it names an encoding, naming that one.
std::optional<Diagnostic> check_marked(Encoding marked, std::string_view text, std::string_view uri) {
    if (text.starts_with(kMarkUtf8)) {
        return Diagnostic::error(DiagCode::XSD1007,
                                 "a second byte-order mark follows the first; U+FEFF there is a character, and "
                                 "a document may not begin with one")
            .at(Span::unlabelled(uri, 1))
            .with_help(kRepeatedMarkHelp);
    }
    const std::optional<std::string_view> label = declared_label(text);
    if (!label) return std::nullopt;
    std::variant<Encoding, Diagnostic> declared = declared_encoding(*label, uri);
    if (auto* problem = std::get_if<Diagnostic>(&declared)) return std::move(*problem);
    if (agrees_with_mark(marked, std::get<Encoding>(declared), *label)) return std::nullopt;
    std::string message = "the byte-order mark shows ";
    message += marked == Encoding::Utf8 ? "UTF-8" : "UTF-16";
    message += ", but the XML declaration names `";
    message += *label;
    message += '`';
    return Diagnostic::error(DiagCode::XSD1007, message)
        .at(Span::unlabelled(uri, 1))
        .with_help(kMarkAgainstDeclarationHelp);
}

// Text without a mark whose first two bytes are an ASCII character and a zero byte, in either
// order: UTF-16 that lacks its mark. No XML document in an ASCII-compatible encoding begins so,
// since XML allows no U+0000.
// The byte order of a document in UTF-32, which has no decoder here: its byte-order mark
// (00 00 FE FF, FF FE 00 00), or without one its first character, `<`, written in four bytes
// (XML 1.0, appendix F). None for other bytes.
std::optional<std::string_view> utf32_order(std::string_view bytes) {
    if (bytes.size() < 4) return std::nullopt;
    const std::string_view head = bytes.substr(0, 4);
    if (head == std::string_view("\x00\x00\xFE\xFF", 4) || head == std::string_view("\x00\x00\x00<", 4)) {
        return "UTF-32BE";
    }
    if (head == std::string_view("\xFF\xFE\x00\x00", 4) || head == std::string_view("<\x00\x00\x00", 4)) {
        return "UTF-32LE";
    }
    return std::nullopt;
}

bool unmarked_utf16(std::string_view bytes) {
    if (bytes.size() < 2) return false;
    const auto a = static_cast<unsigned char>(bytes[0]), b = static_cast<unsigned char>(bytes[1]);
    return (a == 0 && b != 0 && b < 0x80) || (b == 0 && a != 0 && a < 0x80);
}

}  // namespace

std::string_view name(Encoding encoding) {
    switch (encoding) {
    case Encoding::Iso8859_1:
        return "ISO-8859-1";
    case Encoding::UsAscii:
        return "US-ASCII";
    case Encoding::Iso8859_9:
        return "ISO-8859-9";
    case Encoding::Iso8859_11:
        return "ISO-8859-11";
    case Encoding::Tis620:
        return "TIS-620";
    default:
        return kEncodingNames[static_cast<std::size_t>(encoding)];
    }
}

std::optional<Encoding> from_label(std::string_view label) {
    const std::string key = lower_label(label);
    if (key.empty()) return std::nullopt;
    const auto less = [](const LabelEntry& e, std::string_view k) { return e.label < k; };
    auto xml = std::lower_bound(std::begin(kXmlLabels), std::end(kXmlLabels), key, less);
    if (xml != std::end(kXmlLabels) && xml->label == key) return static_cast<Encoding>(xml->encoding);
    auto it = std::lower_bound(std::begin(kLabels), std::end(kLabels), key, less);
    if (it == std::end(kLabels) || it->label != key) return std::nullopt;
    return static_cast<Encoding>(it->encoding);
}

bool decode(Encoding encoding, std::string_view bytes, std::string& out) {
    if (encoding >= Encoding::Ibm866 && encoding <= Encoding::XMacCyrillic) {
        std::size_t table = static_cast<std::size_t>(encoding) - static_cast<std::size_t>(Encoding::Ibm866);
        return decoders::single_byte(table, bytes, out);
    }
    switch (encoding) {
    case Encoding::Utf8:
        if (!is_utf8(bytes)) return false;
        out.append(bytes);
        return true;
    case Encoding::Gbk:
    case Encoding::Gb18030:
        return decoders::gb18030(bytes, out);
    case Encoding::Big5:
        return decoders::big5(bytes, out);
    case Encoding::EucJp:
        return decoders::euc_jp(bytes, out);
    case Encoding::Iso2022Jp:
        return decoders::iso_2022_jp(bytes, out);
    case Encoding::ShiftJis:
        return decoders::shift_jis(bytes, out);
    case Encoding::EucKr:
        return decoders::euc_kr(bytes, out);
    case Encoding::Replacement:
        // Names encodings that are not decoded: any content at all is an error. A declaration
        // that names one is refused before decoding.
        return bytes.empty();
    case Encoding::Utf16Be:
        return decoders::utf16(bytes, true, out);
    case Encoding::Utf16Le:
        return decoders::utf16(bytes, false, out);
    case Encoding::XUserDefined:
        return decoders::x_user_defined(bytes, out);
    case Encoding::Iso8859_1:
        return decoders::iso_8859_1(bytes, out);
    case Encoding::UsAscii:
        return decoders::us_ascii(bytes, out);
    case Encoding::Iso8859_9:
    case Encoding::Iso8859_11:
    case Encoding::Tis620:
        return decoders::iso_8859_part(ordinal(encoding) - ordinal(Encoding::Iso8859_9), bytes, out);
    default:
        throw InternalError("decode: encoding out of range");
    }
}

Decoded finish(Encoding encoding, std::string_view bytes, Detection detection, std::string_view uri) {
    const std::string_view help = kInvalidBytesHelp[static_cast<std::size_t>(detection)];
    bool unchanged = encoding == Encoding::Utf8
                         ? is_utf8(bytes)
                         : maps_ascii_to_itself(encoding) && decoders::ascii_prefix(bytes) == bytes.size();
    if (unchanged) return DecodedText{bytes, name(encoding), detection, nullptr};
    if (encoding == Encoding::Utf8) return invalid_bytes(encoding, bytes.substr(0, utf8_prefix(bytes)), uri, help);

    auto storage = std::make_unique<std::string>();
    storage->reserve(bytes.size() + bytes.size() / 2);
    // A failed decoder leaves what it decoded before the bad bytes, which places them.
    if (!decode(encoding, bytes, *storage)) return invalid_bytes(encoding, *storage, uri, help);
    std::string_view text = *storage;
    return DecodedText{text, name(encoding), detection, std::move(storage)};
}

Decoded decode_document(std::string_view bytes, std::string_view uri) {
    // Recognised so as to say so, rather than to fail on the zero bytes as UTF-8 or UTF-16.
    if (const std::optional<std::string_view> utf32 = utf32_order(bytes)) {
        return failure(DiagCode::XSD1006, "encoding `" + std::string(*utf32) + "` is not supported", uri, 1,
                       kUnsupportedEncodingHelp);
    }
    std::optional<Encoding> marked;
    std::size_t mark_size = 0;
    if (bytes.starts_with(kMarkUtf8)) {
        marked = Encoding::Utf8;
        mark_size = 3;
    } else if (bytes.starts_with("\xFE\xFF")) {
        marked = Encoding::Utf16Be;
        mark_size = 2;
    } else if (bytes.starts_with("\xFF\xFE")) {
        marked = Encoding::Utf16Le;
        mark_size = 2;
    }
    if (marked) {
        Decoded result = finish(*marked, bytes.substr(mark_size), Detection::ByteOrderMark, uri);
        if (const auto* text = std::get_if<DecodedText>(&result)) {
            if (std::optional<Diagnostic> problem = check_marked(*marked, text->text, uri)) {
                return Decoded(std::in_place_type<Diagnostic>, std::move(*problem));
            }
        }
        return result;
    }

    if (unmarked_utf16(bytes)) {
        const std::size_t zero = bytes[0] == 0 ? 0 : 1;
        return invalid_bytes(Encoding::Utf8, bytes.substr(0, zero), uri, kUnmarkedUtf16Help);
    }

    // Neither a mark nor UTF-16 without one: the bytes are taken to write ASCII as ASCII until
    // the declaration, read so, names their encoding.
    if (const std::optional<std::string_view> label = declared_label(bytes)) {
        std::variant<Encoding, Diagnostic> declared = declared_encoding(*label, uri);
        if (auto* problem = std::get_if<Diagnostic>(&declared)) return Decoded(std::move(*problem));
        const Encoding encoding = std::get<Encoding>(declared);
        // The declaration was found one byte per character, so the bytes cannot be UTF-16.
        if (is_utf16(encoding)) {
            return invalid_bytes(encoding, "", uri, kInvalidBytesHelp[static_cast<std::size_t>(Detection::Declaration)]);
        }
        return finish(encoding, bytes, Detection::Declaration, uri);
    }
    return finish(Encoding::Utf8, bytes, Detection::Default, uri);
}

}  // namespace velmor::encoding
