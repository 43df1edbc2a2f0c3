#include "encoding/encoding.hpp"

#include <algorithm>
#include <array>

#include "encoding/decoders.hpp"
#include "base/internal_error.hpp"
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

static_assert(std::size(kEncodingNames) == kEncodingCount);

// The XML declaration is looked for only here, so the search costs the same for any document.
constexpr std::size_t kDeclarationWindow = 1024;

constexpr std::string_view kUnknownEncodingHelp =
    "use an encoding label from the WHATWG Encoding Standard, such as UTF-8";

constexpr std::array<std::string_view, 3> kInvalidBytesHelp = {
    "the byte-order mark disagrees with the document's contents",  // ByteOrderMark
    "the XML declaration may name the wrong encoding",              // Declaration
    "no encoding was declared, so UTF-8 was assumed",               // Default
};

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

// `text` without its leading Unicode white space.
std::string_view skip_white_space(std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = unicode_space::length_at(text, 0);
        if (n == 0) break;
        text.remove_prefix(n);
    }
    return text;
}

// The encoding label of an XML declaration at the start of `head` (valid UTF-8), if it has
// one. Deliberately loose: it finds the label of any declaration a parser would accept.
std::optional<std::string_view> declared_label(std::string_view head) {
    std::size_t close = head.find("?>");
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view decl = skip_white_space(head.substr(0, close));
    if (!decl.starts_with("<?xml")) return std::nullopt;
    std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = skip_white_space(decl.substr(at + 8));
    if (!rest.starts_with('=')) return std::nullopt;
    rest = skip_white_space(rest.substr(1));
    if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) return std::nullopt;
    std::size_t end = rest.find(rest[0], 1);
    if (end == std::string_view::npos) return std::nullopt;
    return rest.substr(1, end - 1);
}

}  // namespace

std::string_view name(Encoding encoding) { return kEncodingNames[static_cast<std::size_t>(encoding)]; }

std::optional<Encoding> from_label(std::string_view label) {
    while (!label.empty() && is_ascii_white_space(label.front())) label.remove_prefix(1);
    while (!label.empty() && is_ascii_white_space(label.back())) label.remove_suffix(1);
    if (label.empty() || label.size() > kLongestLabel) return std::nullopt;
    char lower[kLongestLabel];
    std::transform(label.begin(), label.end(), lower,
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    std::string_view key(lower, label.size());
    auto it = std::lower_bound(std::begin(kLabels), std::end(kLabels), key,
                               [](const LabelEntry& e, std::string_view k) { return e.label < k; });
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
        // Names encodings that are refused outright: any content at all is an error.
        return bytes.empty();
    case Encoding::Utf16Be:
        return decoders::utf16(bytes, true, out);
    case Encoding::Utf16Le:
        return decoders::utf16(bytes, false, out);
    case Encoding::XUserDefined:
        return decoders::x_user_defined(bytes, out);
    default:
        throw InternalError("decode: encoding out of range");
    }
}

Decoded finish(Encoding encoding, std::string_view bytes, Detection detection, std::string_view uri) {
    auto invalid = [&] {
        std::string message = "bytes are not valid ";
        message += name(encoding);
        return Decoded(std::in_place_type<Diagnostic>,
                       Diagnostic::error(DiagCode::XSD1007, message)
                           .at(Span::unlabelled(uri, 0))
                           .with_help(kInvalidBytesHelp[static_cast<std::size_t>(detection)]));
    };
    bool unchanged = encoding == Encoding::Utf8
                         ? is_utf8(bytes)
                         : maps_ascii_to_itself(encoding) && decoders::ascii_prefix(bytes) == bytes.size();
    if (unchanged) return DecodedText{bytes, name(encoding), detection, nullptr};
    if (encoding == Encoding::Utf8) return invalid();

    auto storage = std::make_unique<std::string>();
    storage->reserve(bytes.size() + bytes.size() / 2);
    if (!decode(encoding, bytes, *storage)) return invalid();
    std::string_view text = *storage;
    return DecodedText{text, name(encoding), detection, std::move(storage)};
}

Decoded decode_document(std::string_view bytes, std::string_view uri) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return finish(Encoding::Utf8, bytes.substr(3), Detection::ByteOrderMark, uri);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return finish(Encoding::Utf16Be, bytes.substr(2), Detection::ByteOrderMark, uri);
    }
    // FF FE 00 00 would begin UTF-32LE, which is not decoded: it counts as no mark.
    if (bytes.starts_with("\xFF\xFE") && !(bytes.size() >= 4 && bytes[2] == 0 && bytes[3] == 0)) {
        return finish(Encoding::Utf16Le, bytes.substr(2), Detection::ByteOrderMark, uri);
    }

    std::string_view head = bytes.substr(0, kDeclarationWindow);
    std::string lossy;
    if (!is_utf8(head)) {
        lossy = lossy_utf8(head);
        head = lossy;
    }
    if (auto label = declared_label(head)) {
        auto encoding = from_label(*label);
        if (!encoding) {
            std::string message = "unknown encoding `";
            message += *label;
            message += '`';
            return Decoded(std::in_place_type<Diagnostic>, Diagnostic::error(DiagCode::XSD1006, message)
                                                               .at(Span::unlabelled(uri, 0))
                                                               .with_help(kUnknownEncodingHelp));
        }
        return finish(*encoding, bytes, Detection::Declaration, uri);
    }
    return finish(Encoding::Utf8, bytes, Detection::Default, uri);
}

}  // namespace velmor::encoding
