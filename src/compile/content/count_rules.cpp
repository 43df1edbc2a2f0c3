#include "compile/content/count_rules.hpp"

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
std::optional<CountRange> within(const Counter& counter, std::uint32_t steps, const CountRange& range) {
    std::optional<CountRange> out;
    const auto add = [&](CountRange::Span span) {
        if (!out) {
            out = CountRange(span.lo, span.hi);
        } else {
            out->add(span);
        }
    };
    if (steps & kStepWithin) {
        for (std::size_t i = 0; i < range.size(); ++i) add(range[i]);
    }
    if (steps & kStepAgain) {
        const std::uint32_t cap = cap_of(counter);
        for (std::size_t i = 0; i < range.size(); ++i) {
            const CountRange::Span span = range[i];
            if (!counter.max.is_unbounded()) {
                if (span.lo < cap) add({span.lo + 1, std::min(span.hi, cap - 1) + 1});
            } else {
                add({std::min(span.lo + 1, cap), std::min(span.hi + 1, cap)});
            }
        }
    }
    if ((steps & kStepRestart) && range.hi() >= counter.min) add({1, 1});
    return out;
}

}  // namespace

bool CountRange::add(Span span) {
    // Where the span goes: after every span that ends before it, with a gap between them.
    std::size_t at = 0;
    while (at < size_ && std::uint64_t{spans_[at].hi} + 1 < span.lo) ++at;
    // The spans it touches or overlaps merge with it.
    std::size_t end = at;
    while (end < size_ && spans_[end].lo <= std::uint64_t{span.hi} + 1) {
        span.lo = std::min(span.lo, spans_[end].lo);
        span.hi = std::max(span.hi, spans_[end].hi);
        ++end;
    }
    if (end == at + 1 && spans_[at] == span) return false;
    std::array<Span, kMaxSpans + 1> merged{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < at; ++i) merged[n++] = spans_[i];
    merged[n++] = span;
    for (std::size_t i = end; i < size_; ++i) merged[n++] = spans_[i];
    if (n > kMaxSpans) {
        // The two spans closest together become one.
        std::size_t closest = 0;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            if (merged[i + 1].lo - merged[i].hi < merged[closest + 1].lo - merged[closest].hi) closest = i;
        }
        merged[closest].hi = merged[closest + 1].hi;
        for (std::size_t i = closest + 1; i + 1 < n; ++i) merged[i] = merged[i + 1];
        --n;
    }
    for (std::size_t i = 0; i < n; ++i) spans_[i] = merged[i];
    size_ = n;
    return true;
}

std::optional<CountRange> CountRules::step(std::uint32_t source, const CountRange& range, std::uint32_t target) const {
    const std::uint32_t from = automaton_->counter_of[source];
    if (from != kNoCounter && from == automaton_->counter_of[target]) {
        return within(automaton_->counters[from], steps(source, target), range);
    }
    if (!may_leave(source, range)) return std::nullopt;
    return enter(target);
}

bool CountRules::may_leave(std::uint32_t position, const CountRange& range) const {
    const std::uint32_t counter = automaton_->counter_of[position];
    return counter == kNoCounter || range.hi() >= automaton_->counters[counter].min;
}

// An entry missing from the list takes no step: the follow list and the list disagree only in a
// malformed automaton, and taking nothing there cannot loop.
std::uint32_t CountRules::steps(std::uint32_t source, std::uint32_t target) const {
    const std::vector<CountedEdge>& edges = automaton_->counted_edges;
    // The first run past the target; the one before it is the only one that can hold it.
    const auto it = std::upper_bound(edges.begin(), edges.end(), std::pair(source, target),
                                     [](std::pair<std::uint32_t, std::uint32_t> key, const CountedEdge& e) {
                                         return key < std::pair(e.source, e.begin);
                                     });
    if (it == edges.begin()) return 0;
    const CountedEdge& edge = *(it - 1);
    return edge.source == source && target >= edge.begin && target < edge.end ? edge.steps : 0;
}

}  // namespace velmor::content
