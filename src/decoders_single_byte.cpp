// The single-byte encodings and x-user-defined.
#include "decoders.hpp"

namespace velmor::encoding::decoders {
namespace {

#include "encoding_single_byte.inc"

}  // namespace

bool single_byte(std::size_t table, std::string_view in, std::string& out) {
    // Entry 0 of the table is byte 0x80, so a byte reads entry byte minus 0x80.
    const std::uint16_t* high = kSingleByte[table];
    for (char c : in) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
            continue;
        }
        char32_t cp = high[byte - 0x80];
        // A 0 entry means the byte has no character in this encoding, and decoding stops there.
        if (cp == 0) return false;
        append_utf8(out, cp);
    }
    return true;
}

bool x_user_defined(std::string_view in, std::string& out) {
    for (char c : in) {
        auto byte = static_cast<unsigned char>(c);
        // Non-ASCII bytes map to one contiguous run: 0x80 gives U+F780, and 0xFF gives U+F7FF.
        append_utf8(out, byte < 0x80 ? char32_t{byte} : char32_t{0xF780} + byte - 0x80);
    }
    return true;
}

}  // namespace velmor::encoding::decoders
