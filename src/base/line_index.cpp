#include "base/line_index.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace velmor::load {

LineIndex LineIndex::build(std::string_view text) {
    LineIndex index;
    index.starts.push_back(0);
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* p = begin; p < end;) {
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (lf == nullptr) break;
        p = static_cast<const char*>(lf) + 1;
        index.starts.push_back(static_cast<std::uint64_t>(p - begin));
    }
    return index;
}

std::uint32_t LineIndex::line(std::uint64_t offset) const {
    const auto count = std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin();
    const auto clamped = std::min<std::uint64_t>(std::max<std::int64_t>(count, 1),
                                                 std::numeric_limits<std::uint32_t>::max());
    return static_cast<std::uint32_t>(clamped);
}

}  // namespace velmor::load
