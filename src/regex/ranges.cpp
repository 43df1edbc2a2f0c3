#include "regex/ranges.hpp"

#include <algorithm>
#include <string_view>

#include "base/hash.hpp"

namespace velmor::regex {
namespace {

bool by_first(const CodeRange& a, const CodeRange& b) { return a.first < b.first; }

// Appends `r` to ranges sorted by their first code point, merging it with the last one when
// the two overlap or touch.
void append_merged(std::vector<CodeRange>& ranges, CodeRange r) {
    if (!ranges.empty() && r.first <= ranges.back().last + 1) {
        ranges.back().last = std::max(ranges.back().last, r.last);
    } else {
        ranges.push_back(r);
    }
}

}  // namespace

RangeSet RangeSet::of(std::uint32_t first, std::uint32_t last) {
    RangeSet set;
    set.add(first, last);
    return set;
}

RangeSet RangeSet::of(std::span<const CodeRange> ranges) {
    // Sorted first and merged in one pass: adding one range at a time would shift the ranges
    // after it each time, quadratic for ranges in descending order.
    std::vector<CodeRange> sorted(ranges.begin(), ranges.end());
    std::sort(sorted.begin(), sorted.end(), by_first);
    RangeSet set;
    for (CodeRange r : sorted) {
        if (r.first <= r.last) append_merged(set.ranges_, r);
    }
    return set;
}

void RangeSet::add(std::uint32_t first, std::uint32_t last) {
    if (first > last) return;
    // Ranges mostly arrive in ascending order (tables, class members), so appending is the
    // common case; anything else is merged in place.
    if (ranges_.empty() || first > ranges_.back().last + 1) {
        ranges_.push_back({first, last});
        return;
    }
    auto it = std::lower_bound(ranges_.begin(), ranges_.end(), first,
                               [](const CodeRange& r, std::uint32_t c) { return r.last + 1 < c; });
    // `it` is the first range that touches or follows [first, last].
    if (it == ranges_.end() || last + 1 < it->first) {
        ranges_.insert(it, {first, last});
        return;
    }
    it->first = std::min(it->first, first);
    auto end = it + 1;
    while (end != ranges_.end() && end->first <= last + 1) {
        last = std::max(last, end->last);
        ++end;
    }
    it->last = std::max(it->last, last);
    ranges_.erase(it + 1, end);
}

void RangeSet::add(const RangeSet& other) {
    if (ranges_.empty()) {
        ranges_ = other.ranges_;
        return;
    }
    std::vector<CodeRange> merged;
    merged.reserve(ranges_.size() + other.ranges_.size());
    std::merge(ranges_.begin(), ranges_.end(), other.ranges_.begin(), other.ranges_.end(),
               std::back_inserter(merged), by_first);
    ranges_.clear();
    for (CodeRange r : merged) append_merged(ranges_, r);
}

RangeSet RangeSet::complement() const {
    RangeSet out;
    std::uint32_t next = 0;
    for (CodeRange r : ranges_) {
        if (r.first > next) out.ranges_.push_back({next, r.first - 1});
        next = r.last + 1;
    }
    if (next <= kMaxCodePoint) out.ranges_.push_back({next, kMaxCodePoint});
    return out;
}

RangeSet RangeSet::intersect(const RangeSet& other) const {
    RangeSet out;
    std::size_t i = 0, j = 0;
    while (i < ranges_.size() && j < other.ranges_.size()) {
        CodeRange a = ranges_[i], b = other.ranges_[j];
        std::uint32_t first = std::max(a.first, b.first);
        std::uint32_t last = std::min(a.last, b.last);
        if (first <= last) out.ranges_.push_back({first, last});
        if (a.last < b.last) {
            ++i;
        } else {
            ++j;
        }
    }
    return out;
}

bool RangeSet::contains(std::uint32_t c) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                               [](std::uint32_t v, const CodeRange& r) { return v < r.first; });
    return it != ranges_.begin() && c <= (it - 1)->last;
}

std::uint64_t RangeSet::hash() const {
    return hash_bytes(std::string_view(reinterpret_cast<const char*>(ranges_.data()),
                                       ranges_.size() * sizeof(CodeRange)));
}

}  // namespace velmor::regex
