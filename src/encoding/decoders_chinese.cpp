// gb18030 (which also decodes GBK) and Big5.
#include <algorithm>

#include "encoding/decoders.hpp"

namespace velmor::encoding::decoders {
namespace {

// One row of the four-byte table. Pointers from `pointer` up to the next row's pointer map to
// consecutive code points starting at `code_point`.
struct Gb18030Range {
    std::uint32_t pointer;
    std::uint32_t code_point;
};

#include "encoding/tables_big5.inc"
#include "encoding/tables_gb18030.inc"

// 0 where the four-byte pointer has no code point.
char32_t gb18030_ranges_code_point(std::uint32_t pointer) {
    // Pointers from 39420 to 188999, and pointers above 1237575, have no code point.
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
    // Pointer 7457 is answered here rather than by the rows.
    if (pointer == 7457) return 0xE7C7;
    // upper_bound finds the first row that starts after pointer, and the row before it holds
    // pointer. For instance, if rows began at 0 and 100, pointer 105 would give the second row's
    // code_point plus 5.
    const Gb18030Range* next = std::upper_bound(
        std::begin(kGb18030Ranges), std::end(kGb18030Ranges), pointer,
        [](std::uint32_t p, const Gb18030Range& range) { return p < range.pointer; });
    const Gb18030Range& range = *(next - 1);  // the first range starts at pointer 0
    return range.code_point + (pointer - range.pointer);
}

// The Big5 pointers whose character is a base letter with a combining mark.
struct Big5Pair {
    std::size_t pointer;
    char32_t first, second;
};
// These are checked before the index in big5, since each of them yields two code points.
constexpr Big5Pair kBig5Pairs[] = {
    {1133, 0x00CA, 0x0304}, {1135, 0x00CA, 0x030C}, {1164, 0x00EA, 0x0304}, {1166, 0x00EA, 0x030C},
};

}  // namespace

bool gb18030(std::string_view in, std::string& out) {
    return decode_ascii_compatible(in, out, [](std::string_view rest, std::string& out) -> std::size_t {
        unsigned char first = byte_at(rest, 0);
        if (first == 0x80) {
            append_utf8(out, 0x20AC);
            return 1;
        }
        // 0xFF is never a lead byte, and every form other than 0x80 needs at least a second byte.
        if (first == 0xFF || rest.size() < 2) return 0;
        unsigned char second = byte_at(rest, 1);
        // A second byte from 0x30 to 0x39 starts a four-byte sequence. Bytes one and three each
        // range over 126 values, and bytes two and four over 10 digits.
        if (in_range(second, 0x30, 0x39)) {
            if (rest.size() < 4) return 0;
            unsigned char third = byte_at(rest, 2), fourth = byte_at(rest, 3);
            if (!in_range(third, 0x81, 0xFE) || !in_range(fourth, 0x30, 0x39)) return 0;
            // The pointer is mixed radix: 81 30 81 30 gives 0, 81 30 81 31 gives 1, 81 30 82 30
            // gives 10, and 81 31 81 30 gives 1260.
            std::uint32_t pointer = (first - 0x81u) * (10 * 126 * 10) + (second - 0x30u) * (10 * 126) +
                                    (third - 0x81u) * 10 + (fourth - 0x30u);
            char32_t cp = gb18030_ranges_code_point(pointer);
            if (cp == 0) return 0;
            append_utf8(out, cp);
            return 4;
        }
        if (!in_range(second, 0x40, 0x7E) && !in_range(second, 0x80, 0xFE)) return 0;
        // Trails 0x40 to 0x7E and 0x80 to 0xFE form one run of 190 that skips 0x7F: 0x7E gives 62,
        // and 0x80 gives 63.
        std::size_t offset = second < 0x7F ? 0x40 : 0x41;
        char32_t cp = index_code_point(kGb18030, kGb18030First, (first - 0x81u) * 190 + (second - offset));
        if (cp == 0) return 0;
        append_utf8(out, cp);
        return 2;
    });
}

bool big5(std::string_view in, std::string& out) {
    return decode_ascii_compatible(in, out, [](std::string_view rest, std::string& out) -> std::size_t {
        unsigned char lead = byte_at(rest, 0);
        if (!in_range(lead, 0x81, 0xFE) || rest.size() < 2) return 0;
        unsigned char trail = byte_at(rest, 1);
        if (!in_range(trail, 0x40, 0x7E) && !in_range(trail, 0xA1, 0xFE)) return 0;
        // Big5 trails run 0x40 to 0x7E and then 0xA1 to 0xFE, 157 per lead: 0x7E gives 62, and
        // 0xA1 gives 63.
        std::size_t offset = trail < 0x7F ? 0x40 : 0x62;
        std::size_t pointer = (lead - 0x81u) * 157 + (trail - offset);
        for (const Big5Pair& pair : kBig5Pairs) {
            if (pair.pointer == pointer) {
                append_utf8(out, pair.first);
                append_utf8(out, pair.second);
                return 2;
            }
        }
        char32_t cp = index_code_point(kBig5, kBig5First, pointer);
        if (cp == 0) return 0;
        append_utf8(out, cp);
        return 2;
    });
}

}  // namespace velmor::encoding::decoders
