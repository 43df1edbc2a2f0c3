#include "values/value_forms.hpp"

#include <array>

#include "values/atomic_digits.hpp"
#include "base/quoted_value.hpp"
#include "base/utf8.hpp"

namespace velmor::values {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kPad = -2;
constexpr std::int8_t kSkip = -3;

constexpr std::array<std::int8_t, 256> make_base64_table() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int k = 0; k < 64; ++k) t[static_cast<unsigned char>(kBase64Alphabet[k])] = k;
    t['='] = kPad;
    for (unsigned char c : {' ', '\t', '\n', '\f', '\r'}) t[c] = kSkip;
    return t;
}
constexpr auto kBase64 = make_base64_table();

using atomic::i128;
using atomic::u128;
using atomic::digits::kI128Max;
constexpr i128 kI128Min = -kI128Max - 1;

}  // namespace

std::string ValueError::text() const {
    std::string out;
    quoting::append_quoted_value(out, lexical);
    out += " is not a valid ";
    out += datatypes::text(builtin);
    out += ": ";
    out += message;
    return out;
}

ValueError err(datatypes::Builtin builtin, std::string_view lexical, std::string_view message) {
    return ValueError{std::string(lexical), std::string(message), builtin};
}

ValueError refuse(Refusals refusals, datatypes::Builtin builtin, std::string_view lexical,
                  std::string_view message) {
    if (refusals == Refusals::Silent) return ValueError{{}, {}, builtin};
    return err(builtin, lexical, message);
}

std::optional<bool> boolean_form(std::string_view text) {
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return std::nullopt;
}

bool is_language(std::string_view text) {
    if (text.empty()) return false;
    bool first = true;
    std::size_t start = 0;
    while (true) {
        std::size_t dash = text.find('-', start);
        std::string_view tag = text.substr(start, dash == std::string_view::npos ? dash : dash - start);
        if (tag.empty() || tag.size() > 8) return false;
        for (char c : tag) {
            if (!is_ascii_letter(c) && (first || !atomic::digits::is_digit(c))) return false;
        }
        if (dash == std::string_view::npos) return true;
        first = false;
        start = dash + 1;
    }
}

Result<QNameParts> split_qname(std::string_view text) {
    QNameParts parts;
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        parts.local = text;
    } else {
        parts.prefix = text.substr(0, colon);
        parts.local = text.substr(colon + 1);
        if (parts.local.find(':') != std::string_view::npos) {
            return err(datatypes::Builtin::QName, text, "a QName has at most one colon");
        }
    }
    if ((parts.prefix && !is_ncname(*parts.prefix)) || !is_ncname(parts.local)) {
        return err(datatypes::Builtin::QName, text, "both parts of a QName must be NCNames");
    }
    return parts;
}

std::optional<IntegerRange> integer_range(datatypes::Builtin builtin) {
    using B = datatypes::Builtin;
    constexpr i128 kLongMax = INT64_MAX;
    switch (builtin) {
        case B::Integer: return IntegerRange{kI128Min, kI128Max};
        case B::NonPositiveInteger: return IntegerRange{kI128Min, 0};
        case B::NegativeInteger: return IntegerRange{kI128Min, -1};
        case B::Long: return IntegerRange{-kLongMax - 1, kLongMax};
        case B::Int: return IntegerRange{INT32_MIN, INT32_MAX};
        case B::Short: return IntegerRange{INT16_MIN, INT16_MAX};
        case B::Byte: return IntegerRange{INT8_MIN, INT8_MAX};
        case B::NonNegativeInteger: return IntegerRange{0, kI128Max};
        case B::UnsignedLong: return IntegerRange{0, UINT64_MAX};
        case B::UnsignedInt: return IntegerRange{0, UINT32_MAX};
        case B::UnsignedShort: return IntegerRange{0, UINT16_MAX};
        case B::UnsignedByte: return IntegerRange{0, UINT8_MAX};
        case B::PositiveInteger: return IntegerRange{1, kI128Max};
        default: return std::nullopt;
    }
}

Result<__int128> read_integer(datatypes::Builtin builtin, std::string_view lexical,
                              std::string_view normalized, Refusals refusals) {
    std::optional<IntegerRange> range = integer_range(builtin);
    if (!range) throw InternalError("values::read_integer: not an integer type");
    std::string_view body = normalized;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    // The magnitude must fit a signed 128-bit number before the sign is applied, so the
    // smallest 128-bit number is refused like any other too-long run of digits.
    u128 read = 0;
    if (body.empty() || !atomic::digits::all_digits(body)) {
        return refuse(refusals, builtin, lexical, "expected an integer");
    }
    const bool held = atomic::digits::accumulate(read, body) && read <= static_cast<u128>(kI128Max);
    // Past 128 bits, a type bounded on that side refuses the value by its own range; an
    // unbounded one meets the limit of this implementation, which the message owns up to.
    if (!held && (negative ? range->smallest == kI128Min : range->largest == kI128Max)) {
        if (refusals == Refusals::Silent) return refuse(refusals, builtin, lexical, {});
        std::string message = "outside the range velmor supports (";
        write_integer(-kI128Max, message);
        message += "..=";
        write_integer(kI128Max, message);
        message += "), which is a limit of velmor and not of the document: ";
        message += datatypes::text(builtin);
        message += " is unbounded";
        return err(builtin, lexical, message);
    }
    const i128 magnitude = held ? static_cast<i128>(read) : kI128Max;
    i128 value = negative ? -magnitude : magnitude;
    if (!held || value < range->smallest || value > range->largest) {
        if (refusals == Refusals::Silent) return refuse(refusals, builtin, lexical, {});
        std::string message = "outside the range of ";
        message += datatypes::text(builtin);
        message += " (";
        write_integer(range->smallest, message);
        message += "..=";
        write_integer(range->largest, message);
        message += ')';
        return err(builtin, lexical, message);
    }
    return value;
}

void write_integer(__int128 value, std::string& out) { atomic::digits::append_i128(out, value); }

std::optional<Bytes> hex_decode(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes out(text.size() / 2);
    for (std::size_t k = 0; k < out.size(); ++k) {
        int hi = hex_value(text[2 * k]);
        int lo = hex_value(text[2 * k + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[k] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

std::optional<Bytes> base64_decode(std::string_view text) {
    std::size_t significant = 0;
    for (char c : text) significant += kBase64[static_cast<unsigned char>(c)] != kSkip;
    if (significant % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(significant / 4 * 3);
    std::int8_t group[4];
    std::size_t filled = 0;
    bool padded = false;
    for (char c : text) {
        std::int8_t v = kBase64[static_cast<unsigned char>(c)];
        if (v == kSkip) continue;
        if (v == -1) return std::nullopt;
        group[filled++] = v;
        if (filled < 4) continue;
        filled = 0;
        // Padding ends the text.
        if (padded) return std::nullopt;
        if (group[0] == kPad || group[1] == kPad) return std::nullopt;
        if (group[2] == kPad && group[3] != kPad) return std::nullopt;
        // The bits past the last whole byte must be zero, so each value has one lexical form
        // up to white space: `AB==` and `AAB=` are not base64Binary.
        if (group[2] == kPad && (group[1] & 0x0F) != 0) return std::nullopt;
        if (group[2] != kPad && group[3] == kPad && (group[2] & 0x03) != 0) return std::nullopt;
        padded = group[3] == kPad;
        std::uint32_t bits = static_cast<std::uint32_t>(group[0]) << 18 |
                             static_cast<std::uint32_t>(group[1]) << 12;
        out.push_back(static_cast<std::uint8_t>(bits >> 16));
        if (group[2] == kPad) continue;
        bits |= static_cast<std::uint32_t>(group[2]) << 6;
        out.push_back(static_cast<std::uint8_t>(bits >> 8));
        if (group[3] == kPad) continue;
        bits |= static_cast<std::uint32_t>(group[3]);
        out.push_back(static_cast<std::uint8_t>(bits));
    }
    return out;
}

void write_hex(const Bytes& bytes, std::string& out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.reserve(out.size() + bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
}

void write_base64(const Bytes& bytes, std::string& out) {
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    std::size_t k = 0;
    for (; k + 3 <= bytes.size(); k += 3) {
        std::uint32_t bits = std::uint32_t{bytes[k]} << 16 | std::uint32_t{bytes[k + 1]} << 8 |
                             bytes[k + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += kBase64Alphabet[(bits >> shift) & 63];
    }
    std::size_t left = bytes.size() - k;
    if (left == 0) return;
    std::uint32_t bits = std::uint32_t{bytes[k]} << 16;
    if (left == 2) bits |= std::uint32_t{bytes[k + 1]} << 8;
    out += kBase64Alphabet[(bits >> 18) & 63];
    out += kBase64Alphabet[(bits >> 12) & 63];
    out += left == 2 ? kBase64Alphabet[(bits >> 6) & 63] : '=';
    out += '=';
}

}  // namespace velmor::values
