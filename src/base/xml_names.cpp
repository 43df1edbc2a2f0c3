#include "base/xml_names.hpp"

#include <iterator>

#include "base/utf8.hpp"

namespace velmor::values {
namespace {

struct Range {
    char32_t first, last;
};
// NameStartChar above ASCII.
constexpr Range kStartRanges[] = {
    {0xC0, 0xD6},       {0xD8, 0xF6},       {0xF8, 0x2FF},      {0x370, 0x37D},
    {0x37F, 0x1FFF},    {0x200C, 0x200D},   {0x2070, 0x218F},   {0x2C00, 0x2FEF},
    {0x3001, 0xD7FF},   {0xF900, 0xFDCF},   {0xFDF0, 0xFFFD},   {0x10000, 0xEFFFF},
};
// NameChar beyond NameStartChar, above ASCII.
constexpr Range kNameOnlyRanges[] = {{0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}};

bool in_ranges(char32_t c, const Range* first, const Range* last) {
    for (; first != last; ++first) {
        if (c < first->first) return false;  // sorted
        if (c <= first->last) return true;
    }
    return false;
}

// Shared body of the three name tests. `allow_colon` false makes ":" end the match.
bool names_all(std::string_view text, bool need_start, bool allow_colon) {
    if (text.empty()) return false;
    std::size_t i = 0;
    bool first = true;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        bool ok;
        if (b < 0x80) {
            ++i;
            const std::uint8_t cls = kNameBytes[b];
            ok = b == ':' ? allow_colon
                          : ((first && need_start) ? (cls & kNameStartByte) != 0 : (cls & kNameByte) != 0);
        } else {
            char32_t c = utf8::decode_utf8(text, i);
            ok = (first && need_start) ? is_name_start_char(c) : is_name_char(c);
        }
        if (!ok) return false;
        first = false;
    }
    return true;
}

}  // namespace

bool is_name_start_char(char32_t c) {
    if (c < 0x80) return c == ':' || (kNameBytes[c] & kNameStartByte) != 0;
    return in_ranges(c, std::begin(kStartRanges), std::end(kStartRanges));
}

bool is_name_char(char32_t c) {
    if (c < 0x80) return c == ':' || (kNameBytes[c] & kNameByte) != 0;
    return is_name_start_char(c) ||
           in_ranges(c, std::begin(kNameOnlyRanges), std::end(kNameOnlyRanges));
}

bool is_xml_name(std::string_view text) { return names_all(text, true, true); }
bool is_ncname(std::string_view text) { return names_all(text, true, false); }
bool is_nmtoken(std::string_view text) { return names_all(text, false, true); }

}  // namespace velmor::values
