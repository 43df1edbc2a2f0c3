#include "python/text.hpp"

#include <cstdio>

#include "base/utf8.hpp"
#include "regex/unicode.hpp"

namespace velmor::python {
namespace {

// Control, format, surrogate, private-use and unassigned characters, and the separators other
// than the space: what would be invisible, or would move the text, inside a message.
bool prints(std::uint32_t c, bool marks_escaped) {
    if (c >= 0x20 && c < 0x7F) return true;
    static const regex::RangeSet* const other = regex::general_category("C");
    static const regex::RangeSet* const separator = regex::general_category("Z");
    static const regex::RangeSet* const mark = regex::general_category("M");
    if (other != nullptr && other->contains(c)) return false;
    if (separator != nullptr && separator->contains(c)) return false;
    return !(marks_escaped && mark != nullptr && mark->contains(c));
}

void append_escape(std::string& out, std::uint32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
    out += buffer;
}

}  // namespace

PyObject* new_text(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

static std::string quote(std::string_view text, bool marks_escaped) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const std::uint32_t c = utf8::decode_utf8(text, pos);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\t': out += "\\t"; continue;
        case '\r': out += "\\r"; continue;
        case '\n': out += "\\n"; continue;
        case '\0': out += "\\0"; continue;
        default: break;
        }
        if (c == utf8::kInvalidUtf8) {
            append_escape(out, 0xFFFD);
        } else if (prints(c, marks_escaped)) {
            out.append(text.substr(start, pos - start));
        } else {
            append_escape(out, c);
        }
    }
    out += '"';
    return out;
}

std::string escaped_literal(std::string_view text) { return quote(text, false); }

std::string repr_literal(std::string_view text) { return quote(text, true); }

}  // namespace velmor::python
