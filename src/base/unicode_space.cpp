#include "base/unicode_space.hpp"

namespace velmor::unicode_space {
namespace {

// The first position from `i` on that no white space stands at.
std::size_t skip_space(std::string_view text, std::size_t i) {
    while (i < text.size()) {
        const std::size_t n = length_at(text, i);
        if (n == 0) break;
        i += n;
    }
    return i;
}

}  // namespace

std::string_view trim(std::string_view text) {
    std::size_t i = skip_space(text, 0);
    if (i == text.size()) return {};
    const std::size_t begin = i;
    std::size_t end = i;
    while (i < text.size()) {
        if (const std::size_t n = length_at(text, i)) {
            i += n;
        } else {
            end = ++i;
        }
    }
    return text.substr(begin, end - begin);
}

std::optional<std::string_view> Items::next() {
    std::size_t i = skip_space(rest_, 0);
    if (i == rest_.size()) {
        rest_ = {};
        return std::nullopt;
    }
    const std::size_t start = i;
    while (i < rest_.size() && length_at(rest_, i) == 0) ++i;
    const std::string_view item = rest_.substr(start, i - start);
    rest_.remove_prefix(i);
    return item;
}

}  // namespace velmor::unicode_space
