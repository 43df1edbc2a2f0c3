/*
 * Builds, per compiled content, the tables the matcher reads to find which candidates of the
 * current list take a child's name, and caches one such index per type for every thread. For an
 * automaton, each distinct follow list and the initial list get a list id. A short or scattered
 * list becomes a root of its own, with hits sorted by name and wildcards in candidate order. A
 * long list made of long runs becomes segments that narrow a shared root over every position. An
 * all group is one list with one root. ContentIndexes builds each index on its first request under
 * a lock and publishes it through an atomic slot.
 */
#include "compile/content_index.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <variant>

#include "base/hash.hpp"

namespace velmor::content {

namespace {

// The absent namespace keys as 0 and each interned id as id + 1, so the absent namespace sorts
// first and stays apart from id 0.
std::uint32_t namespace_key(const names::QName& name) { return name.namespace_ ? name.namespace_->id + 1 : 0; }

const model::Wildcard* wildcard_term(const model::Schemas& schemas, model::ParticleId particle) {
    const auto* term = std::get_if<model::Term::Wildcard>(&schemas.particles.at(particle).term.value);
    return term ? &term->wildcard : nullptr;
}

// Follow lists with the same runs give the same answers, so they share one list of the index:
// the follow lists of a repeated choice are all one list.
struct RunsHash {
    // Mixes the run count, then each run's bounds in order, so equal run sequences hash alike, as
    // RunsEqual requires.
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
// Example: 100 candidates in 5 runs (5 * 4 = 20, not above 100) are read as segments of the shared
// root, while 100 candidates in 50 runs (200 > 100) get a root of their own.
constexpr std::size_t kMinRunLength = 4;

// Orders names by namespace key, then local id; each root's hits are sorted by this, and hits()
// searches with it.
bool name_less(const names::QName& a, const names::QName& b) {
    return std::pair(namespace_key(a), a.local) < std::pair(namespace_key(b), b.local);
}

}  // namespace

ContentIndex::ContentIndex(const model::Schemas& schemas, const Content& content) : schemas_(&schemas) {
    if (const auto* automaton = std::get_if<Automaton>(&content.model.value)) {
        const std::size_t n = automaton->positions.size();
        // Slot n, past the last position, holds the initial list, which initial_list() reads back;
        // list_at(n) yields that list.
        list_of_.resize(n + 1);
        finals_.assign(n, 0);
        for (std::uint32_t f : automaton->finals) finals_[f] = 1;
        FollowLists initial;
        initial.push_back(automaton->initial);
        const auto list_at = [&](std::size_t s) { return s < n ? automaton->follow[s] : initial[0]; };
        const auto own_root = [](const FollowList& list) {
            return list.size() <= kOwnRootMax || list.runs().size() * kMinRunLength > list.size();
        };
        bool long_lists = false;
        // The shared root over every position is built only when some list needs it, and first, so
        // that it is root 0 as the narrow segments assume. Its candidate orders equal position
        // numbers.
        for (std::size_t s = 0; s <= n && !long_lists; ++s) long_lists = !own_root(list_at(s));
        if (long_lists) {
            std::vector<std::uint32_t> all(n);
            for (std::uint32_t p = 0; p < n; ++p) all[p] = p;
            add_root(schemas, all, automaton->positions);
        }
        std::unordered_map<std::span<const FollowRun>, std::uint32_t, RunsHash, RunsEqual> lists;
        for (std::size_t s = 0; s <= n; ++s) {
            const FollowList candidates = list_at(s);
            // Lists with equal runs get the id of the first such list; segments are added only for
            // a new id.
            const auto [it, inserted] = lists.try_emplace(candidates.runs(), list_count());
            list_of_[s] = it->second;
            if (!inserted) continue;
            if (own_root(candidates)) {
                segments_.push_back(Segment{root_count(), 0, static_cast<std::uint32_t>(candidates.size()), false});
                add_root(schemas, candidates, automaton->positions);
            } else {
                // Each run [begin, end) becomes a narrow segment of root 0, which keeps just the
                // hits and wildcards of positions inside the run.
                for (const FollowRun& run : candidates.runs()) segments_.push_back(Segment{0, run.begin, run.end, true});
            }
            // One end mark per list id, so a list's segments lie between its mark and the one
            // before it.
            segment_begin_.push_back(static_cast<std::uint32_t>(segments_.size()));
        }
    } else {
        // Without an automaton there is one list, 0, which is also the initial list.
        list_of_.assign(1, 0);
        if (const auto* all = std::get_if<ContentModel::All>(&content.model.value)) {
            segments_.push_back(Segment{0, 0, static_cast<std::uint32_t>(all->members.size()), false});
            add_all(schemas, *all);
        } else {
            // Neither an automaton nor an all group: the root is empty, with no hits and no
            // wildcards.
            wildcard_begin_.push_back(0);
            hit_begin_.push_back(0);
        }
        segment_begin_.push_back(static_cast<std::uint32_t>(segments_.size()));
    }
    // bytes() counts capacities, so the spare room left by growth is given back first.
    hits_.shrink_to_fit();
    wildcards_.shrink_to_fit();
    segments_.shrink_to_fit();
}

template <class Candidates>
void ContentIndex::add_root(const model::Schemas& schemas, const Candidates& candidates,
                            const std::vector<Position>& positions) {
    std::vector<std::pair<names::QName, Hit>> hits;
    std::uint32_t order = 0;
    // order counts every candidate, including a wildcard position whose term holds no wildcard, so
    // it stays the candidate's place in the list.
    for (const std::uint32_t c : candidates) {
        const Position& position = positions[c];
        if (std::holds_alternative<Label::Wildcard>(position.label.value)) {
            if (const model::Wildcard* w = wildcard_term(schemas, position.particle)) {
                wildcards_.push_back(WildcardCandidate{order, c, w});
            }
            ++order;
            continue;
        }
        const std::size_t own = hits.size();
        for (model::ElementId e : position.elements) {
            const names::QName& name = schemas.elements.at(e).name;
            // The first of the position's elements with the name is its match.
            const bool taken = std::any_of(hits.begin() + static_cast<std::ptrdiff_t>(own), hits.end(),
                                           [&](const auto& h) { return h.first == name; });
            if (!taken) hits.emplace_back(name, Hit{order, c, e});
        }
        ++order;
    }
    // wildcard_begin_ and hit_begin_ each get one end mark per root, so both are indexed by root.
    wildcard_begin_.push_back(static_cast<std::uint32_t>(wildcards_.size()));
    add_hits(hits);
}

void ContentIndex::add_all(const model::Schemas& schemas, const ContentModel::All& all) {
    std::vector<std::pair<names::QName, Hit>> hits;
    for (std::uint32_t m = 0; m < all.members.size(); ++m) {
        const AllMember& member = all.members[m];
        if (std::holds_alternative<Label::Wildcard>(member.label.value)) {
            if (const model::Wildcard* w = wildcard_term(schemas, member.particle)) {
                wildcards_.push_back(WildcardCandidate{m, m, w});
            }
            continue;
        }
        const std::size_t own = hits.size();
        for (model::ElementId e : member.elements) {
            const names::QName& name = schemas.elements.at(e).name;
            const bool taken = std::any_of(hits.begin() + static_cast<std::ptrdiff_t>(own), hits.end(),
                                           [&](const auto& h) { return h.first == name; });
            if (!taken) hits.emplace_back(name, Hit{m, m, e});
        }
    }
    wildcard_begin_.push_back(static_cast<std::uint32_t>(wildcards_.size()));
    add_hits(hits);
}

void ContentIndex::add_hits(std::vector<std::pair<names::QName, Hit>>& hits) {
    // The stable sort keeps the hits of one name in ascending order, which hits() relies on to
    // answer in list order, and within() relies on to narrow by binary search.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return name_less(a.first, b.first); });
    for (const auto& hit : hits) hits_.push_back(hit.second);
    hit_begin_.push_back(static_cast<std::uint32_t>(hits_.size()));
}

std::span<const ContentIndex::Hit> ContentIndex::hits(std::uint32_t root, const names::QName& name) const {
    constexpr std::uint32_t kShortList = 8;
    const Hit* begin = hits_.data() + hit_begin_[root];
    const Hit* end = hits_.data() + hit_begin_[root + 1];
    // Short roots are scanned: the first hit of the name, then the hits after it with the same
    // name, which sorting keeps adjacent. Longer roots take lower and upper bounds by binary
    // search.
    if (end - begin <= kShortList) {
        const Hit* first = begin;
        while (first < end && !(name_of(*first) == name)) ++first;
        const Hit* last = first;
        while (last < end && name_of(*last) == name) ++last;
        return {first, last};
    }
    const Hit* first = std::partition_point(begin, end, [&](const Hit& h) { return name_less(name_of(h), name); });
    const Hit* last = std::partition_point(first, end, [&](const Hit& h) { return !name_less(name, name_of(h)); });
    return {first, last};
}

std::span<const ContentIndex::Hit> ContentIndex::within(std::span<const Hit> hits, const Segment& segment) {
    // Otherwise only hits with order in [begin, end) are kept; for example, begin 10 and end 40
    // keep orders 10 to 39.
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
    : schemas_(schemas),
      size_(schemas.content.size()),
      slots_(std::make_unique<std::atomic<const ContentIndex*>[]>(size_)) {}

ContentIndexes::~ContentIndexes() {
    for (std::size_t i = 0; i < size_; ++i) delete slots_[i].load(std::memory_order_relaxed);
}

std::shared_ptr<const ContentIndexes> ContentIndexes::of(const std::shared_ptr<const model::Schemas>& schemas) {
    // The set's derived cache builds the indexes once per set. The returned pointer aliases them
    // while owning the set.
    const ContentIndexes& indexes = schemas->derived.get<ContentIndexes>(
        model::DerivedKind::ContentIndexes, [&] { return std::make_unique<const ContentIndexes>(*schemas); });
    // Shares the set's ownership: the indexes live exactly as long as the set.
    return std::shared_ptr<const ContentIndexes>(schemas, &indexes);
}

const ContentIndex* ContentIndexes::get(model::TypeId type) const {
    // Simple types have no compiled content and get null.
    if (type.value >= size_ || !schemas_.content[type.value]) return nullptr;
    std::atomic<const ContentIndex*>& slot = slots_[type.value];
    // An acquire load sees an index fully built by whichever thread stored it.
    if (const ContentIndex* index = slot.load(std::memory_order_acquire)) return index;
    const std::lock_guard<std::mutex> lock(build_mutex_);
    // Checked again under the lock, since another thread may have built the index while this one
    // waited.
    if (const ContentIndex* index = slot.load(std::memory_order_acquire)) return index;
    const ContentIndex* built = new ContentIndex(schemas_, *schemas_.content[type.value]);
    built_.fetch_add(1, std::memory_order_relaxed);
    // The release store publishes the finished index to the acquire loads above.
    slot.store(built, std::memory_order_release);
    return built;
}

}  // namespace velmor::content
