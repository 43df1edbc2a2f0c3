#include "compile/count_rules.hpp"

#include <algorithm>
#include <variant>

namespace velmor::content {

namespace {

// The highest count worth telling apart: the bound, or for an unbounded counter its `min`, past
// which every count behaves alike.
std::uint32_t cap_of(const Counter& counter) {
    const auto* bound = std::get_if<model::MaxOccurs::Bounded>(&counter.max.value);
    return bound ? bound->value : counter.min;
}

// Within one counter: the union of what each of the entry's steps gives.
std::optional<CountRange> within(const Counter& counter, std::uint32_t steps, CountRange range) {
    std::optional<CountRange> out;
    const auto add = [&](CountRange r) {
        if (!out) {
            out = r;
        } else {
            merge(*out, r);
        }
    };
    if (steps & kStepWithin) add(range);
    if (steps & kStepAgain) {
        const std::uint32_t cap = cap_of(counter);
        if (!counter.max.is_unbounded()) {
            if (range.lo < cap) add({range.lo + 1, std::min(range.hi, cap - 1) + 1});
        } else {
            add({std::min(range.lo + 1, cap), std::min(range.hi + 1, cap)});
        }
    }
    if ((steps & kStepRestart) && range.hi >= counter.min) add({1, 1});
    return out;
}

}  // namespace

std::optional<CountRange> CountRules::step(std::uint32_t source, CountRange range, std::uint32_t target) const {
    const std::uint32_t from = automaton_->counter_of[source];
    if (from != kNoCounter && from == automaton_->counter_of[target]) {
        return within(automaton_->counters[from], steps(source, target), range);
    }
    if (!may_leave(source, range)) return std::nullopt;
    return enter(target);
}

bool CountRules::may_leave(std::uint32_t position, CountRange range) const {
    const std::uint32_t counter = automaton_->counter_of[position];
    return counter == kNoCounter || range.hi >= automaton_->counters[counter].min;
}

// An entry missing from the list takes no step: the follow list and the list disagree only in a
// malformed automaton, and taking nothing there cannot loop.
std::uint32_t CountRules::steps(std::uint32_t source, std::uint32_t target) const {
    const std::vector<CountedEdge>& edges = automaton_->counted_edges;
    const auto it = std::lower_bound(edges.begin(), edges.end(), std::pair(source, target),
                                     [](const CountedEdge& e, std::pair<std::uint32_t, std::uint32_t> key) {
                                         return std::pair(e.source, e.target) < key;
                                     });
    return it != edges.end() && it->source == source && it->target == target ? it->steps : 0;
}

}  // namespace velmor::content
