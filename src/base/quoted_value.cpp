#include "base/quoted_value.hpp"

namespace velmor::quoting {

namespace {

constexpr std::string_view kCut = "…";

bool continues_a_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void cut_value(std::string& out, std::size_t from) {
    if (out.size() - from <= kQuotedValueBytes) return;
    std::size_t end = from + kQuotedValueBytes;
    while (end > from && continues_a_character(out[end])) --end;
    out.resize(end);
    out += kCut;
}

void append_quoted_value(std::string& out, std::string_view text) {
    out += '`';
    const std::size_t from = out.size();
    out += text.substr(0, kQuotedValueBytes + 4);
    cut_value(out, from);
    out += '`';
}

std::string quoted_value(std::string_view text) {
    std::string out;
    append_quoted_value(out, text);
    return out;
}

}  // namespace velmor::quoting
