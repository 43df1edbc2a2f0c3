#include "base/spelling.hpp"

#include <algorithm>
#include <array>

namespace velmor::names {

std::size_t spelling_distance(std::string_view a, std::string_view b) {
    constexpr std::size_t kMax = kNotCompared;
    if (a.size() >= kMax || b.size() >= kMax) return kMax;
    std::array<std::size_t, kMax> row{};
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace velmor::names
