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

std::uint32_t namespace_key(const names::QName& name) { return name.namespace_ ? name.namespace_->id + 1 : 0; }

std::uint64_t slot_hash(std::uint32_t list, std::uint32_t namespace_, std::uint32_t local) {
    return hash_mix((std::uint64_t{list} << 32) | namespace_, local);
}

const model::Wildcard* wildcard_term(const model::Schemas& schemas, model::ParticleId particle) {
    const auto* term = std::get_if<model::Term::Wildcard>(&schemas.particles.at(particle).term.value);
    return term ? &term->wildcard : nullptr;
}

// Follow lists with the same entries in the same order give the same answers, so they share one
// list of the index: the follow lists of a repeated choice are all one list.
struct ListHash {
    std::size_t operator()(const std::vector<std::uint32_t>* list) const {
        std::uint64_t h = list->size();
        for (std::uint32_t p : *list) h = hash_mix(h, p);
        return static_cast<std::size_t>(h);
    }
};
struct ListEqual {
    bool operator()(const std::vector<std::uint32_t>* a, const std::vector<std::uint32_t>* b) const { return *a == *b; }
};

bool name_less(const names::QName& a, const names::QName& b) {
    return std::pair(namespace_key(a), a.local) < std::pair(namespace_key(b), b.local);
}

}  // namespace

ContentIndex::ContentIndex(const model::Schemas& schemas, const Content& content) {
    if (const auto* automaton = std::get_if<Automaton>(&content.model.value)) {
        const std::size_t n = automaton->positions.size();
        list_of_.resize(n + 1);
        finals_.assign(n, 0);
        for (std::uint32_t f : automaton->finals) finals_[f] = 1;
        std::unordered_map<const std::vector<std::uint32_t>*, std::uint32_t, ListHash, ListEqual> lists;
        for (std::size_t s = 0; s <= n; ++s) {
            const std::vector<std::uint32_t>& candidates = s < n ? automaton->follow[s] : automaton->initial;
            const auto [it, inserted] = lists.try_emplace(&candidates, list_count());
            if (inserted) add_list(schemas, candidates, automaton->positions);
            list_of_[s] = it->second;
        }
    } else {
        list_of_.assign(1, 0);
        if (const auto* all = std::get_if<ContentModel::All>(&content.model.value)) {
            add_all(schemas, *all);
        } else {
            wildcard_begin_.push_back(0);
        }
    }
    build_table();
}

void ContentIndex::add_list(const model::Schemas& schemas, const std::vector<std::uint32_t>& candidates,
                            const std::vector<Position>& positions) {
    const auto list = list_count();
    std::vector<std::pair<names::QName, Hit>> hits;
    for (std::uint32_t order = 0; order < candidates.size(); ++order) {
        const std::uint32_t c = candidates[order];
        const Position& position = positions[c];
        if (std::holds_alternative<Label::Wildcard>(position.label.value)) {
            if (const model::Wildcard* w = wildcard_term(schemas, position.particle)) {
                wildcards_.push_back(WildcardCandidate{order, c, w});
            }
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
    }
    wildcard_begin_.push_back(static_cast<std::uint32_t>(wildcards_.size()));
    add_hits(list, hits);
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
    add_hits(0, hits);
}

void ContentIndex::add_hits(std::uint32_t list, std::vector<std::pair<names::QName, Hit>>& hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return name_less(a.first, b.first); });
    for (std::size_t i = 0; i < hits.size();) {
        std::size_t j = i;
        const auto begin = static_cast<std::uint32_t>(hits_.size());
        while (j < hits.size() && hits[j].first == hits[i].first) {
            hits_.push_back(hits[j].second);
            hit_names_.emplace_back(namespace_key(hits[j].first), hits[j].first.local);
            ++j;
        }
        keys_.push_back(Slot{list, namespace_key(hits[i].first), hits[i].first.local, begin,
                             static_cast<std::uint32_t>(j - i)});
        i = j;
    }
    hit_begin_.push_back(static_cast<std::uint32_t>(hits_.size()));
}

void ContentIndex::build_table() {
    std::size_t capacity = 8;
    while (capacity < keys_.size() * 2) capacity *= 2;
    table_.assign(capacity, Slot{0, 0, 0, 0, 0});
    for (const Slot& key : keys_) table_[probe(key.list, key.namespace_, key.local)] = key;
    keys_.clear();
    keys_.shrink_to_fit();
}

std::size_t ContentIndex::probe(std::uint32_t list, std::uint32_t namespace_, std::uint32_t local) const {
    const std::size_t mask = table_.size() - 1;
    std::size_t i = static_cast<std::size_t>(slot_hash(list, namespace_, local)) & mask;
    while (true) {
        const Slot& slot = table_[i];
        if (slot.count == 0 || (slot.list == list && slot.namespace_ == namespace_ && slot.local == local)) return i;
        i = (i + 1) & mask;
    }
}

std::span<const ContentIndex::Hit> ContentIndex::hits(std::uint32_t list, const names::QName& name) const {
    constexpr std::uint32_t kShortList = 8;
    const std::pair<std::uint32_t, std::uint32_t> key{namespace_key(name), name.local};
    const std::uint32_t begin = hit_begin_[list];
    const std::uint32_t end = hit_begin_[list + 1];
    if (end - begin <= kShortList) {
        std::uint32_t first = begin;
        while (first < end && hit_names_[first] != key) ++first;
        std::uint32_t last = first;
        while (last < end && hit_names_[last] == key) ++last;
        return {hits_.data() + first, hits_.data() + last};
    }
    const Slot& slot = table_[probe(list, namespace_key(name), name.local)];
    if (slot.count == 0) return {};
    return {hits_.data() + slot.begin, slot.count};
}

namespace {

// The index sets of the compiled sets alive, by address. An entry whose set has died is dropped
// at the next miss; a set's address can come back only after it died, and the owner check tells
// the new set from the old.
struct Registry {
    struct Entry {
        std::weak_ptr<const model::Schemas> owner;
        std::shared_ptr<const ContentIndexes> indexes;
    };
    std::mutex mutex;
    std::unordered_map<const model::Schemas*, Entry> entries;
};

Registry& registry() {
    // Never destroyed: matchers may still run while static objects are torn down at exit.
    static Registry* r = new Registry;
    return *r;
}

bool same_owner(const std::weak_ptr<const model::Schemas>& a, const std::shared_ptr<const model::Schemas>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

ContentIndexes::ContentIndexes(const model::Schemas& schemas)
    : schemas_(schemas),
      size_(schemas.content.size()),
      slots_(std::make_unique<std::atomic<const ContentIndex*>[]>(size_)) {}

ContentIndexes::~ContentIndexes() {
    for (std::size_t i = 0; i < size_; ++i) delete slots_[i].load(std::memory_order_relaxed);
}

std::shared_ptr<const ContentIndexes> ContentIndexes::of(const std::shared_ptr<const model::Schemas>& schemas) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.entries.find(schemas.get());
    if (it != r.entries.end() && same_owner(it->second.owner, schemas)) return it->second.indexes;
    std::erase_if(r.entries, [](const auto& entry) { return entry.second.owner.expired(); });
    auto indexes = std::make_shared<const ContentIndexes>(*schemas);
    r.entries[schemas.get()] = Registry::Entry{schemas, indexes};
    return indexes;
}

const ContentIndex* ContentIndexes::get(model::TypeId type) const {
    if (type.value >= size_ || !schemas_.content[type.value]) return nullptr;
    std::atomic<const ContentIndex*>& slot = slots_[type.value];
    const ContentIndex* index = slot.load(std::memory_order_acquire);
    if (index != nullptr) return index;
    // Two threads may build the same index; the first to publish wins and the other's is dropped.
    auto built = std::make_unique<const ContentIndex>(schemas_, *schemas_.content[type.value]);
    if (slot.compare_exchange_strong(index, built.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
        return built.release();
    }
    return index;
}

}  // namespace velmor::content
