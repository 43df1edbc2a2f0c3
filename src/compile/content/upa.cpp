// The attribution check over every built model. A set of competing positions is compared by
// name buckets rather than by all pairs, a set whose particles all lie in one set already
// compared is skipped (every pair it could give is already reported), and the findings of one
// type are capped, so a choice of thousands of same-named particles inside a loop costs about as
// much as listing its pairs once.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/internal_error.hpp"
#include "base/interrupt.hpp"
#include "compile/content/build.hpp"
#include "compile/content/upa.hpp"
#include "compile/content/wildcard_admission.hpp"

namespace velmor::content {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Steps (pairs looked at, names tested against wildcards) one type may take before its check
// stops; only a model built to be hostile comes near it.
constexpr std::uint64_t kWorkBudget = std::uint64_t{1} << 25;
// Groups of competing particles at least this large are counted at once when they are new.
constexpr std::size_t kBulkMin = 32;

std::uint64_t name_key(const names::QName& q) {
    const std::uint64_t ns = q.namespace_ ? std::uint64_t{q.namespace_->id} + 1 : 0;
    return ns << 32 | q.local;
}

names::QName key_name(std::uint64_t key) {
    names::QName q;
    if (key >> 32) q.namespace_ = names::Namespace{static_cast<std::uint32_t>((key >> 32) - 1)};
    q.local = static_cast<std::uint32_t>(key);
    return q;
}

// Which pairs of a model's particles were reported: one bit per pair, the model's particles
// numbered densely (an automaton has at most 4096 of them).
class PairBits {
public:
    void reset(std::size_t n) {
        n_ = n;
        bits_.assign((n * n + 63) / 64, 0);
    }
    // Whether the pair was there already; it is there afterwards.
    bool test_and_set(std::uint32_t a, std::uint32_t b) {
        if (a > b) std::swap(a, b);
        const std::size_t i = std::size_t{a} * n_ + b;
        const std::uint64_t mask = std::uint64_t{1} << (i % 64);
        const bool was = bits_[i / 64] & mask;
        bits_[i / 64] |= mask;
        return was;
    }

private:
    std::size_t n_ = 0;
    std::vector<std::uint64_t> bits_;
};

class Checker {
public:
    Checker(const model::Schemas& s, bool lax, load::Version version, std::vector<diagnostics::Diagnostic>& out)
        : s_(s), lax_(lax), v10_(version == load::Version::Xsd10), out_(out) {}

    void check(model::TypeId type, const Content& content) {
        if (const auto* a = std::get_if<Automaton>(&content.model.value)) {
            // One position never competes: anyType's content, and that of many small types.
            if (a->positions.size() < 2) return;
            begin(type, content, a->positions, true, a->approximate);
            reported_.reset(parts_.size());
            list(a->initial);
            for (std::uint32_t x = 0; x < a->follow.size() && !stopped_; ++x) follow_list(*a, x);
            finish();
        } else if (const auto* all = std::get_if<ContentModel::All>(&content.model.value)) {
            if (all->members.size() < 2) return;
            // Every pair occurs once in the one member list: nothing to remember across lists.
            begin(type, content, all->members, false, false);
            std::vector<std::uint32_t> members(all->members.size());
            for (std::uint32_t i = 0; i < members.size(); ++i) members[i] = i;
            list(members);
            finish();
        }
    }

private:
    struct Part {
        Competitor competitor;
        const model::Wildcard* wildcard = nullptr;
        bool listed = false;  // the wildcard admits only the namespaces of a list
        std::vector<std::uint64_t> keys;  // the names of its elements, sorted, without repeats
    };
    struct Named {
        std::uint64_t key;
        std::uint32_t d;  // index in the set's distinct particles
        friend bool operator<(const Named& x, const Named& y) { return x.key != y.key ? x.key < y.key : x.d < y.d; }
    };

    template <class Entry>
    void begin(model::TypeId type, const Content& content, const std::vector<Entry>& entries, bool automaton,
               bool approximate) {
        type_ = type;
        named_elements_ = &content.named_elements;
        automaton_ = automaton;
        approximate_ = approximate;
        first_of_type_ = out_.size();
        emitted_ = suppressed_ = work_ = 0;
        stopped_ = false;
        previous_.reset();
        // Sized at the first model that competes: most sets have none.
        if (local_of_.empty()) local_of_.assign(s_.particles.size(), kNone);
        for (const auto& p : parts_) local_of_[p.competitor.particle.value] = kNone;
        parts_.clear();
        entry_local_.clear();
        cover_of_.clear();
        cover_size_.clear();
        for (const Entry& e : entries) {
            std::uint32_t& local = local_of_.at(e.particle.value);
            if (local == kNone) {
                local = static_cast<std::uint32_t>(parts_.size());
                parts_.push_back(part(Competitor::of(e)));
                cover_of_.push_back(kNone);
            }
            entry_local_.push_back(local);
        }
        seen_.assign(parts_.size(), 0);
        clique_.assign(parts_.size(), kNone);
        touched_.assign(parts_.size(), 0);
        next_clique_ = 0;
        epoch_ = 0;
    }

    Part part(const Competitor& c) const {
        Part p{c, nullptr, false, {}};
        if (c.wildcard) {
            const auto* w = std::get_if<model::Term::Wildcard>(&s_.particles.at(c.particle).term.value);
            p.wildcard = w ? &w->wildcard : nullptr;
            p.listed = w && std::holds_alternative<model::NamespaceConstraint::Only>(w->wildcard.namespaces.value);
            return p;
        }
        for (model::ElementId e : *c.elements) {
            if (!e.is_unresolved()) p.keys.push_back(name_key(s_.elements.at(e).name));
        }
        std::sort(p.keys.begin(), p.keys.end());
        p.keys.erase(std::unique(p.keys.begin(), p.keys.end()), p.keys.end());
        return p;
    }

    bool spend(std::uint64_t steps = 1) {
        work_ += steps;
        if (work_ <= kWorkBudget) return true;
        stopped_ = true;
        return false;
    }

    // The follow list of `x`, as the sets of its entries that can be open together. An entry
    // that only repeats the term of x's counter needs the count below its max; one that leaves
    // the counter, or only enters the term afresh, needs the count at its min; any other entry
    // can always be taken. When the min reaches a bounded max the first two never hold at once,
    // and their entries do not compete with each other.
    void follow_list(const Automaton& a, std::uint32_t x) {
        const FollowList follow = a.follow[x];
        const std::uint32_t k = a.counters.empty() ? kNoCounter : a.counter_of[x];
        if (k == kNoCounter) return follow_entries(follow);
        const Counter& counter = a.counters[k];
        const auto* bounded = std::get_if<model::MaxOccurs::Bounded>(&counter.max.value);
        if (!bounded || counter.min < bounded->value) return follow_entries(follow);
        // The steps of x's entries, by target.
        if (steps_of_.size() < a.positions.size()) steps_of_.resize(a.positions.size(), 0);
        auto edge = std::lower_bound(a.counted_edges.begin(), a.counted_edges.end(), x,
                                     [](const CountedEdge& e, std::uint32_t source) { return e.source < source; });
        const auto first_edge = edge;
        for (; edge != a.counted_edges.end() && edge->source == x; ++edge) {
            for (std::uint32_t t = edge->begin; t < edge->end; ++t) steps_of_[t] = edge->steps;
        }
        below_max_.clear();
        at_min_.clear();
        bool repeats = false, leaves = false;
        for (std::uint32_t y : follow) {
            // An entry that leaves the counter needs its min, as a restart does.
            const std::uint32_t steps = a.counter_of[y] == k ? steps_of_[y] : kStepRestart;
            if (steps == 0) throw InternalError("attribution: a counted follow entry without its steps");
            if (steps == kStepAgain) {
                repeats = true;
                below_max_.push_back(y);
            } else if (steps == kStepRestart) {
                leaves = true;
                at_min_.push_back(y);
            } else {
                below_max_.push_back(y);
                at_min_.push_back(y);
            }
        }
        for (edge = first_edge; edge != a.counted_edges.end() && edge->source == x; ++edge) {
            std::fill(steps_of_.begin() + edge->begin, steps_of_.begin() + edge->end, 0);
        }
        if (!repeats || !leaves) return follow_entries(follow);
        list(below_max_);
        list(at_min_);
    }

    // The positions of a loop share one follow list, run for run: nothing new after the first.
    void follow_entries(const FollowList& follow) {
        if (previous_ && std::ranges::equal(*previous_, follow.runs())) return;
        entries(follow);
        previous_ = follow.runs();
    }

    // One set of competing positions (or the member list of an all model).
    void list(const std::vector<std::uint32_t>& set) {
        entries(set);
        previous_.reset();
    }

    template <class Entries>
    void entries(const Entries& entries) {
        if (stopped_) return;
        ++epoch_;
        distinct_.clear();
        for (std::uint32_t e : entries) {
            const std::uint32_t local = entry_local_[e];
            if (seen_[local] != epoch_) {
                seen_[local] = epoch_;
                distinct_.push_back(local);
            }
        }
        if (distinct_.size() < 2 || (automaton_ && covered())) return;

        named_.clear();
        wilds_.clear();
        for (std::uint32_t d = 0; d < distinct_.size(); ++d) {
            const Part& p = parts_[distinct_[d]];
            if (p.competitor.wildcard) {
                if (p.wildcard) wilds_.push_back(d);
            } else {
                for (std::uint64_t key : p.keys) named_.push_back({key, d});
            }
        }
        std::sort(named_.begin(), named_.end());
        heap_.clear();
        new_in_list_ = 0;
        room_ = kMaxFindingsPerType - std::min(kMaxFindingsPerType, emitted_);

        same_names();
        if (v10_) elements_against_wildcards();
        wildcard_pairs();
        flush();
        if (automaton_ && !stopped_) remember_cover();
    }

    // Every pair in a run of one name competes; a pair that shares several names is taken in the
    // run of the smallest.
    void same_names() {
        for (std::size_t begin = 0, end = 0; begin < named_.size() && !stopped_; begin = end) {
            end = begin;
            while (end < named_.size() && named_[end].key == named_[begin].key) ++end;
            const std::uint64_t key = named_[begin].key;
            if (end - begin >= kBulkMin) {
                run_.clear();
                bool single = true;
                for (std::size_t i = begin; i < end; ++i) {
                    run_.push_back(named_[i].d);
                    single = single && parts_[distinct_[named_[i].d]].keys.size() == 1;
                }
                // Particles with one name each meet only in this run.
                if (single && bulk(run_)) continue;
            }
            for (std::size_t i = begin; i < end; ++i) {
                if (!spend(end - i - 1)) return;
                const std::uint32_t du = named_[i].d;
                const std::vector<std::uint64_t>& keys = parts_[distinct_[du]].keys;
                for (std::size_t j = i + 1; j < end; ++j) {
                    const std::uint32_t dv = named_[j].d;
                    const std::vector<std::uint64_t>& other = parts_[distinct_[dv]].keys;
                    if ((keys.size() > 1 || other.size() > 1) && first_shared(keys, other) != key) continue;
                    candidate(du, dv);
                }
            }
        }
    }

    static std::uint64_t first_shared(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
        auto i = a.begin(), j = b.begin();
        while (i != a.end() && j != b.end()) {
            if (*i == *j) return *i;
            if (*i < *j) {
                ++i;
            } else {
                ++j;
            }
        }
        return 0;
    }

    // Each wildcard is tested once per name of the set, then pairs with every element that
    // has the name (once per element, however many of its names pass).
    void elements_against_wildcards() {
        for (std::uint32_t w : wilds_) {
            const model::Wildcard& wildcard = *parts_[distinct_[w]].wildcard;
            ++mark_epoch_;
            if (marks_.size() < distinct_.size()) marks_.resize(distinct_.size(), 0);
            for (std::size_t begin = 0, end = 0; begin < named_.size(); begin = end) {
                end = begin;
                while (end < named_.size() && named_[end].key == named_[begin].key) ++end;
                if (!spend()) return;
                if (!admits(s_, wildcard, key_name(named_[begin].key), *named_elements_)) continue;
                for (std::size_t i = begin; i < end; ++i) {
                    const std::uint32_t d = named_[i].d;
                    if (marks_[d] == mark_epoch_) continue;
                    marks_[d] = mark_epoch_;
                    if (!spend()) return;
                    candidate(std::min(w, d), std::max(w, d));
                }
            }
        }
    }

    void wildcard_pairs() {
        // Wildcards without a list of allowed namespaces all compete with each other.
        run_.clear();
        for (std::uint32_t w : wilds_) {
            if (!parts_[distinct_[w]].listed) run_.push_back(w);
        }
        const bool open_done = run_.size() >= kBulkMin && bulk(run_);
        for (std::size_t i = 0; i < wilds_.size(); ++i) {
            if (!spend(wilds_.size() - i - 1)) return;
            const Part& a = parts_[distinct_[wilds_[i]]];
            for (std::size_t j = i + 1; j < wilds_.size(); ++j) {
                const Part& b = parts_[distinct_[wilds_[j]]];
                if (open_done && !a.listed && !b.listed) continue;
                // Two constraints without a list of allowed namespaces always share one.
                if ((a.listed || b.listed) && !namespaces_overlap(a.wildcard->namespaces, b.wildcard->namespaces)) {
                    continue;
                }
                candidate(wilds_[i], wilds_[j]);
            }
        }
    }

    // A competing pair, `du` before `dv` in the set. Only the first `room_` of the set's new
    // pairs in set order are kept (a max-heap of their places); the rest are counted.
    void candidate(std::uint32_t du, std::uint32_t dv) {
        if (automaton_ && reported_before(distinct_[du], distinct_[dv])) return;
        ++new_in_list_;
        offer(du, dv);
    }

    // Whether the pair was reported earlier in this type; it is afterwards.
    bool reported_before(std::uint32_t a, std::uint32_t b) {
        if (clique_[a] != kNone && clique_[a] == clique_[b]) return true;
        touched_[a] = touched_[b] = 1;
        return reported_.test_and_set(a, b);
    }

    // `ds`, in set order, are particles of which every two compete. When none of them has
    // competed before in this type, all their pairs are new: they are counted at once, only the
    // first are offered for listing, and the group is remembered as one clique rather than pair
    // by pair.
    bool bulk(const std::vector<std::uint32_t>& ds) {
        if (automaton_) {
            for (std::uint32_t d : ds) {
                if (touched_[distinct_[d]]) return false;
            }
        }
        if (!spend(ds.size())) return true;
        const std::size_t m = ds.size();
        new_in_list_ += m * (m - 1) / 2;
        for (std::size_t i = 0; i + 1 < m && !closed(ds[i], ds[i + 1]); ++i) {
            for (std::size_t j = i + 1; j < m && !closed(ds[i], ds[j]); ++j) offer(ds[i], ds[j]);
        }
        if (automaton_) {
            const std::uint32_t id = next_clique_++;
            for (std::uint32_t d : ds) {
                clique_[distinct_[d]] = id;
                touched_[distinct_[d]] = 1;
            }
        }
        return true;
    }

    // Whether no pair from this place on can still be listed.
    bool closed(std::uint32_t du, std::uint32_t dv) const {
        return room_ == 0 || (heap_.size() == room_ && (std::uint64_t{du} << 32 | dv) >= heap_.front());
    }

    void offer(std::uint32_t du, std::uint32_t dv) {
        if (room_ == 0) return;
        const std::uint64_t place = std::uint64_t{du} << 32 | dv;
        if (heap_.size() < room_) {
            heap_.push_back(place);
            std::push_heap(heap_.begin(), heap_.end());
        } else if (place < heap_.front()) {
            std::pop_heap(heap_.begin(), heap_.end());
            heap_.back() = place;
            std::push_heap(heap_.begin(), heap_.end());
        }
    }

    void flush() {
        std::sort(heap_.begin(), heap_.end());
        const model::TypeDefinition& type = s_.types[type_];
        for (std::uint64_t place : heap_) {
            const Part& a = parts_[distinct_[place >> 32]];
            const Part& b = parts_[distinct_[static_cast<std::uint32_t>(place)]];
            const auto found = overlap(s_, a.competitor, b.competitor, *named_elements_);
            if (!found) throw InternalError("attribution: a competing pair without an overlap");
            out_.push_back(upa_diagnostic(s_, type, a.competitor.particle, b.competitor.particle, *found,
                                          approximate_, lax_));
        }
        emitted_ += heap_.size();
        suppressed_ += new_in_list_ - heap_.size();
    }

    // Whether every particle of the set was last seen in one set already compared in full.
    bool covered() const {
        const std::uint32_t cover = cover_of_[distinct_[0]];
        if (cover == kNone) return false;
        return std::all_of(distinct_.begin(), distinct_.end(), [&](std::uint32_t p) { return cover_of_[p] == cover; });
    }

    void remember_cover() {
        const auto id = static_cast<std::uint32_t>(cover_size_.size());
        cover_size_.push_back(distinct_.size());
        for (std::uint32_t p : distinct_) {
            if (cover_of_[p] == kNone || cover_size_[cover_of_[p]] < distinct_.size()) cover_of_[p] = id;
        }
    }

    // What was not listed goes into the help of the type's last finding.
    void finish() {
        if ((suppressed_ == 0 && !stopped_) || out_.size() == first_of_type_) return;
        diagnostics::Diagnostic& last = out_.back();
        std::string note = "; " + std::to_string(suppressed_) +
                           " more ambiguous pairs of particles in this content model are not listed";
        if (stopped_) note += ", and the check stopped at its work limit";
        last.help = last.help.value_or("") + note;
    }

    const model::Schemas& s_;
    const bool lax_;
    const bool v10_;
    std::vector<diagnostics::Diagnostic>& out_;

    // Per type.
    model::TypeId type_;
    const OrderedSet<names::QName>* named_elements_ = nullptr;
    bool automaton_ = false;
    bool approximate_ = false;
    std::size_t first_of_type_ = 0;
    std::size_t emitted_ = 0, suppressed_ = 0;
    std::uint64_t work_ = 0;
    bool stopped_ = false;
    std::vector<Part> parts_;
    std::vector<std::uint32_t> local_of_;    // by ParticleId; kNone outside the current model
    std::vector<std::uint32_t> entry_local_; // position or member -> part
    PairBits reported_;
    std::vector<std::uint32_t> clique_;      // per part: the clique of pairs counted at once
    std::vector<std::uint8_t> touched_;      // per part: some pair of it was reported
    std::uint32_t next_clique_ = 0;
    std::vector<std::uint32_t> run_;
    std::vector<std::uint32_t> below_max_;   // a split follow list: the entries open below max
    std::vector<std::uint32_t> at_min_;      // and those open at min
    std::vector<std::uint32_t> steps_of_;    // per position: the steps of the entry to it, or 0
    std::vector<std::uint32_t> cover_of_;    // per part: the largest compared set it was in
    std::vector<std::size_t> cover_size_;    // per compared set: its size

    // Per set.
    std::optional<std::span<const FollowRun>> previous_;  // the follow list compared last
    std::vector<std::uint32_t> seen_;
    std::uint32_t epoch_ = 0;
    std::vector<std::uint32_t> distinct_;    // the set's particles, in order of first entry
    std::vector<Named> named_;
    std::vector<std::uint32_t> wilds_;
    std::vector<std::uint32_t> marks_;
    std::uint32_t mark_epoch_ = 0;
    std::vector<std::uint64_t> heap_;
    std::size_t new_in_list_ = 0;
    std::size_t room_ = 0;
};

}  // namespace

namespace {

// The interrupt work of checking one type's content: a few hundred units for a type without
// element content, and a share of a poll for each position or member, so that a model of a
// few hundred positions asks at once.
std::uint64_t check_units(const std::optional<Content>& content) {
    constexpr std::uint64_t kUnitsPerType = 256;
    constexpr std::uint64_t kUnitsPerPosition = interrupt::kUnitsPerPoll / 256;
    if (!content) return kUnitsPerType;
    std::uint64_t parts = 0;
    if (const auto* a = std::get_if<Automaton>(&content->model.value)) parts = a->positions.size();
    if (const auto* all = std::get_if<ContentModel::All>(&content->model.value)) parts = all->members.size();
    return kUnitsPerType + parts * kUnitsPerPosition;
}

}  // namespace

void check_all(const model::Schemas& schemas, Built& built, bool lax, load::Version version) {
    Checker checker(schemas, lax, version, built.diagnostics);
    interrupt::Counter& counter = interrupt::counter();
    // The check adds to the diagnostics only, never to the contents.
    const std::span<const std::optional<Content>> contents(built.content);
    for (std::uint32_t i = 0; i < contents.size(); ++i) {
        // Counted by the size of each model, so that a set of many small types asks now and
        // then, not at each type, while a large model still asks before it is checked.
        if (counter.tick(check_units(contents[i]))) return;
        if (contents[i]) checker.check(model::TypeId(i), *contents[i]);
    }
}

}  // namespace velmor::content
