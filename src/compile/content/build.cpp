#include "compile/content/build.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <unordered_set>

#include "base/immortal.hpp"
#include "base/internal_error.hpp"
#include "base/interrupt.hpp"
#include "compile/content/approximation.hpp"
#include "compile/content/kinds.hpp"
#include "compile/support/builtin_types.hpp"
#include "compile/support/display.hpp"
#include "load/loader.hpp"

namespace velmor::content {

namespace {

using model::ParticleId;

// Terms started per type before the rest of the model is left out and marked approximate. A
// real model starts about one per position and group, and positions stop at 4096; named groups
// that reference an empty group twice at every level would otherwise be walked an exponential
// number of times without ever making a position.
constexpr std::uint64_t kWorkBudget = 1u << 18;

struct Frag {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> last;
    bool nullable = true;
};

Frag empty_frag() { return Frag{}; }
Frag dead_frag() { return Frag{{}, {}, false}; }

class Builder {
public:
    Builder(const model::Schemas& s, std::uint32_t max_copies, std::uint64_t work_limit = kUnlimitedWork)
        : s_(s), max_copies_(std::max<std::uint32_t>(max_copies, 1)), work_limit_(work_limit),
          on_stack_(s.model_groups.size(), 0) {
        // A particle and its group take two frames per level: room for a few levels at once
        // rather than growing one frame at a time.
        frames_.reserve(8);
    }

    Frag top(const std::vector<ParticleId>& particles) {
        Frag acc = empty_frag();
        for (ParticleId p : particles) acc = concat(std::move(acc), particle(p), false);
        return acc;
    }

    std::vector<Position> positions;
    std::vector<std::vector<std::uint32_t>> follow;
    bool approximate = false;
    // Where the automaton is wider than the model, each particle once, and the particles it
    // matches as empty because the caps left them out.
    std::vector<Widening> widenings;
    std::vector<ParticleId> dropped;
    std::vector<Counter> counters;
    // Empty until the first counter; from then on one entry per position, kNoCounter when
    // uncounted.
    std::vector<std::uint32_t> counter_of;
    // The entries the construction copied or linked (a position's row of link bits counts as
    // its words), and whether they went past the limit: past it nothing more is built and the
    // model is left unfinished.
    std::uint64_t work = 0;
    bool overrun = false;

    // Every entry between positions of one counter, sorted by source, then target, read off the
    // step bits in that order and joined into runs.
    std::vector<CountedEdge> counted_edges() const {
        std::vector<CountedEdge> out;
        for (std::uint32_t source = 0; source < counter_of.size(); ++source) {
            if (counter_of[source] == kNoCounter) continue;
            for (std::size_t w = 0; w < kRowWords; ++w) {
                std::uint64_t words[kStepKinds];
                std::uint64_t any = 0;
                for (std::size_t k = 0; k < kStepKinds; ++k) {
                    const std::size_t at = std::size_t{source} * kRowWords + w;
                    words[k] = at < step_bits_[k].size() ? step_bits_[k][at] : 0;
                    any |= words[k];
                }
                for (; any != 0; any &= any - 1) {
                    const int bit = std::countr_zero(any);
                    std::uint32_t steps = 0;
                    for (std::size_t k = 0; k < kStepKinds; ++k) steps |= ((words[k] >> bit) & 1u) << k;
                    const auto target = static_cast<std::uint32_t>(w * 64 + bit);
                    if (!out.empty() && out.back().source == source && out.back().end == target &&
                        out.back().steps == steps) {
                        ++out.back().end;
                    } else {
                        out.push_back({source, target, target + 1, steps});
                    }
                }
            }
        }
        return out;
    }

private:
    void widen(ParticleId p, std::string not_enforced) {
        approximate = true;
        if (widened_.insert(p.value).second) widenings.push_back(Widening{p, std::move(not_enforced)});
    }
    void drop(ParticleId p, const std::string& why) {
        widen(p, why + "; it and the particles after it are taken anywhere, in any order and number");
        if (dropped_.insert(p.value).second) dropped.push_back(p);
    }

    // The construction is nested through particles, terms and groups; it runs on an explicit
    // stack so that nesting depth costs heap, not native stack.
    struct Frame {
        bool is_particle = true;
        // A particle being copied.
        ParticleId p;
        std::uint32_t min = 0, count = 0, copy = 0;
        // The positions the first copy made (a model holds fewer than 2^32), and whether every
        // copy so far made as many, left nothing out and has the first one's nullability (see
        // receive_copy).
        std::uint32_t per_copy = 0;
        std::size_t before = 0, counters_before = 0, dropped_before = 0;
        bool repeat = false;
        bool alike = true;
        Frag acc, last_copy;
        // A group being built.
        model::Compositor compositor = model::Compositor::Sequence;
        const std::vector<ParticleId>* members = nullptr;
        std::size_t index = 0;
        std::vector<Frag> parts;
        std::optional<model::GroupId> pushed;
    };

    void extend_unique(std::vector<std::uint32_t>& list, const std::vector<std::uint32_t>& items) {
        if (!charge(list.size() + items.size())) return;
        ++epoch_;
        for (std::uint32_t x : list) stamp(x) = epoch_;
        for (std::uint32_t x : items) {
            if (stamp(x) != epoch_) {
                stamp(x) = epoch_;
                list.push_back(x);
            }
        }
    }
    // The same for `items` that are not read again. Every list the construction makes is free of
    // repeats, so into an empty list they move whole, for the same charge.
    void merge_unique(std::vector<std::uint32_t>& list, std::vector<std::uint32_t>&& items) {
        if (!list.empty()) {
            list.reserve(list.size() + items.size());
            extend_unique(list, items);
        } else if (charge(items.size())) {
            list = std::move(items);
        }
    }
    std::uint64_t& stamp(std::uint32_t x) {
        if (x >= stamps_.size()) stamps_.resize(x + 1, 0);
        return stamps_[x];
    }

    // Follow lists grow one link at a time, so whether a target is already in a list is read
    // from a bit per (source, target) pair rather than from the list: a sequence of n optional
    // particles links n times into lists of up to n entries.
    // A link between two positions of one counter made after the counter is a new occurrence of
    // its term: `step` says whether the term repeats itself or an enclosing repetition enters it
    // afresh. The entry gets the step even when it was already there.
    void link(const std::vector<std::uint32_t>& sources, const std::vector<std::uint32_t>& targets,
              CountedStep step = kStepRestart) {
        if (targets.empty() || !charge(std::uint64_t{sources.size()} * targets.size())) return;
        // A pair costs about a unit of interrupt work, counted a row at a time. Told to stop,
        // the model is left without its links: the build it belongs to is not read.
        interrupt::Counter& work = interrupt::counter();
        for (std::uint32_t source : sources) {
            if (work.tick(targets.size())) return;
            std::uint64_t* row = &in_follow_[std::size_t{source} * kRowWords];
            std::vector<std::uint32_t>& list = follow[source];
            const std::uint32_t counter = counters.empty() ? kNoCounter : counter_of[source];
            std::uint64_t* steps = counter == kNoCounter ? nullptr : step_row(step, source);
            for (std::uint32_t target : targets) {
                const std::uint64_t bit = std::uint64_t{1} << (target % 64);
                if (steps && counter_of[target] == counter) steps[target / 64] |= bit;
                if (row[target / 64] & bit) continue;
                row[target / 64] |= bit;
                list.push_back(target);
            }
        }
    }

    // A bit per (source, target) pair and step: every enclosing repetition links the same pairs
    // again, and they are listed once, in order, without sorting millions of them. The row of
    // `source` for `step`.
    std::uint64_t* step_row(CountedStep step, std::uint32_t source) {
        std::vector<std::uint64_t>& bits = step_bits_[std::countr_zero(static_cast<std::uint32_t>(step))];
        if (bits.size() <= std::size_t{source} * kRowWords) bits.resize(positions.size() * kRowWords, 0);
        return &bits[std::size_t{source} * kRowWords];
    }

    Frag concat(Frag left, Frag right, bool optional) {
        link(left.last, right.first);
        Frag out;
        out.first = std::move(left.first);
        if (left.nullable) merge_unique(out.first, std::move(right.first));
        out.last = std::move(right.last);
        if (optional || right.nullable) merge_unique(out.last, std::move(left.last));
        out.nullable = left.nullable && (optional || right.nullable);
        return out;
    }

    Frag union_(const std::vector<Frag>& parts) {
        Frag out = dead_frag();
        std::uint64_t entries = 0;
        for (const Frag& f : parts) entries += f.first.size() + f.last.size();
        if (!charge(entries)) return out;
        ++epoch_;
        for (const Frag& f : parts) {
            for (std::uint32_t x : f.first) {
                if (stamp(x) != epoch_) {
                    stamp(x) = epoch_;
                    out.first.push_back(x);
                }
            }
            if (f.nullable) out.nullable = true;
        }
        ++epoch_;
        for (const Frag& f : parts) {
            for (std::uint32_t x : f.last) {
                if (stamp(x) != epoch_) {
                    stamp(x) = epoch_;
                    out.last.push_back(x);
                }
            }
        }
        return out;
    }

    bool spend() {
        if (work_ >= kWorkBudget) return false;
        ++work_;
        return true;
    }

    // Counts `entries` of work; false once the limit is passed.
    bool charge(std::uint64_t entries) {
        if (overrun || entries > work_limit_ - work) {
            overrun = true;
            return false;
        }
        work += entries;
        return true;
    }

    Frag make_position(ParticleId p, Label label, std::vector<model::ElementId> elements) {
        if (!charge(kRowWords + elements.size())) return empty_frag();
        const auto n = static_cast<std::uint32_t>(positions.size());
        positions.push_back(Position{p, std::move(label), std::move(elements)});
        if (!counters.empty()) counter_of.push_back(kNoCounter);
        follow.emplace_back();
        in_follow_.resize(in_follow_.size() + kRowWords, 0);
        return Frag{{n}, {n}, false};
    }

    // Starts the term of `p`: either its fragment at once, or a group frame on the stack.
    std::optional<Frag> start_term(ParticleId p) {
        if (overrun) return empty_frag();
        if (positions.size() >= kMaxPositions) {
            drop(p, "past the cap of " + std::to_string(kMaxPositions) + " positions");
            return empty_frag();
        }
        if (!spend()) {
            drop(p, "past the build's work limit");
            return empty_frag();
        }
        const model::Term& term = s_.particles.at(p).term;
        if (const auto* e = std::get_if<model::Term::Element>(&term.value)) {
            if (e->element.is_unresolved()) return empty_frag();
            return make_position(p, Label{Label::Element{e->element}}, s_.permitted_substitutes(e->element));
        }
        if (std::holds_alternative<model::Term::Wildcard>(term.value)) {
            return make_position(p, Label{Label::Wildcard{}}, {});
        }
        if (const auto* g = std::get_if<model::Term::Group>(&term.value)) {
            return start_group(p, g->group, std::nullopt);
        }
        const model::GroupId ref = std::get<model::Term::GroupRef>(term.value).group;
        if (ref.is_unresolved()) return empty_frag();
        if (on_stack_.at(ref.value)) return empty_frag();
        on_stack_[ref.value] = 1;
        return start_group(p, s_.model_groups.at(ref).group, ref);
    }

    std::optional<Frag> start_group(ParticleId p, const model::ModelGroup& group, std::optional<model::GroupId> pushed) {
        if (group.compositor == model::Compositor::Choice && group.particles.empty()) {
            if (pushed) on_stack_[pushed->value] = 0;
            return dead_frag();
        }
        Frame f;
        f.is_particle = false;
        f.p = p;
        f.compositor = group.compositor;
        if (group.compositor == model::Compositor::All) ++all_depth_;
        f.members = &group.particles;
        f.pushed = pushed;
        frames_.push_back(std::move(f));
        return std::nullopt;
    }

    std::optional<Frag> start_particle(ParticleId p) {
        if (overrun) return empty_frag();
        const model::Particle& particle = s_.particles.at(p);
        const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&particle.max_occurs.value);
        if (bounded && bounded->value == 0) return empty_frag();
        Frame f;
        f.p = p;
        f.min = particle.min_occurs;
        f.repeat = !bounded;
        f.count = bounded ? bounded->value : std::max<std::uint32_t>(f.min, 1);
        f.before = positions.size();
        f.counters_before = counters.size();
        f.dropped_before = dropped.size();
        frames_.push_back(std::move(f));
        return std::nullopt;
    }

    // Builds particle `root` completely. Each turn hands the fragment just finished to the
    // frame on top, then lets that frame start its next child or finish.
    Frag particle(ParticleId root) {
        const std::size_t base = frames_.size();
        std::optional<Frag> ret = start_particle(root);
        while (frames_.size() > base) {
            Frame& f = frames_.back();
            std::optional<Frag> child;
            if (f.is_particle) {
                if (ret) {
                    receive_copy(f, std::move(*ret));
                    ret.reset();
                }
                if (f.copy < f.count) {
                    child = start_term(f.p);
                } else {
                    if (f.repeat) link(f.last_copy.last, f.last_copy.first);
                    if (f.min == 0) f.acc.nullable = true;
                    ret = std::move(f.acc);
                    frames_.pop_back();
                    continue;
                }
            } else {
                if (ret) {
                    if (f.compositor == model::Compositor::Sequence) {
                        f.acc = concat(std::move(f.acc), std::move(*ret), false);
                    } else {
                        f.parts.push_back(std::move(*ret));
                    }
                    ret.reset();
                    ++f.index;
                }
                if (f.index < f.members->size()) {
                    child = start_particle((*f.members)[f.index]);
                } else {
                    ret = finish_group(f);
                    frames_.pop_back();
                    continue;
                }
            }
            // `f` may be gone now if a frame was pushed; an immediate fragment goes to the same
            // frame on the next turn.
            if (child) ret = std::move(child);
        }
        return std::move(*ret);
    }

    // Copies of a term are chained one after the other, the way `t{0,3}` reads as
    // `(t (t (t)?)?)?`: a copy follows the copy before it, never one further back, and a term
    // that can be empty starts no chain past its first copy. Both forms take the same children
    // through the same particles, so the attribution check sees the same particles in every
    // list; but where every copy could follow every earlier one, each child met the positions
    // of all the copies after it, and a nested count unrolled as `(c{0,63} x){0,63}` put
    // thousands of positions in play for each child. The chain holds one copy in play. A copy
    // unlike the first (cut short by a cap, or a different nullability) is linked from every
    // earlier end, as any copy could follow it then.
    void receive_copy(Frame& f, Frag got) {
        if (f.copy == 0) {
            const std::size_t per_copy = positions.size() - f.before;
            f.per_copy = static_cast<std::uint32_t>(per_copy);
            f.alike = dropped.size() == f.dropped_before;
            // A copy that made no positions would be the same fragment again: more copies of it
            // change nothing, and nested ranges over empty groups would multiply the work.
            if (per_copy == 0) f.count = 1;
            const std::size_t budget = positions.size() >= kMaxPositions ? 0 : kMaxPositions - positions.size();
            const bool fits = f.count <= max_copies_ && (per_copy == 0 || f.count <= budget / per_copy + 1);
            if (!fits && countable(f)) {
                count_term(f, got);
            } else {
                if (f.count > max_copies_) cut_copies(f, max_copies_);
                if (per_copy > 0 && f.count > 1) {
                    const std::size_t allowed = budget / per_copy + 1;
                    if (allowed < f.count) cut_copies(f, static_cast<std::uint32_t>(allowed));
                }
            }
            // A single copy that does not repeat is the whole particle: nothing reads it again as
            // the last copy, so it is moved rather than copied.
            if (f.count == 1 && !f.repeat) {
                f.acc = std::move(got);
                ++f.copy;
                return;
            }
            f.acc = got;
        } else {
            f.alike = f.alike && positions.size() - f.before == (std::size_t{f.copy} + 1) * f.per_copy &&
                      dropped.size() == f.dropped_before && got.nullable == f.last_copy.nullable;
            if (f.alike) {
                chain_copy(f, got);
            } else {
                f.acc = concat(std::move(f.acc), got, f.copy >= f.min);
            }
        }
        f.last_copy = std::move(got);
        ++f.copy;
    }

    // Appends a copy like the ones before it to the chain: it follows the previous copy alone.
    // The particle may end wherever an optional copy or one that can be empty may end, as
    // `concat` would have it; its start stays the first copy's.
    void chain_copy(Frame& f, const Frag& got) {
        link(f.last_copy.last, got.first);
        std::vector<std::uint32_t> last = got.last;
        if (got.nullable || f.copy >= f.min) extend_unique(last, f.acc.last);
        f.acc.last = std::move(last);
    }

    // Whether the copy just built can stand for every occurrence of its particle, counted: it made
    // positions, and left out none; no counter lies inside it (counters do not nest) and no all
    // group lies around it (the repeated choice an inner all group becomes would leave the term
    // before its minimum).
    bool countable(const Frame& f) const {
        return positions.size() > f.before && counters.size() == f.counters_before &&
               dropped.size() == f.dropped_before && all_depth_ == 0;
    }

    // The term of `f` just built once becomes its particle's only copy: its positions get a new
    // counter, the entries among them so far stay within one occurrence, and its end links back
    // to its start as the next occurrence.
    void count_term(Frame& f, const Frag& term) {
        const model::Particle& particle = s_.particles.at(f.p);
        const auto k = static_cast<std::uint32_t>(counters.size());
        const std::uint32_t min = term.nullable ? 1 : std::max<std::uint32_t>(particle.min_occurs, 1);
        counters.push_back(Counter{f.p, min, particle.max_occurs});
        counter_of.resize(positions.size(), kNoCounter);
        for (std::size_t p = f.before; p < positions.size(); ++p) counter_of[p] = k;
        for (std::size_t p = f.before; p < positions.size(); ++p) {
            std::uint64_t* within = step_row(kStepWithin, static_cast<std::uint32_t>(p));
            for (std::uint32_t target : follow[p]) {
                if (counter_of[target] == k) within[target / 64] |= std::uint64_t{1} << (target % 64);
            }
        }
        const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&particle.max_occurs.value);
        if (!bounded || bounded->value > 1) link(term.last, term.first, kStepAgain);
        f.count = 1;
        f.repeat = false;
    }

    // Makes `count` copies only, the last one repeating: the bounds past it are not enforced.
    void cut_copies(Frame& f, std::uint32_t count) {
        const model::Particle& particle = s_.particles.at(f.p);
        std::string text;
        if (particle.min_occurs > count) text = "minOccurs " + std::to_string(particle.min_occurs) + " and ";
        if (const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&particle.max_occurs.value)) {
            text += "maxOccurs " + std::to_string(bounded->value);
        } else {
            text += "the occurrences";
        }
        text += particle.min_occurs > count ? " are" : " is";
        widen(f.p, text + " not enforced past " + std::to_string(count) + " copies");
        f.count = count;
        f.repeat = true;
    }

    Frag finish_group(Frame& f) {
        if (f.pushed) on_stack_[f.pushed->value] = 0;
        if (f.compositor == model::Compositor::All) --all_depth_;
        switch (f.compositor) {
            case model::Compositor::Sequence:
                return std::move(f.acc);
            case model::Compositor::Choice:
                return union_(f.parts);
            case model::Compositor::All:
                break;
        }
        // An all group inside a larger model becomes a repeated choice of its members. One
        // without members still takes the empty content, which a union of nothing would refuse.
        // One written there is an error the group checks report; only one referenced by name
        // is worth a warning of its own.
        if (std::holds_alternative<model::Term::GroupRef>(s_.particles[f.p].term.value)) {
            widen(f.p, "an `xs:all` group inside another group is matched as a repeated choice: "
                       "how often each member occurs is not enforced");
        } else {
            approximate = true;
        }
        if (f.parts.empty()) return empty_frag();
        Frag u = union_(f.parts);
        link(u.last, u.first);
        return u;
    }

    static constexpr std::size_t kRowWords = kMaxPositions / 64;

    const model::Schemas& s_;
    const std::uint32_t max_copies_;
    const std::uint64_t work_limit_;
    std::uint32_t all_depth_ = 0;  // all groups being built
    std::vector<std::uint64_t> in_follow_;  // one row of kMaxPositions bits per position
    // The same per CountedStep bit, for the entries within a counter; grown on demand.
    static constexpr std::size_t kStepKinds = 3;
    std::vector<std::uint64_t> step_bits_[kStepKinds];
    std::vector<std::uint8_t> on_stack_;
    std::vector<Frame> frames_;
    std::vector<std::uint64_t> stamps_;
    std::unordered_set<std::uint32_t> widened_;
    std::unordered_set<std::uint32_t> dropped_;
    std::uint64_t epoch_ = 0;
    std::uint64_t work_ = 0;
};


// The all groups a content stands for: a lone top-level all group, or under 1.1 an all group
// that extensions continued with all groups, whose members are then matched as one group.
// Particles that can hold nothing take no part.
struct TopAlls {
    std::vector<const model::ModelGroup*> groups;
    ParticleId last = ParticleId::unresolved();  // the particle of the last group, whose range the whole takes
};

TopAlls top_alls(const model::Schemas& s, const std::vector<ParticleId>& particles, load::Version version) {
    TopAlls found;
    std::vector<const model::ModelGroup*>& groups = found.groups;
    for (const ParticleId id : particles) {
        if (particles.size() > 1 && compile::explicitly_empty(s, id)) continue;
        const model::Particle& p = s.particles.at(id);
        const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&p.max_occurs.value);
        if (!bounded || bounded->value > 1) return {};
        const model::ModelGroup* group = nullptr;
        if (const auto* g = std::get_if<model::Term::Group>(&p.term.value)) group = &g->group;
        if (const auto* r = std::get_if<model::Term::GroupRef>(&p.term.value)) {
            if (!r->group.is_unresolved()) group = &s.model_groups.at(r->group).group;
        }
        if (!group || group->compositor != model::Compositor::All) return {};
        groups.push_back(group);
        found.last = id;
    }
    if (groups.size() > 1 && version != load::Version::Xsd11) return {};
    return found;
}

// Null once the members and their elements pass `work_limit` entries; `work` counts them.
std::optional<ContentModel::All> all_model(const model::Schemas& s, const std::vector<const model::ModelGroup*>& groups,
                                           load::Version version, std::uint64_t work_limit, std::uint64_t& work) {
    ContentModel::All all;
    // Under 1.1 a member that is an all group occurring exactly once (a reference to a named
    // one, or one written in place) contributes that group's members, so their elements are
    // matched instead of silently dropped. Each named group is entered once.
    std::vector<std::uint8_t> seen(s.model_groups.size(), 0);
    std::vector<std::pair<const model::ModelGroup*, std::size_t>> stack;
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) stack.emplace_back(*it, 0);
    while (!stack.empty()) {
        auto& [g, index] = stack.back();
        if (index == g->particles.size()) {
            stack.pop_back();
            continue;
        }
        const ParticleId id = g->particles[index++];
        if (work == work_limit) return std::nullopt;
        ++work;
        const model::Particle& p = s.particles.at(id);
        if (const auto* e = std::get_if<model::Term::Element>(&p.term.value)) {
            if (e->element.is_unresolved()) continue;
            std::vector<model::ElementId> elements = s.permitted_substitutes(e->element);
            if (elements.size() > work_limit - work) return std::nullopt;
            work += elements.size();
            all.members.push_back(
                AllMember{id, Label{Label::Element{e->element}}, std::move(elements), p.min_occurs, p.max_occurs});
        } else if (std::holds_alternative<model::Term::Wildcard>(p.term.value)) {
            all.members.push_back(AllMember{id, Label{Label::Wildcard{}}, {}, p.min_occurs, p.max_occurs});
        } else if (version == load::Version::Xsd11 && p.min_occurs == 1 &&
                   p.max_occurs == model::MaxOccurs::bounded(1)) {
            const model::ModelGroup* inner = nullptr;
            if (const auto* written = std::get_if<model::Term::Group>(&p.term.value)) inner = &written->group;
            if (const auto* r = std::get_if<model::Term::GroupRef>(&p.term.value)) {
                if (r->group.is_unresolved() || seen.at(r->group.value)) continue;
                seen[r->group.value] = 1;
                inner = &s.model_groups.at(r->group).group;
            }
            if (inner && inner->compositor == model::Compositor::All) stack.emplace_back(inner, 0);
        }
    }
    return all;
}

// The element names the particles mention or admit by substitution, and the declaration met
// first for each name mentioned, walked in document order with each named group visited once
// per type.
void name_walk(const model::Schemas& s, const std::vector<ParticleId>& particles, Content& content) {
    std::vector<std::uint8_t> visited;  // sized at the first named group: many models have none
    std::vector<ParticleId> stack(particles.rbegin(), particles.rend());
    auto push_members = [&](const model::ModelGroup& g) {
        for (auto it = g.particles.rbegin(); it != g.particles.rend(); ++it) stack.push_back(*it);
    };
    while (!stack.empty()) {
        const ParticleId id = stack.back();
        stack.pop_back();
        const model::Term& term = s.particles.at(id).term;
        if (const auto* e = std::get_if<model::Term::Element>(&term.value)) {
            if (e->element.is_unresolved()) continue;
            const names::QName& name = s.elements.at(e->element).name;
            content.named_elements.insert(name);
            content.sibling_declarations.emplace(name, e->element);
            // `##definedSibling` leaves out every name the particle itself matches, its
            // substitution group's members with its own.
            for (const model::ElementId member : s.permitted_substitutes(e->element)) {
                if (!member.is_unresolved()) content.named_elements.insert(s.elements.at(member).name);
            }
        } else if (const auto* g = std::get_if<model::Term::Group>(&term.value)) {
            push_members(g->group);
        } else if (const auto* r = std::get_if<model::Term::GroupRef>(&term.value)) {
            if (r->group.is_unresolved()) continue;
            if (visited.empty()) visited.assign(s.model_groups.size(), 0);
            if (visited.at(r->group.value)) continue;
            visited[r->group.value] = 1;
            push_members(s.model_groups.at(r->group).group);
        }
    }
}

}  // namespace

namespace {

// The base an extension continues its content from, or none where the chain ends.
std::optional<model::TypeId> chain_next(const model::Schemas& s, model::TypeId type) {
    const model::TypeDefinition& t = s.types.at(type);
    if (!t.is_complex()) return std::nullopt;
    const model::ComplexTypeDefinition& c = t.complex();
    if (c.derivation != model::DerivationMethod::Extension) return std::nullopt;
    if (c.base == type || c.base.is_unresolved()) return std::nullopt;
    return c.base;
}

using compile::own_particle;

// Per type, the nearest type at or below it on its extension chain that brings a particle.
// Long extension chains are shared by many types, so each link is followed once for the set.
class ChainMemo {
public:
    explicit ChainMemo(const model::Schemas& s) : s_(s), slots_(s.types.size()) {}

    std::vector<ParticleId> particles(model::TypeId type) {
        settle(type);
        std::vector<ParticleId> out;
        std::uint32_t at = slots_[type.value].link;
        while (at != kNone && out.size() <= s_.types.size()) {
            out.push_back(own_particle(s_, model::TypeId(at)));
            const auto next = chain_next(s_, model::TypeId(at));
            at = next && slots_[next->value].state == 2 && slots_[at].below ? slots_[next->value].link : kNone;
        }
        std::reverse(out.begin(), out.end());
        return out;
    }

private:
    static constexpr std::uint32_t kNone = model::kUnresolved;

    // What is known of one type, in one table so that a memo costs one allocation.
    struct Slot {
        std::uint32_t link = kNone;
        std::uint8_t state = 0;
        // Whether the chain continues from the type into settled types below it.
        bool below = false;
    };

    void settle(model::TypeId type) {
        walk_.clear();
        std::uint32_t below = kNone;
        bool through = false;
        std::optional<model::TypeId> at = type;
        while (at && s_.types.contains(*at)) {
            const std::uint32_t i = at->value;
            if (slots_[i].state == 2) {
                below = slots_[i].link;
                through = true;
                break;
            }
            if (slots_[i].state == 1) break;  // a derivation cycle ends the chain here
            slots_[i].state = 1;
            walk_.push_back(i);
            at = chain_next(s_, *at);
        }
        for (auto it = walk_.rbegin(); it != walk_.rend(); ++it) {
            Slot& slot = slots_[*it];
            slot.below = through;
            slot.link = !own_particle(s_, model::TypeId(*it)).is_unresolved() ? *it : below;
            below = slot.link;
            slot.state = 2;
            through = true;
        }
    }

    const model::Schemas& s_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> walk_;  // kept from one type to the next
};

}  // namespace

std::vector<ParticleId> effective_particles(const model::Schemas& s, model::TypeId type) {
    ChainMemo memo(s);
    return memo.particles(type);
}

struct EffectiveParticles::Memo : ChainMemo {
    using ChainMemo::ChainMemo;
};

EffectiveParticles::EffectiveParticles(const model::Schemas& schemas) : memo_(std::make_unique<Memo>(schemas)) {}
EffectiveParticles::~EffectiveParticles() = default;

std::vector<ParticleId> EffectiveParticles::of(model::TypeId type) { return memo_->particles(type); }

// Each link of an extension chain holds a copy of the positions of all before it: a chain of N
// types asks for N * N / 2 positions, so what a type inherits is spent from the build budget. A
// position with its follow list and its name entries weighs about four attribute uses. The
// follow lists are stored as runs, but the build links them entry by entry: a chain of N
// optional elements links N * N * N / 6 entries, so those count too, at a rate that leaves every
// real model far below the budget.
constexpr std::uint64_t kEntriesPerPosition = 4;
constexpr std::uint64_t kFollowEntriesPerEntry = 64;

std::uint64_t cost_of(const Content& content) {
    if (const auto* automaton = std::get_if<Automaton>(&content.model.value)) {
        std::uint64_t entries = 0;
        for (const FollowRun& run : automaton->follow.runs) entries += run.size();
        return kEntriesPerPosition * automaton->positions.size() + entries / kFollowEntriesPerEntry;
    }
    if (const auto* all = std::get_if<ContentModel::All>(&content.model.value)) {
        return kEntriesPerPosition * all->members.size();
    }
    return 0;
}

// Real models keep their follow lists in a few runs per position. A repeated choice of
// sequences with optional tails scatters each list over every other position: n positions
// holding n * n / 2 runs, which a few hundred kilobytes of schema can repeat type after type.
// Runs past the allowance are spent from the budget, whether the type inherits or not.
constexpr std::uint64_t kRunsPerPosition = 16;

std::uint64_t scattered_runs(const Content& content) {
    const auto* automaton = std::get_if<Automaton>(&content.model.value);
    if (!automaton) return 0;
    const std::uint64_t allowed = kRunsPerPosition * automaton->positions.size();
    return automaton->follow.runs.size() > allowed ? automaton->follow.runs.size() - allowed : 0;
}

// The widening warning, when the model is approximate, goes to `warning`. Null when the model
// needs more than `work_limit` entries; `work` (zero on entry) counts those it took.
static std::optional<Content> content_of(const model::Schemas& s, model::TypeId type, load::Version version,
                                         const std::vector<ParticleId>& particles,
                                         std::optional<diagnostics::Diagnostic>& warning, std::uint64_t& work,
                                         std::uint64_t work_limit = kUnlimitedWork,
                                         std::uint32_t max_copies = kMaxCopies) {
    Content content;
    if (particles.empty()) {
        content.model.value = ContentModel::Empty{};
    } else if (const TopAlls alls = top_alls(s, particles, version); !alls.groups.empty()) {
        std::optional<ContentModel::All> model = all_model(s, alls.groups, version, work_limit, work);
        if (!model) return std::nullopt;
        // An extension's all group takes the occurrence of the group it adds.
        const model::Particle& own = s.particles.at(alls.last);
        model->min = own.min_occurs;
        model->max = own.max_occurs;
        content.model.value = std::move(*model);
    } else {
        Builder builder(s, max_copies, work_limit);
        Frag acc = builder.top(particles);
        work += builder.work;
        if (builder.overrun) return std::nullopt;
        // Made with its lists in place: a default FollowLists allocates its first start.
        Automaton automaton{.positions = std::move(builder.positions),
                            .initial = std::move(acc.first),
                            .follow = FollowLists::of(builder.follow),
                            .finals = std::move(acc.last),
                            .nullable = acc.nullable,
                            .approximate = builder.approximate,
                            .counters = {},
                            .counter_of = {},
                            .counted_edges = {}};
        builder.follow = {};
        if (!builder.dropped.empty()) add_overflow(s, builder.dropped, automaton);
        if (!builder.counters.empty()) {
            automaton.counters = std::move(builder.counters);
            automaton.counted_edges = builder.counted_edges();
            automaton.counter_of = std::move(builder.counter_of);
            automaton.counter_of.resize(automaton.positions.size(), kNoCounter);  // the overflow's
        }
        if (!builder.widenings.empty()) warning = widening_warning(s, type, builder.widenings);
        content.model.value = std::move(automaton);
    }
    name_walk(s, particles, content);
    content.open_content = s.types.at(type).complex().open_content;
    return content;
}

// A type left without content once the budget is spent: it takes no children.
static Content no_content(const model::Schemas& s, model::TypeId type) {
    Content content;
    content.model.value = ContentModel::Empty{};
    content.open_content = s.types.at(type).complex().open_content;
    return content;
}

namespace {

// The content of anyType, built once per process for each version from the built-in set, the
// work its building counted, and what it costs from the budget. None where building it warned:
// that is never kept.
struct BuiltinAny {
    std::optional<Content> content;
    std::uint64_t work = 0;
    std::uint64_t cost = 0;
};

const BuiltinAny& builtin_any(load::Version version) {
    static const Immortal<std::array<BuiltinAny, 2>> made([] {
        std::array<BuiltinAny, 2> both;
        const load::Draft& builtins = load::builtin_set();
        const model::TypeId any(static_cast<std::uint32_t>(datatypes::Builtin::AnyType));
        for (const load::Version v : {load::Version::Xsd10, load::Version::Xsd11}) {
            ChainMemo memo(builtins);
            std::optional<diagnostics::Diagnostic> warning;
            BuiltinAny& entry = both[v == load::Version::Xsd10 ? 0 : 1];
            const std::vector<ParticleId> particles = memo.particles(any);
            entry.content = content_of(builtins, any, v, particles, warning, entry.work);
            if (warning) entry.content.reset();
            if (entry.content) {
                // As build_content counts it.
                const ParticleId own = own_particle(builtins, any);
                const bool inherits = !particles.empty() && !(particles.size() == 1 && particles[0] == own);
                entry.cost = scattered_runs(*entry.content) + (inherits ? cost_of(*entry.content) : 0);
            }
        }
        return both;
    }());
    return made.get()[version == load::Version::Xsd10 ? 0 : 1];
}

// Every set has anyType, the prototype's (support/builtin_types.hpp), and so the same content.
const BuiltinAny* shared_any(model::TypeId type, load::Version version) {
    if (type.value != static_cast<std::uint32_t>(datatypes::Builtin::AnyType)) return nullptr;
    const BuiltinAny& shared = builtin_any(version);
    return shared.content ? &shared : nullptr;
}

std::optional<Content> shared_any_content(model::TypeId type, load::Version version,
                                          std::uint64_t& work) {
    const BuiltinAny* shared = shared_any(type, version);
    if (!shared) return std::nullopt;
    work += shared->work;
    return *shared->content;
}

}  // namespace

static Content build_content(const model::Schemas& s, model::TypeId type, load::Version version, ChainMemo& memo,
                             compile::Budget& budget, std::vector<diagnostics::Diagnostic>& warnings,
                             std::uint64_t& work) {
    std::vector<ParticleId> particles = memo.particles(type);
    const ParticleId own = own_particle(s, type);
    const bool inherits = !particles.empty() && !(particles.size() == 1 && particles[0] == own);
    std::optional<diagnostics::Diagnostic> warning;
    const auto subject = [&] { return compile::type_subject(s, type); };
    if (!budget.exhausted()) {
        std::uint64_t spent = 0;
        std::optional<Content> content = shared_any_content(type, version, spent);
        if (!content) content = content_of(s, type, version, particles, warning, spent);
        work += spent;
        const std::uint64_t cost = scattered_runs(*content) + (inherits ? cost_of(*content) : 0);
        if (cost == 0 || budget.spend(cost, subject)) {
            if (warning) warnings.push_back(std::move(*warning));
            return std::move(*content);
        }
        // What a type without a base's particles was refused for is its own model scattered
        // past the allowance: building it again would give the same.
        if (!inherits) return no_content(s, type);
    }
    // Past the budget the type keeps its own particle, built within a fixed number of entries,
    // or no content at all where that alone takes more or is scattered past the allowance. An
    // inheriting type is not built whole only to be dropped: along a long chain that would be the
    // very work the budget stops; nor is any type built in full only to find it scattered, which
    // a few hundred types sharing one large model would repeat for each.
    if (inherits) {
        particles.clear();
        if (!own.is_unresolved()) particles.push_back(own);
    }
    warning.reset();
    std::uint64_t spent = 0;
    std::optional<Content> content = content_of(s, type, version, particles, warning, spent, kPastBudgetWork);
    work += spent;
    if (!content || scattered_runs(*content) > 0) return no_content(s, type);
    if (warning) warnings.push_back(std::move(*warning));
    return std::move(*content);
}

Content build_content_of(const model::Schemas& schemas, model::TypeId type, load::Version version,
                         std::uint32_t max_copies) {
    ChainMemo memo(schemas);
    std::optional<diagnostics::Diagnostic> warning;
    std::uint64_t work = 0;
    return *content_of(schemas, type, version, memo.particles(type), warning, work, kUnlimitedWork, max_copies);
}

Built build_all(const model::Schemas& schemas, bool lax, load::Version version, compile::Budget& budget) {
    Built built;
    // Simple types have no content; told to stop, the types left get none either: the build is
    // not read.
    built.content.resize(schemas.types.size());
    // Made for the first type whose content is built here: a set of no complex types of its own
    // has only anyType, whose content is shared.
    std::optional<ChainMemo> memo;
    // Of the built-in types only anyType is complex: its content comes first, then that of each
    // type after them.
    const compile::TypeIndices user = compile::user_types(schemas);
    const auto build = [&](const model::TypeId id) {
        if (!schemas.types[id].is_complex() || interrupt::counter().stopped()) return;
        // anyType's shared content, taken as build_content takes it when it costs nothing from
        // the budget, as the built-in one never does.
        if (const BuiltinAny* shared = budget.exhausted() ? nullptr : shared_any(id, version);
            shared && shared->cost == 0) {
            built.work += shared->work;
            built.content[id.value] = *shared->content;
            return;
        }
        if (!memo) memo.emplace(schemas);
        built.content[id.value] = build_content(schemas, id, version, *memo, budget, built.diagnostics, built.work);
    };
    build(model::TypeId(static_cast<std::uint32_t>(datatypes::Builtin::AnyType)));
    for (const std::uint32_t i : user) build(model::TypeId(i));
    check_all(schemas, built, lax, version);
    return built;
}

}  // namespace velmor::content
