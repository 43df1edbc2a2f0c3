// The XML name-character tests shared by loading, pattern translation and validation. They
// keep the values namespace that the name types of the value space use them under.
#pragma once

#include <string_view>

namespace velmor::values {

// NameStartChar and NameChar of XML 1.0, fifth edition.
bool is_name_start_char(char32_t c);
bool is_name_char(char32_t c);
// A Name: a NameStartChar, then NameChars. Text that is not valid UTF-8 is no Name.
bool is_xml_name(std::string_view text);
// A Name without ":".
bool is_ncname(std::string_view text);
// One or more NameChars.
bool is_nmtoken(std::string_view text);

}  // namespace velmor::values
