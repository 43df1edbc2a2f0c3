// The XML name-character tests shared by loading, pattern translation, validation and the
// instance reader. They keep the values namespace that the name types of the value space use
// them under. XML 1.1 and the fifth edition of XML 1.0 have the same name characters, so one
// set of tests serves documents of both versions.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velmor::values {

// The classes of a byte in a name, for loops that pass over ASCII names without decoding.
inline constexpr std::uint8_t kNameStartByte = 1;  // may start a name
inline constexpr std::uint8_t kNameByte = 2;       // may continue one
// ':' has neither class: it is a name character that every caller treats apart (a QName's
// separator, refused in an NCName). Bytes from 0x80 have neither and must be decoded.
inline constexpr std::array<std::uint8_t, 256> kNameBytes = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = kNameStartByte | kNameByte;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = kNameStartByte | kNameByte;
    for (int c = '0'; c <= '9'; ++c) t[c] = kNameByte;
    t['_'] = kNameStartByte | kNameByte;
    t['-'] = t['.'] = kNameByte;
    return t;
}();

// NameStartChar and NameChar of XML 1.0, fifth edition (and of XML 1.1).
bool is_name_start_char(char32_t c);
bool is_name_char(char32_t c);
// A Name: a NameStartChar, then NameChars. Text that is not valid UTF-8 is no Name.
bool is_xml_name(std::string_view text);
// A Name without ":".
bool is_ncname(std::string_view text);
// One or more NameChars.
bool is_nmtoken(std::string_view text);

}  // namespace velmor::values
