// Texts between the core's UTF-8 strings and Python's str.
#pragma once

#include <string>
#include <string_view>

#include "python/ref.hpp"

namespace velmor::python {

// A new str from UTF-8 text; bytes that are not UTF-8 become U+FFFD, so making it fails only
// for want of memory.
PyObject* new_text(std::string_view text);

// `text` as a double-quoted literal with its escapes, the way exceptions and reprs quote a value the
// caller gave, which may hold anything: a double quote and a backslash get a backslash, tab,
// carriage return, line feed and NUL are written \t, \r, \n and \0, and every other character
// that does not print as \u{hex}. The core's messages quote names and values in backticks
// instead (base/quoted.hpp, base/quoted_value.hpp).
std::string escaped_literal(std::string_view text);

// The same with combining marks written as \u{hex} too, for a repr where a mark would
// otherwise join the quote or the character before it.
std::string repr_literal(std::string_view text);

}  // namespace velmor::python
