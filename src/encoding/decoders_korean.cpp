// EUC-KR.
#include "encoding/decoders.hpp"

namespace velmor::encoding::decoders {
namespace {

#include "encoding/tables_euc_kr.inc"

}  // namespace

bool euc_kr(std::string_view in, std::string& out) {
    return decode_ascii_compatible(in, out, [](std::string_view rest, std::string& out) -> std::size_t {
        unsigned char lead = byte_at(rest, 0);
        // Needs a lead from 0x81 to 0xFE plus one more byte. Returning 0 makes
        // decode_ascii_compatible fail.
        if (!in_range(lead, 0x81, 0xFE) || rest.size() < 2) return 0;
        unsigned char trail = byte_at(rest, 1);
        if (!in_range(trail, 0x41, 0xFE)) return 0;
        // Each lead has 190 trail values, 0x41 to 0xFE: 81 41 gives pointer 0, and 82 41 gives
        // pointer 190.
        char32_t cp = index_code_point(kEucKr, kEucKrFirst, (lead - 0x81u) * 190 + (trail - 0x41u));
        if (cp == 0) return 0;
        append_utf8(out, cp);
        // Each non-ASCII character read here is two bytes long.
        return 2;
    });
}

}  // namespace velmor::encoding::decoders
