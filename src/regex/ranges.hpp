// Sets of Unicode code points as sorted, disjoint, non-adjacent ranges: the character classes
// of the pattern engine. Values are small and copied freely while a pattern is parsed; a
// compiled program keeps one interned copy of each distinct class.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmor::regex {

inline constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
    friend bool operator==(const CodeRange&, const CodeRange&) = default;
};

class RangeSet {
public:
    RangeSet() = default;
    static RangeSet of(std::uint32_t first, std::uint32_t last);
    static RangeSet of(std::span<const CodeRange> ranges);

    // Adds [first, last]; keeps the invariant whatever the order of calls.
    void add(std::uint32_t first, std::uint32_t last);
    void add(const RangeSet& other);
    RangeSet complement() const;
    RangeSet intersect(const RangeSet& other) const;

    bool contains(std::uint32_t c) const;
    bool empty() const { return ranges_.empty(); }
    std::span<const CodeRange> ranges() const { return ranges_; }
    std::uint64_t hash() const;

    friend bool operator==(const RangeSet&, const RangeSet&) = default;

private:
    std::vector<CodeRange> ranges_;
};

}  // namespace velmor::regex
