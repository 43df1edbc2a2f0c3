// The strict decoders behind encoding::decode, one function per decoder family, and the helpers
// they share. Each appends UTF-8 to `out` and returns false at the first malformed sequence;
// since strict decoding stops there, none needs the input-restoring steps that a replacing
// decoder takes after an error. Internal to the encoding module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace velmor::encoding::decoders {

using utf8::append_utf8;

inline bool in_range(unsigned char byte, unsigned char lo, unsigned char hi) {
    return byte >= lo && byte <= hi;
}

// The code point at `pointer` of an index stored from pointer `first` on; 0 for none.
template <class T, std::size_t N>
char32_t index_code_point(const T (&index)[N], std::size_t first, std::size_t pointer) {
    if (pointer < first || pointer - first >= N) return 0;
    return index[pointer - first];
}

// The length of the leading run of ASCII bytes.
using utf8::ascii_prefix;

inline unsigned char byte_at(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

// The loop of every decoder that maps ASCII bytes to themselves: ASCII runs are copied, and
// `step(rest, out)` decodes the character that begins with the non-ASCII byte `rest[0]`,
// appending it and returning its length in bytes, or 0 when it is malformed.
template <class Step>
bool decode_ascii_compatible(std::string_view in, std::string& out, Step step) {
    while (!in.empty()) {
        std::size_t ascii = ascii_prefix(in);
        out.append(in.substr(0, ascii));
        in.remove_prefix(ascii);
        if (in.empty()) break;
        std::size_t length = step(in, out);
        if (length == 0) return false;
        in.remove_prefix(length);
    }
    return true;
}

using utf8::Utf8Step;
using utf8::utf8_step;

bool utf16(std::string_view in, bool big_endian, std::string& out);
// `table` is the position of the encoding among the single-byte encodings.
bool single_byte(std::size_t table, std::string_view in, std::string& out);
// `table` is the position of the encoding among ISO-8859-9, ISO-8859-11 and TIS-620.
bool iso_8859_part(std::size_t table, std::string_view in, std::string& out);
bool x_user_defined(std::string_view in, std::string& out);
bool iso_8859_1(std::string_view in, std::string& out);
bool us_ascii(std::string_view in, std::string& out);
bool gb18030(std::string_view in, std::string& out);
bool big5(std::string_view in, std::string& out);
bool euc_jp(std::string_view in, std::string& out);
bool iso_2022_jp(std::string_view in, std::string& out);
bool shift_jis(std::string_view in, std::string& out);
bool euc_kr(std::string_view in, std::string& out);

}  // namespace velmor::encoding::decoders
