#include "compile/content/index.hpp"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <utility>
#include <variant>

#include "base/hash.hpp"
#include "base/interrupt.hpp"

namespace velmor::content {

namespace {

std::uint32_t namespace_key(const names::QName& name) { return name.namespace_ ? name.namespace_->id + 1 : 0; }

const model::Wildcard* wildcard_term(const model::Schemas& schemas, model::ParticleId particle) {
    const auto* term = std::get_if<model::Term::Wildcard>(&schemas.particles.at(particle).term.value);
    return term ? &term->wildcard : nullptr;
}

// Follow lists with the same runs give the same answers, so they share one list of the index:
// the follow lists of a repeated choice are all one list.
struct RunsHash {
    std::size_t operator()(std::span<const FollowRun> runs) const {
        std::uint64_t h = runs.size();
        for (const FollowRun& r : runs) h = hash_mix(hash_mix(h, r.begin), r.end);
        return static_cast<std::size_t>(h);
    }
};
struct RunsEqual {
    bool operator()(std::span<const FollowRun> a, std::span<const FollowRun> b) const { return std::ranges::equal(a, b); }
};

// Lists up to this long are roots of their own: their lookups stay one short scan. Longer ones
// read the stretches of the positions root their runs name, unless their runs are short: a
// list scattered over every other position is one root too, a lookup rather than a walk over
// its runs, in about the memory its runs take.
constexpr std::size_t kOwnRootMax = 16;
constexpr std::size_t kMinRunLength = 4;

bool name_less(const names::QName& a, const names::QName& b) {
    return std::pair(namespace_key(a), a.local) < std::pair(namespace_key(b), b.local);
}

}  // namespace

// Each name a position (or an all group's member) takes, once, with the first of its elements
// that carries it. A position may carry thousands of elements (the one standing for what the
// position cap left out, a large substitution group), so this is settled once per position and
// each root it stands in copies the result.
struct ContentIndex::Names {
    std::vector<std::pair<names::QName, model::ElementId>> entries;
    std::vector<std::uint32_t> begin{0};  // per position (or member), its entries

    std::span<const std::pair<names::QName, model::ElementId>> of(std::uint32_t p) const {
        return {entries.data() + begin[p], entries.data() + begin[p + 1]};
    }

    void add(const model::Schemas& schemas, const std::vector<model::ElementId>& elements,
             std::vector<std::uint32_t>& scratch) {
        const std::size_t own = entries.size();
        constexpr std::size_t kShort = 8;
        if (elements.size() <= kShort) {
            for (model::ElementId e : elements) {
                const names::QName& name = schemas.elements.at(e).name;
                const bool taken = std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(own), entries.end(),
                                               [&](const auto& h) { return h.first == name; });
                if (!taken) entries.emplace_back(name, e);
            }
        } else {
            scratch.resize(elements.size());
            for (std::uint32_t k = 0; k < scratch.size(); ++k) scratch[k] = k;
            const auto name_at = [&](std::uint32_t k) -> const names::QName& {
                return schemas.elements.at(elements[k]).name;
            };
            // Stable, so the first element with a name leads its run.
            std::stable_sort(scratch.begin(), scratch.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return name_less(name_at(a), name_at(b)); });
            for (std::size_t k = 0; k < scratch.size(); ++k) {
                if (k == 0 || !(name_at(scratch[k]) == name_at(scratch[k - 1]))) {
                    entries.emplace_back(name_at(scratch[k]), elements[scratch[k]]);
                }
            }
        }
        begin.push_back(static_cast<std::uint32_t>(entries.size()));
    }
};

namespace {

// The hits the roots of one index may hold in all: a number of times the entries of its model
// (the names of its positions and the runs of its follow lists), so that the index stays linear
// in the content it derives from, however many elements its positions carry. A list that would
// pass it is read as runs of the positions root, which answers the same.
constexpr std::uint64_t kHitsPerName = 16;
constexpr std::uint64_t kHitsPerRun = 4;

}  // namespace

ContentIndex::ContentIndex(const model::Schemas& schemas, const Content& content) : schemas_(&schemas) {
    interrupt::Counter& counter = interrupt::counter();
    // Whether the work so far says stop; the index is then left unfinished.
    const auto spend = [&](std::uint64_t units) {
        work_ += units;
        if (counter.tick(units)) stopped_ = true;
        return !stopped_;
    };
    std::vector<std::uint32_t> scratch;
    if (const auto* automaton = std::get_if<Automaton>(&content.model.value)) {
        const std::size_t n = automaton->positions.size();
        list_of_.resize(n + 1);
        finals_.assign(n, 0);
        for (std::uint32_t f : automaton->finals) finals_[f] = 1;
        // The names of each position, and the candidates its places in a root take up to it.
        Names names;
        std::vector<std::uint64_t> weight_before(n + 1, 0);
        for (std::uint32_t p = 0; p < n; ++p) {
            const Position& position = automaton->positions[p];
            const bool wildcard = std::holds_alternative<Label::Wildcard>(position.label.value);
            if (wildcard) {
                names.begin.push_back(static_cast<std::uint32_t>(names.entries.size()));
            } else {
                names.add(schemas, position.elements, scratch);
            }
            weight_before[p + 1] = weight_before[p] + 1 + names.of(p).size();
            if (!spend(1 + position.elements.size())) return;
        }
        FollowLists initial;
        initial.push_back(automaton->initial);
        const auto list_at = [&](std::size_t s) { return s < n ? automaton->follow[s] : initial[0]; };
        const auto own_root = [](const FollowList& list) {
            return list.size() <= kOwnRootMax || list.runs().size() * kMinRunLength > list.size();
        };
        // Which lists are roots of their own, in list order, while the allowance lasts.
        std::uint64_t runs = 0;
        for (std::size_t s = 0; s <= n; ++s) runs += list_at(s).runs().size();
        std::uint64_t allowance = kHitsPerName * weight_before[n] + kHitsPerRun * runs;
        struct List {
            std::span<const FollowRun> runs;
            bool own;
        };
        std::vector<List> distinct;
        bool long_lists = false;
        std::unordered_map<std::span<const FollowRun>, std::uint32_t, RunsHash, RunsEqual> lists;
        for (std::size_t s = 0; s <= n; ++s) {
            const FollowList candidates = list_at(s);
            const auto [it, inserted] = lists.try_emplace(candidates.runs(), static_cast<std::uint32_t>(distinct.size()));
            list_of_[s] = it->second;
            if (!spend(candidates.runs().size())) return;
            if (!inserted) continue;
            bool own = own_root(candidates);
            if (own) {
                std::uint64_t cost = 0;
                for (const FollowRun& run : candidates.runs()) cost += weight_before[run.end] - weight_before[run.begin];
                own = cost <= allowance;
                if (own) allowance -= cost;
            }
            long_lists = long_lists || !own;
            distinct.push_back(List{candidates.runs(), own});
        }
        if (long_lists) {
            std::vector<std::uint32_t> all(n);
            for (std::uint32_t p = 0; p < n; ++p) all[p] = p;
            if (!add_root(all, automaton->positions, names, spend)) return;
        }
        for (const List& list : distinct) {
            if (list.own) {
                const FollowList candidates(list.runs);
                segments_.push_back(Segment{root_count(), 0, static_cast<std::uint32_t>(candidates.size()), false});
                if (!add_root(candidates, automaton->positions, names, spend)) return;
            } else {
                for (const FollowRun& run : list.runs) segments_.push_back(Segment{0, run.begin, run.end, true});
                if (!spend(list.runs.size())) return;
            }
            segment_begin_.push_back(static_cast<std::uint32_t>(segments_.size()));
        }
    } else {
        list_of_.assign(1, 0);
        if (const auto* all = std::get_if<ContentModel::All>(&content.model.value)) {
            segments_.push_back(Segment{0, 0, static_cast<std::uint32_t>(all->members.size()), false});
            if (!add_all(schemas, *all, scratch, spend)) return;
        } else {
            wildcard_begin_.push_back(0);
            hit_begin_.push_back(0);
        }
        segment_begin_.push_back(static_cast<std::uint32_t>(segments_.size()));
    }
    hits_.shrink_to_fit();
    wildcards_.shrink_to_fit();
    segments_.shrink_to_fit();
}

template <class Candidates, class Spend>
bool ContentIndex::add_root(const Candidates& candidates, const std::vector<Position>& positions, const Names& names,
                            Spend& spend) {
    std::vector<std::pair<names::QName, Hit>> hits;
    std::uint32_t order = 0;
    for (const std::uint32_t c : candidates) {
        const Position& position = positions[c];
        if (std::holds_alternative<Label::Wildcard>(position.label.value)) {
            if (const model::Wildcard* w = wildcard_term(*schemas_, position.particle)) {
                wildcards_.push_back(WildcardCandidate{order, c, w});
            }
            ++order;
            if (!spend(1)) return false;
            continue;
        }
        const auto entries = names.of(c);
        for (const auto& [name, element] : entries) hits.emplace_back(name, Hit{order, c, element});
        ++order;
        if (!spend(1 + entries.size())) return false;
    }
    wildcard_begin_.push_back(static_cast<std::uint32_t>(wildcards_.size()));
    add_hits(hits);
    return spend(hits.size());
}

template <class Spend>
bool ContentIndex::add_all(const model::Schemas& schemas, const ContentModel::All& all,
                           std::vector<std::uint32_t>& scratch, Spend& spend) {
    Names names;
    std::vector<std::pair<names::QName, Hit>> hits;
    for (std::uint32_t m = 0; m < all.members.size(); ++m) {
        const AllMember& member = all.members[m];
        if (std::holds_alternative<Label::Wildcard>(member.label.value)) {
            if (const model::Wildcard* w = wildcard_term(schemas, member.particle)) {
                wildcards_.push_back(WildcardCandidate{m, m, w});
            }
            names.begin.push_back(static_cast<std::uint32_t>(names.entries.size()));
            if (!spend(1)) return false;
            continue;
        }
        names.add(schemas, member.elements, scratch);
        for (const auto& [name, element] : names.of(m)) hits.emplace_back(name, Hit{m, m, element});
        if (!spend(1 + member.elements.size())) return false;
    }
    wildcard_begin_.push_back(static_cast<std::uint32_t>(wildcards_.size()));
    add_hits(hits);
    return spend(hits.size());
}

void ContentIndex::add_hits(std::vector<std::pair<names::QName, Hit>>& hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return name_less(a.first, b.first); });
    for (auto& [name, hit] : hits) {
        hit.namespace_key = namespace_key(name);
        hit.local = name.local;
        hits_.push_back(hit);
    }
    hit_begin_.push_back(static_cast<std::uint32_t>(hits_.size()));
}

std::span<const ContentIndex::Hit> ContentIndex::hits(std::uint32_t root, const names::QName& name) const {
    constexpr std::uint32_t kShortList = 8;
    const Hit* begin = hits_.data() + hit_begin_[root];
    const Hit* end = hits_.data() + hit_begin_[root + 1];
    const std::uint32_t ns = namespace_key(name);
    const std::uint32_t local = name.local;
    const auto same = [&](const Hit& h) { return h.local == local && h.namespace_key == ns; };
    if (end - begin <= kShortList) {
        const Hit* first = begin;
        while (first < end && !same(*first)) ++first;
        const Hit* last = first;
        while (last < end && same(*last)) ++last;
        return {first, last};
    }
    const auto before = [&](const Hit& h) { return h.namespace_key < ns || (h.namespace_key == ns && h.local < local); };
    const Hit* first = std::partition_point(begin, end, before);
    const Hit* last = std::partition_point(first, end, same);
    return {first, last};
}

std::span<const ContentIndex::Hit> ContentIndex::within(std::span<const Hit> hits, const Segment& segment) {
    if (!segment.narrow || hits.empty()) return hits;
    const auto first = std::partition_point(hits.begin(), hits.end(), [&](const Hit& h) { return h.order < segment.begin; });
    const auto last = std::partition_point(first, hits.end(), [&](const Hit& h) { return h.order < segment.end; });
    return {first, last};
}

std::span<const ContentIndex::WildcardCandidate> ContentIndex::wildcards(const Segment& segment) const {
    const WildcardCandidate* begin = wildcards_.data() + wildcard_begin_[segment.root];
    const WildcardCandidate* end = wildcards_.data() + wildcard_begin_[segment.root + 1];
    if (!segment.narrow || begin == end) return {begin, end};
    const auto* first = std::partition_point(begin, end, [&](const auto& w) { return w.order < segment.begin; });
    const auto* last = std::partition_point(first, end, [&](const auto& w) { return w.order < segment.end; });
    return {first, last};
}

std::size_t ContentIndex::bytes() const {
    return list_of_.capacity() * sizeof(std::uint32_t) + finals_.capacity() + hits_.capacity() * sizeof(Hit) +
           hit_begin_.capacity() * sizeof(std::uint32_t) + wildcards_.capacity() * sizeof(WildcardCandidate) +
           wildcard_begin_.capacity() * sizeof(std::uint32_t) + segments_.capacity() * sizeof(Segment) +
           segment_begin_.capacity() * sizeof(std::uint32_t);
}

ContentIndexes::ContentIndexes(const model::Schemas& schemas)
    : schemas_(schemas), size_(schemas.content.size()), indexes_(size_) {}

ContentIndexes::~ContentIndexes() = default;

std::shared_ptr<const ContentIndexes> ContentIndexes::of(const std::shared_ptr<const model::Schemas>& schemas) {
    const ContentIndexes& indexes = schemas->derived.get<ContentIndexes>([&] { return std::make_unique<const ContentIndexes>(*schemas); });
    // Shares the set's ownership: the indexes live exactly as long as the set.
    return std::shared_ptr<const ContentIndexes>(schemas, &indexes);
}

const ContentIndex* ContentIndexes::get(model::TypeId type) const {
    if (type.value >= size_ || !schemas_.content[type.value]) return nullptr;
    // A build told to stop, or one that threw, publishes nothing: whoever asks next builds it
    // afresh. A thread waiting for another's build asks its poll between pauses, so that a stop
    // is heard while waiting.
    const std::unique_ptr<const ContentIndex>* index = indexes_.fill(
        type.value,
        [&]() -> std::optional<std::unique_ptr<const ContentIndex>> {
            auto built = std::make_unique<const ContentIndex>(schemas_, *schemas_.content[type.value]);
            if (!built->complete()) return std::nullopt;
            built_.fetch_add(1, std::memory_order_relaxed);
            return built;
        },
        [] { return !interrupt::ask_now(); });
    return index != nullptr ? index->get() : nullptr;
}

}  // namespace velmor::content
