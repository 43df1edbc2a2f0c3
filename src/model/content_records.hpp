// The compiled content of a complex type: a position automaton (or an all group, or nothing),
// the names its element particles can match, and the type's open content. Built by the content
// model compiler, read by the content matcher and the children query, stored in the byte form.
// Field order and variant order are the byte form: never reorder either.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "model/components.hpp"
#include "model/follow_lists.hpp"
#include "model/ids.hpp"
#include "base/names.hpp"
#include "base/ordered_containers.hpp"

namespace velmor::content {

// The build makes no more positions than this; terms beyond it are left out, the model is marked
// approximate, and at most kMaxOverflowPositions more stand for what was left out (one for its
// elements and one per distinct wildcard, the last one admitting every name when there are more),
// each allowed anywhere.
inline constexpr std::uint32_t kMaxPositions = 4096;
inline constexpr std::uint32_t kMaxOverflowPositions = 64;

struct Label {
    struct Element {
        model::ElementId element;  // the particle's term
        friend bool operator==(const Element&, const Element&) = default;
    };
    // The wildcard is the term of the position's particle.
    struct Wildcard {
        friend bool operator==(const Wildcard&, const Wildcard&) = default;
    };
    std::variant<Element, Wildcard> value;
    friend bool operator==(const Label&, const Label&) = default;
};

// One element or wildcard occurrence; its number is its index in the automaton.
struct Position {
    model::ParticleId particle;  // copies of one particle share it
    Label label;
    // For an element label, the element and its permitted substitutes; empty for a wildcard.
    std::vector<model::ElementId> elements;
    friend bool operator==(const Position&, const Position&) = default;
};

struct AllMember {
    model::ParticleId particle;
    Label label;
    std::vector<model::ElementId> elements;
    std::uint32_t min = 1;
    model::MaxOccurs max;
    // Whether one more occurrence fits after `count` of them.
    bool may_take(std::uint32_t count) const {
        const auto* bound = std::get_if<model::MaxOccurs::Bounded>(&max.value);
        return !bound || count < bound->value;
    }
    friend bool operator==(const AllMember&, const AllMember&) = default;
};

// A particle that occurs more often than copies of its term can stand for: the term is built
// once and the matcher counts how often it has occurred. Its positions carry the counter's
// number in `Automaton::counter_of`; no position belongs to two counters.
struct Counter {
    model::ParticleId particle;
    // The occurrences the content must have reached to leave the term or end on it: the
    // particle's minOccurs, raised to 1 (a count starts at 1 on entering the term) and lowered to
    // 1 when the term is emptiable, since empty occurrences make up any shortfall.
    std::uint32_t min = 1;
    // The particle's maxOccurs. Past an unbounded counter's `min` every count behaves alike, so
    // the matcher stops counting there.
    model::MaxOccurs max;
    friend bool operator==(const Counter&, const Counter&) = default;
};

inline constexpr std::uint32_t kNoCounter = 0xFFFFFFFF;

// What a step along a follow-list entry between two positions of one counter does to the
// count. One entry may do several of these; the matcher follows each. An entry between
// positions of different counters (or none) leaves the source's counter, which needs its `min`,
// and enters the target's, whose count starts at 1.
enum CountedStep : std::uint32_t {
    kStepWithin = 1,   // inside one occurrence of the term: the count stays
    kStepAgain = 2,    // from the term's end back to its start: the count grows by one, below `max`
    kStepRestart = 4,  // an enclosing repetition leaves the term and enters it afresh: needs `min`,
                       // and the count starts again at 1
};

// The entries from `source` to each of the targets [begin, end), all taking the same steps. A
// counted choice of n members links each member to every member: n runs rather than n * n
// entries.
struct CountedEdge {
    std::uint32_t source = 0;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::uint32_t steps = 0;  // CountedStep bits, never 0
    friend bool operator==(const CountedEdge&, const CountedEdge&) = default;
};

// The position automaton; declared outside ContentModel so that its defaults are usable inside
// the variant. Lists of position numbers hold no duplicate and keep the order of first addition.
// The follow lists hold every entry whatever the counts; a model with counters says besides
// when an entry may be taken.
struct Automaton {
    std::vector<Position> positions;
    std::vector<std::uint32_t> initial;
    FollowLists follow;  // one list per position
    std::vector<std::uint32_t> finals;
    bool nullable = false;
    bool approximate = false;  // Unique Particle Attribution findings become warnings
    std::vector<Counter> counters;
    // Empty when there are no counters; otherwise one entry per position, its counter or
    // kNoCounter.
    std::vector<std::uint32_t> counter_of;
    // Every follow-list entry whose source and target share a counter, sorted by source, then
    // target, neighbours with the same steps joined.
    std::vector<CountedEdge> counted_edges;
    friend bool operator==(const Automaton&, const Automaton&) = default;
};

struct ContentModel {
    // No element children; open content may still admit some.
    struct Empty {
        friend bool operator==(const Empty&, const Empty&) = default;
    };
    using Automaton = content::Automaton;
    // A top-level all group.
    struct All {
        std::vector<AllMember> members;
        // The group particle's own occurrence: min 0 admits the empty content whatever the
        // members require, max 0 admits nothing at all.
        std::uint32_t min = 1;
        model::MaxOccurs max;
        bool admits_nothing() const {
            const auto* bound = std::get_if<model::MaxOccurs::Bounded>(&max.value);
            return bound && bound->value == 0;
        }
        // Whether the content may end with each member taken `counts[i]` times: an absent group
        // owns only the empty content, a present one owes every member its minimum.
        bool may_end(std::span<const std::uint32_t> counts) const {
            if (admits_nothing()) return true;
            bool untouched = true;
            for (const std::uint32_t c : counts) untouched = untouched && c == 0;
            if (untouched && min == 0) return true;
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (counts[i] < members[i].min) return false;
            }
            return true;
        }
        friend bool operator==(const All&, const All&) = default;
    };
    std::variant<Empty, Automaton, All> value;
    friend bool operator==(const ContentModel&, const ContentModel&) = default;
};

struct Content {
    ContentModel model;
    // Every element particle name reachable from the type's effective particles, with the
    // names of the members that may stand for each.
    OrderedSet<names::QName> named_elements;
    // For each of those names, the declaration of the first particle with it in walk order.
    OrderedMap<names::QName, model::ElementId> sibling_declarations;
    std::optional<model::OpenContent> open_content;
    friend bool operator==(const Content&, const Content&) = default;
};

}  // namespace velmor::content
