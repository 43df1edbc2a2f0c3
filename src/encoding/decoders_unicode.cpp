// The lossy UTF-8 view, UTF-16LE/BE.
#include <cstring>

#include "encoding/decoders.hpp"
#include "encoding/encoding.hpp"

namespace velmor::encoding {
namespace decoders {

bool utf16(std::string_view in, bool big_endian, std::string& out) {
    // Reads the 16-bit unit at byte i in the chosen order: bytes 00 3C give 0x003C big-endian and
    // 0x3C00 little-endian.
    auto unit = [&](std::size_t i) -> char32_t {
        auto a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
        return big_endian ? (char32_t{a} << 8 | b) : (char32_t{b} << 8 | a);
    };
    // An odd byte count leaves half a unit, so decoding fails before anything is appended.
    if (in.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < in.size(); i += 2) {
        char32_t cu = unit(i);
        // A trail surrogate with no lead surrogate before it is an error.
        if (cu >= 0xDC00 && cu <= 0xDFFF) return false;
        if (cu >= 0xD800 && cu <= 0xDBFF) {
            // A lead surrogate needs a whole trail unit after it.
            if (i + 4 > in.size()) return false;
            char32_t trail = unit(i + 2);
            if (trail < 0xDC00 || trail > 0xDFFF) return false;
            // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, and the extra step
            // of 2 skips the trail.
            cu = 0x10000 + ((cu - 0xD800) << 10) + (trail - 0xDC00);
            i += 2;
        }
        append_utf8(out, cu);
    }
    return true;
}

}  // namespace decoders

std::string lossy_utf8(std::string_view bytes) {
    // Paths and names are nearly always well-formed already: those are copied whole.
    if (utf8::is_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Valid sequences are copied as they are. Each invalid step appends the fixed replacement
        // bytes instead and is skipped by its reported length.
        auto step = utf8::utf8_step(bytes.substr(i));
        if (step.valid) {
            out.append(bytes.substr(i, step.length));
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += step.length;
    }
    return out;
}

}  // namespace velmor::encoding
