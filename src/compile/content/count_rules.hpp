// When a follow-list entry of an automaton with counters may be taken, and what it does to the
// count of the counted term the positions belong to. The matcher keeps, per current position,
// the counts that reach it as a few spans; the rules below read the lowest and the highest of
// them, and shift each span, so the answers are exact while the spans suffice and never stricter
// than the model past them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/model.hpp"

namespace velmor::content {

// The occurrences of a counted term reaching one position; [0, 0] for a position outside every
// counter. Two copies of one counted particle that meet can give a position counts with a gap
// between them (1 from the copy just entered, 150 from the other one), and one span over both
// would let the high end stand for counts nobody reached: so the counts are kept as up to
// kMaxSpans spans apart, in increasing order. Where more would be needed the two closest
// merge, which can only take more, never less.
struct CountRange {
    static constexpr std::size_t kMaxSpans = 4;
    struct Span {
        std::uint32_t lo = 0;
        std::uint32_t hi = 0;
        friend bool operator==(const Span&, const Span&) = default;
    };

    CountRange() = default;
    CountRange(std::uint32_t lo, std::uint32_t hi) : spans_{Span{lo, hi}} {}

    std::uint32_t lo() const { return spans_[0].lo; }
    std::uint32_t hi() const { return spans_[size_ - 1].hi; }
    std::size_t size() const { return size_; }
    const Span& operator[](std::size_t i) const { return spans_[i]; }

    // Adds the counts of `span`. True when that changed anything.
    bool add(Span span);

    friend bool operator==(const CountRange& a, const CountRange& b) {
        if (a.size_ != b.size_) return false;
        for (std::size_t i = 0; i < a.size_; ++i) {
            if (!(a.spans_[i] == b.spans_[i])) return false;
        }
        return true;
    }

private:
    std::array<Span, kMaxSpans> spans_{};
    std::size_t size_ = 1;
};

// Adds the counts of `range` to `into`. True when `into` changed.
inline bool merge(CountRange& into, const CountRange& range) {
    bool changed = false;
    for (std::size_t i = 0; i < range.size(); ++i) changed |= into.add(range[i]);
    return changed;
}

class CountRules {
public:
    // Borrows an automaton with counters, which must outlive the rules.
    explicit CountRules(const Automaton& automaton) : automaton_(&automaton) {}

    // Taking the entry `source` -> `target` with `range` at the source: the target's range, or
    // none when the count forbids the entry.
    std::optional<CountRange> step(std::uint32_t source, const CountRange& range, std::uint32_t target) const;
    // The range of a position taken first, before anything else matched.
    CountRange enter(std::uint32_t target) const {
        return automaton_->counter_of[target] == kNoCounter ? CountRange{} : CountRange{1, 1};
    }
    // Whether the content may leave the term of `position`'s counter (or end) with `range`.
    bool may_leave(std::uint32_t position, const CountRange& range) const;

private:
    std::uint32_t steps(std::uint32_t source, std::uint32_t target) const;

    const Automaton* automaton_;
};

}  // namespace velmor::content
