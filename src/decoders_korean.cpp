// EUC-KR.
#include "decoders.hpp"

namespace velmor::encoding::decoders {
namespace {

#include "encoding_euc_kr.inc"

}  // namespace

bool euc_kr(std::string_view in, std::string& out) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char lead = at(i);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // A lead byte from 0x81 to 0xFE needs a trail byte after it, so a lead as the last byte
        // fails.
        if (!in_range(lead, 0x81, 0xFE) || i + 1 >= n) return false;
        unsigned char trail = at(i + 1);
        if (!in_range(trail, 0x41, 0xFE)) return false;
        // Each lead has 190 trail values: 81 41 gives pointer 0, and 82 41 gives pointer 190.
        char32_t cp = index_code_point(kEucKr, kEucKrFirst, (lead - 0x81u) * 190 + (trail - 0x41u));
        // An index entry of 0 means the pointer has no code point.
        if (cp == 0) return false;
        append_utf8(out, cp);
        i += 2;
    }
    return true;
}

}  // namespace velmor::encoding::decoders
