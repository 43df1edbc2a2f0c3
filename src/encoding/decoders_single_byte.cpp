// The single-byte encodings, x-user-defined, and the single-byte encodings XML reads apart from
// the WHATWG table: ISO 8859-1, US-ASCII, and the other parts of ISO 8859 the table folds into
// Windows code pages.
#include "encoding/decoders.hpp"

namespace velmor::encoding::decoders {
namespace {

#include "encoding/tables_single_byte.inc"

// `high` holds the code points of bytes 0x80 to 0xFF, 0 where a byte has none.
bool decode_by_table(const std::uint16_t (&high)[128], std::string_view in, std::string& out) {
    return decode_ascii_compatible(in, out, [&high](std::string_view rest, std::string& out) -> std::size_t {
        char32_t cp = high[byte_at(rest, 0) - 0x80];
        if (cp == 0) return 0;
        append_utf8(out, cp);
        return 1;
    });
}

}  // namespace

bool single_byte(std::size_t table, std::string_view in, std::string& out) {
    return decode_by_table(kSingleByte[table], in, out);
}

bool iso_8859_part(std::size_t table, std::string_view in, std::string& out) {
    return decode_by_table(kIso8859Parts[table], in, out);
}

bool x_user_defined(std::string_view in, std::string& out) {
    return decode_ascii_compatible(in, out, [](std::string_view rest, std::string& out) -> std::size_t {
        append_utf8(out, 0xF780 + byte_at(rest, 0) - 0x80);
        return 1;
    });
}

bool iso_8859_1(std::string_view in, std::string& out) {
    return decode_ascii_compatible(in, out, [](std::string_view rest, std::string& out) -> std::size_t {
        append_utf8(out, byte_at(rest, 0));
        return 1;
    });
}

bool us_ascii(std::string_view in, std::string& out) {
    return decode_ascii_compatible(in, out, [](std::string_view, std::string&) -> std::size_t { return 0; });
}

}  // namespace velmor::encoding::decoders
