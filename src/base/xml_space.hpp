// XML white space: space, tab, line feed and carriage return. It is what an XSD type's
// `collapse` removes and what separates the tokens of an identity-constraint path, so schema
// attributes read by their types and path texts are split by it, not by the wider Unicode set.
// A validation run asks this question everywhere: list items are split only here (a no-break
// space is a character of an item), and text between the children of element-only content is
// ignorable only when it holds these four characters and nothing else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::xml_space {

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// `text` without leading and trailing white space.
constexpr std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// `text` as white space `collapse` leaves it: trimmed, each inner run one space.
inline std::string collapse(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (const char c : trim(text)) {
        if (is_space(c)) {
            pending_space = true;
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        out += c;
    }
    return out;
}

// The runs of `text` between runs of white space, in order, empty runs dropped: the items of a
// collapsed list. Borrows the text.
class Items {
public:
    explicit Items(std::string_view text) : rest_(text) {}
    std::optional<std::string_view> next() {
        std::size_t i = 0;
        while (i < rest_.size() && is_space(rest_[i])) ++i;
        if (i == rest_.size()) {
            rest_ = {};
            return std::nullopt;
        }
        const std::size_t start = i;
        while (i < rest_.size() && !is_space(rest_[i])) ++i;
        const std::string_view item = rest_.substr(start, i - start);
        rest_.remove_prefix(i);
        return item;
    }

private:
    std::string_view rest_;
};

}  // namespace velmor::xml_space
