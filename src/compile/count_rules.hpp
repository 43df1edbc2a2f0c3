// When a follow-list entry of an automaton with counters may be taken, and what it does to the
// count of the counted term the positions belong to. The matcher keeps, per current position,
// the lowest and highest count that reaches it; every rule below reads only one of the two, so a
// range stands for the counts between exactly wherever those counts have no gap, and is never
// stricter than the model otherwise.
#pragma once

#include <cstdint>
#include <optional>

#include "model/model.hpp"

namespace velmor::content {

// The occurrences of a counted term reaching one position; [0, 0] for a position outside every
// counter.
struct CountRange {
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    friend bool operator==(const CountRange&, const CountRange&) = default;
};

// Widens `into` by `range`: the lowest and the highest of both. True when `into` changed.
inline bool merge(CountRange& into, CountRange range) {
    const CountRange before = into;
    if (range.lo < into.lo) into.lo = range.lo;
    if (range.hi > into.hi) into.hi = range.hi;
    return !(into == before);
}

class CountRules {
public:
    // Borrows an automaton with counters, which must outlive the rules.
    explicit CountRules(const Automaton& automaton) : automaton_(&automaton) {}

    // Taking the entry `source` -> `target` with `range` at the source: the target's range, or
    // none when the count forbids the entry.
    std::optional<CountRange> step(std::uint32_t source, CountRange range, std::uint32_t target) const;
    // The range of a position taken first, before anything else matched.
    CountRange enter(std::uint32_t target) const {
        return automaton_->counter_of[target] == kNoCounter ? CountRange{} : CountRange{1, 1};
    }
    // Whether the content may leave the term of `position`'s counter (or end) with `range`.
    bool may_leave(std::uint32_t position, CountRange range) const;

private:
    std::uint32_t steps(std::uint32_t source, std::uint32_t target) const;

    const Automaton* automaton_;
};

}  // namespace velmor::content
