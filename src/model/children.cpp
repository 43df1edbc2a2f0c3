/*
 * Lists the element children of a complex type's compiled content model, in first-seen order and
 * without duplicates, each flagged as repeating or optional. Schemas::children picks the reading
 * by model kind: an all-group is read member by member, and an automaton is read position by
 * position. For an automaton, a child repeats when its position lies on a cycle
 * (positions_on_a_cycle, which drops bounded counted repeat entries) or when its particle's max is
 * at least 2. A child is optional unless required_children, a worklist pass over the follow graph,
 * finds it on every path from an initial to a final position.
 */
#include "model/children.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <variant>

#include "model/model.hpp"

namespace velmor::content {

namespace {

// True for an unbounded max or a bounded max of 2 or more; a max of 0 or 1 gives false.
bool several(const model::MaxOccurs& max) {
    const auto* bound = std::get_if<model::MaxOccurs::Bounded>(&max.value);
    return !bound || bound->value >= 2;
}

// The result list with its index by element, so that an element met again is found at once.
class ChildList {
public:
    // The child of `element`, appended when not yet listed with the flags given.
    Child& at(model::ElementId element, bool optional) {
        // try_emplace reserves the next list index only for a new element, so `optional` is
        // applied on first insertion alone. An element met again returns its existing Child, and
        // the caller's later changes to it accumulate.
        const auto [it, inserted] = index_.try_emplace(element.value, static_cast<std::uint32_t>(list_.size()));
        if (inserted) list_.push_back(Child{element, false, optional});
        return list_[it->second];
    }
    // Uses map `at`, which throws std::out_of_range for an element never passed to `at`; callers
    // only ask about listed elements.
    std::uint32_t index(model::ElementId element) const { return index_.at(element.value); }
    std::vector<Child>& list() { return list_; }

private:
    std::unordered_map<std::uint32_t, std::uint32_t> index_;
    std::vector<Child> list_;
};

std::vector<Child> all_children(const ContentModel::All& all) {
    const auto* group_max = std::get_if<model::MaxOccurs::Bounded>(&all.max.value);
    // A group whose max is 0 admits no content, so it has no children.
    if (group_max && group_max->value == 0) return {};
    ChildList children;
    for (const AllMember& member : all.members) {
        // A member with substitutes can be met by any one of them, so none of them is required
        // by it; a group that may be absent requires nothing.
        const bool required = all.min > 0 && member.min > 0 && member.elements.size() == 1;
        for (model::ElementId e : member.elements) {
            // Every child starts optional. Because a repeated element returns the same Child, a
            // repeats flag or a cleared optional flag set by any member stays set.
            Child& child = children.at(e, true);
            if (several(member.max)) child.repeats = true;
            if (required) child.optional = false;
        }
    }
    return std::move(children.list());
}

std::vector<Child> automaton_children(const model::Schemas& schemas, const Automaton& automaton) {
    ChildList children;
    for (const Position& position : automaton.positions) {
        // The optional flag given here is a placeholder: the loop after required_children
        // overwrites it for every child.
        for (model::ElementId e : position.elements) children.at(e, false);
    }
    std::vector<Child>& list = children.list();
    // Returning here also keeps `words` from being 0 below.
    if (list.empty()) return {};

    const std::vector<bool> cyclic = positions_on_a_cycle(automaton);
    // One bit per child, rounded up to whole 64-bit words: for example, 70 children give
    // (70+63)/64 = 2 words per position row.
    const std::size_t words = (list.size() + 63) / 64;
    std::vector<std::uint64_t> bits(automaton.positions.size() * words, 0);
    for (std::size_t p = 0; p < automaton.positions.size(); ++p) {
        const Position& position = automaton.positions[p];
        if (position.elements.empty()) continue;
        if (cyclic[p] || several(schemas.particles.at(position.particle).max_occurs)) {
            for (model::ElementId e : position.elements) list[children.index(e)].repeats = true;
        }
        // Only a position with a single element marks that element as met. A position with several
        // elements can be passed through any one of them, so it requires none of them.
        if (position.elements.size() == 1) {
            const std::uint32_t j = children.index(position.elements[0]);
            bits[p * words + j / 64] |= std::uint64_t{1} << (j % 64);
        }
    }
    // Bit j clear in the result means some accepted path avoids child j, so child j is optional.
    const std::vector<std::uint64_t> required = required_children(automaton, bits, words);
    for (std::size_t j = 0; j < list.size(); ++j) {
        list[j].optional = ((required[j / 64] >> (j % 64)) & 1) == 0;
    }
    return std::move(list);
}

// The follow lists without the entries that only lead a counted term of bounded max to its next
// occurrence: copies of the term would link one copy to the next, never back, so those entries
// make no cycle of the model.
FollowLists follow_without_bounded_repeats(const Automaton& automaton) {
    const std::vector<CountedEdge>& edges = automaton.counted_edges;
    FollowLists out;
    out.starts.reserve(automaton.follow.size() + 1);
    std::vector<FollowRun> cut;  // the source's entries that only repeat its bounded term, in order
    std::size_t e = 0;
    for (std::uint32_t source = 0; source < automaton.follow.size(); ++source) {
        const std::uint32_t k = automaton.counter_of[source];
        const bool bounded =
            k != kNoCounter && std::holds_alternative<model::MaxOccurs::Bounded>(automaton.counters[k].max.value);
        cut.clear();
        // `e` is never reset, so one pass over counted_edges serves all sources. This needs the
        // edges grouped by source in ascending order.
        for (; e < edges.size() && edges[e].source == source; ++e) {
            if (bounded && edges[e].steps == kStepAgain) cut.push_back({edges[e].begin, edges[e].end});
        }
        for (const FollowRun& run : automaton.follow[source].runs()) {
            std::uint32_t at = run.begin;
            // Subtracts the cut pieces from the run, which needs the pieces sorted by begin. For
            // example, run [2,10) with cut [4,6) yields [2,4), moves `at` to 6, and then yields
            // [6,10).
            for (const FollowRun& piece : cut) {
                if (piece.end <= at || piece.begin >= run.end) continue;
                if (piece.begin > at) out.runs.push_back({at, piece.begin});
                at = std::max(at, piece.end);
            }
            if (at < run.end) out.runs.push_back({at, run.end});
        }
        out.starts.push_back(static_cast<std::uint32_t>(out.runs.size()));
    }
    return out;
}

}  // namespace

std::vector<bool> positions_on_a_cycle(const Automaton& automaton) {
    const std::size_t n = automaton.positions.size();
    std::vector<bool> cyclic(n, false);
    FollowLists uncounted;
    // Without counters no entry can be a bounded repeat, so the automaton's own follow lists are
    // used unchanged.
    if (!automaton.counters.empty()) uncounted = follow_without_bounded_repeats(automaton);
    const FollowLists& follows = automaton.counters.empty() ? automaton.follow : uncounted;
    bool backward = false;
    // If every follow entry points to a higher position, indices strictly rise along any path, so
    // no cycle exists and Tarjan's pass is skipped.
    for (std::size_t s = 0; s < n && !backward; ++s) {
        for (std::uint32_t t : follows[s]) {
            if (t <= s) {
                backward = true;
                break;
            }
        }
    }
    if (!backward) return cyclic;

    // Tarjan's strongly connected components with an explicit stack, so that no model is deep
    // enough to exhaust the call stack.
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> index(n, kNone);
    std::vector<std::uint32_t> low(n, 0);
    std::vector<bool> on_stack(n, false);
    std::vector<std::uint32_t> stack;
    struct Frame {
        std::uint32_t position;
        FollowList::iterator next, end;  // the follow entries not yet gone through
    };
    std::vector<Frame> frames;
    std::uint32_t counter = 0;
    for (std::uint32_t root = 0; root < n; ++root) {
        if (index[root] != kNone) continue;
        frames.push_back({root, follows[root].begin(), follows[root].end()});
        index[root] = low[root] = counter++;
        stack.push_back(root);
        on_stack[root] = true;
        while (!frames.empty()) {
            // These bindings refer into `frames`, which push_back may reallocate. The branch that
            // pushes continues at once, so the bindings are never used after a push.
            auto& [v, next, last] = frames.back();
            if (next != last) {
                const std::uint32_t w = *next++;
                if (index[w] == kNone) {
                    index[w] = low[w] = counter++;
                    stack.push_back(w);
                    on_stack[w] = true;
                    frames.push_back({w, follows[w].begin(), follows[w].end()});
                } else if (on_stack[w]) {
                    // An edge to a position still on the stack closes a cycle within the current
                    // component.
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            const std::uint32_t done = v;
            frames.pop_back();
            if (!frames.empty()) {
                const std::uint32_t parent = frames.back().position;
                // The finished child's low link passes up to the position that reached it.
                low[parent] = std::min(low[parent], low[done]);
            }
            // A position whose low link is below its own index belongs to a component rooted
            // deeper in the stack.
            if (low[done] != index[done]) continue;
            // The root is on the stack; its component is everything above it.
            auto begin = stack.end();
            while (*(begin - 1) != done) --begin;
            --begin;
            // A component of one position lies on a cycle only if that position follows itself.
            const bool component = stack.end() - begin > 1;
            const bool self_loop = follows[done].contains(done);
            for (auto it = begin; it != stack.end(); ++it) {
                on_stack[*it] = false;
                cyclic[*it] = component || self_loop;
            }
            stack.erase(begin, stack.end());
        }
    }
    return cyclic;
}

std::vector<std::uint64_t> required_children(const Automaton& automaton, const std::vector<std::uint64_t>& bits,
                                             std::size_t words) {
    // Empty content is accepted, so no child is required.
    if (automaton.nullable) return std::vector<std::uint64_t>(words, 0);
    const std::size_t n = automaton.positions.size();

    // Predecessors grouped by target through a counting pass.
    std::vector<std::uint32_t> start(n + 1, 0);
    for (std::size_t p = 0; p < n; ++p) {
        // Counting pass: start[s+1] first counts the predecessors of s. The prefix sums then make
        // [start[s], start[s+1]) the slot range of s.
        for (std::uint32_t s : automaton.follow[p]) ++start[s + 1];
    }
    for (std::size_t s = 0; s < n; ++s) start[s + 1] += start[s];
    std::vector<std::uint32_t> predecessors(start[n]);
    // fill[s] is the next free slot of s while predecessors are written.
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint32_t p = 0; p < n; ++p) {
        for (std::uint32_t s : automaton.follow[p]) predecessors[fill[s]++] = p;
    }

    std::vector<std::uint64_t> must(n * words, 0);
    std::vector<bool> computed(n, false);
    std::vector<bool> initial(n, false);
    std::vector<std::uint32_t> work;
    for (std::uint32_t p : automaton.initial) {
        // A position listed twice in `initial` is seeded only once.
        if (initial[p]) continue;
        initial[p] = true;
        computed[p] = true;
        std::copy_n(bits.begin() + p * words, words, must.begin() + p * words);
        work.push_back(p);
    }
    // Initial positions keep their own row: a path may begin there.
    std::vector<std::uint64_t> row(words);
    while (!work.empty()) {
        const std::uint32_t p = work.back();
        work.pop_back();
        for (std::uint32_t s : automaton.follow[p]) {
            if (initial[s]) continue;
            bool any = false;
            // The row becomes the intersection of the rows of the predecessors computed so far;
            // predecessors not yet reached are skipped.
            for (std::uint32_t k = start[s]; k < start[s + 1]; ++k) {
                const std::uint32_t q = predecessors[k];
                if (!computed[q]) continue;
                for (std::size_t w = 0; w < words; ++w) {
                    row[w] = any ? (row[w] & must[q * words + w]) : must[q * words + w];
                }
                any = true;
            }
            // With no computed predecessor, the row starts empty before the position's own bit is
            // added.
            if (!any) std::fill(row.begin(), row.end(), 0);
            for (std::size_t w = 0; w < words; ++w) row[w] |= bits[s * words + w];
            // A position goes back on the worklist only when its row changed, so the pass ends
            // once no row changes.
            if (computed[s] && std::equal(row.begin(), row.end(), must.begin() + s * words)) continue;
            std::copy(row.begin(), row.end(), must.begin() + s * words);
            computed[s] = true;
            work.push_back(s);
        }
    }

    // The result starts with all bits set and is narrowed by each reached final position. A final
    // position never reached is skipped, and if none is reached the result stays all ones.
    std::vector<std::uint64_t> result(words, ~std::uint64_t{0});
    for (std::uint32_t f : automaton.finals) {
        if (!computed[f]) continue;
        for (std::size_t w = 0; w < words; ++w) result[w] &= must[f * words + w];
    }
    return result;
}

}  // namespace velmor::content

namespace velmor::model {

std::vector<content::Child> Schemas::children(TypeId type) const {
    // A type id beyond the table, or a type without compiled content, has no element children.
    if (type.value >= content.size() || !content[type.value]) return {};
    const content::ContentModel& model = content[type.value]->model;
    if (const auto* all = std::get_if<content::ContentModel::All>(&model.value)) return content::all_children(*all);
    if (const auto* automaton = std::get_if<content::Automaton>(&model.value)) {
        return content::automaton_children(*this, *automaton);
    }
    // Any other model kind yields no children.
    return {};
}

}  // namespace velmor::model
