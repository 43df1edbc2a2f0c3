// Character encodings of documents that arrive as bytes: the choice of encoding (byte-order mark,
// else the label of the XML declaration, else UTF-8), the WHATWG names and labels, and strict
// decoders into UTF-8. Strict means a malformed sequence is an error, never a replacement
// character. Pure functions; any thread may call them.
//
// XML reads some labels differently from the WHATWG table, which folds them into Windows code
// pages: ISO-8859-1 (with its aliases) is ISO 8859-1 exactly, every byte the code point of its
// value; US-ASCII (with its aliases) is seven bits, any other byte an error; ISO-8859-9,
// ISO-8859-11 and TIS-620 (with their aliases) are those standards, with the C1 controls at
// 0x80 to 0x9F where windows-1254 and windows-874 put other characters. Every other label
// names what the table says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/diagnostics.hpp"
#include "base/utf8.hpp"

namespace velmor::encoding {

// Every WHATWG encoding, in the order of its table of names and labels, then those that XML
// reads apart from it.
enum class Encoding : std::uint8_t {
    Utf8,
    Ibm866, Iso8859_2, Iso8859_3, Iso8859_4, Iso8859_5, Iso8859_6, Iso8859_7, Iso8859_8,
    Iso8859_8I, Iso8859_10, Iso8859_13, Iso8859_14, Iso8859_15, Iso8859_16, Koi8R, Koi8U,
    Macintosh, Windows874, Windows1250, Windows1251, Windows1252, Windows1253, Windows1254,
    Windows1255, Windows1256, Windows1257, Windows1258, XMacCyrillic,
    Gbk, Gb18030, Big5, EucJp, Iso2022Jp, ShiftJis, EucKr,
    Replacement, Utf16Be, Utf16Le, XUserDefined,
    Iso8859_1, UsAscii, Iso8859_9, Iso8859_11, Tis620,
};
inline constexpr std::size_t kEncodingCount = 45;

// The canonical name, spelled as the WHATWG table spells it ("UTF-8", "windows-1252", ...);
// "ISO-8859-1", "US-ASCII", "ISO-8859-9", "ISO-8859-11" and "TIS-620" for those read apart.
std::string_view name(Encoding encoding);
// The encoding a label names: surrounding ASCII white space ignored, ASCII letters compared
// case-insensitively. None for a label the table lacks. The labels in the table of the
// encodings read apart name those, not the Windows code page.
std::optional<Encoding> from_label(std::string_view label);

enum class Detection : std::uint8_t { ByteOrderMark = 0, Declaration = 1, Default = 2 };

// A decoded document. `text` views the caller's bytes when they needed no conversion (valid
// UTF-8, or ASCII in an encoding that maps ASCII to itself), and `storage` otherwise; so it
// stays valid while both the input and this value live. Moving the value keeps `text` valid.
struct DecodedText {
    std::string_view text;
    std::string_view encoding;  // canonical name; static storage
    Detection detection = Detection::Default;
    std::unique_ptr<std::string> storage;  // null when `text` views the input
};

// The decoded text, or the one diagnostic (XSD1006 or XSD1007) that the caller appends. A
// failure to decode carries the line of the first bad byte, and says its column.
using Decoded = std::variant<DecodedText, diagnostics::Diagnostic>;

// Chooses the encoding of `bytes` and decodes them strictly. `uri` names the document in the
// diagnostic only. Beside bytes that do not decode, it refuses what XML's rules of encoding
// make fatal: a declaration that names another encoding than the byte-order mark, a second
// byte-order mark (only the first is the mark; U+FEFF after it is a character, which may not
// begin a document), UTF-16 without a mark, a UTF-16 label in a declaration written one byte
// per character, a label of an encoding that is not decoded (the WHATWG "replacement"), and
// UTF-32, known by its byte-order mark or by its first `<`.
// Only `<?xml` followed by white space begins a declaration, which is read whole however long.
Decoded decode_document(std::string_view bytes, std::string_view uri);
// The strict decoding step of decode_document: `bytes` after any byte-order mark.
Decoded finish(Encoding encoding, std::string_view bytes, Detection detection, std::string_view uri);

// Decodes `bytes` strictly, appending UTF-8 to `out`. False at the first malformed sequence,
// with `out` holding whatever was decoded before it.
bool decode(Encoding encoding, std::string_view bytes, std::string& out);

using utf8::is_utf8;
// `bytes` as UTF-8 text, each maximal ill-formed sequence replaced by U+FFFD. For texts that
// only show or search bytes, never for decoding a document.
std::string lossy_utf8(std::string_view bytes);

}  // namespace velmor::encoding
