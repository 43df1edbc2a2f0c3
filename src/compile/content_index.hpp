// Lookup tables that let the content matcher take a child in time logarithmic in the size of the
// model: per list of candidate positions (the initial list and each distinct follow list), the
// positions whose elements carry a given name, sorted by name, and the wildcard positions.
// One entry per candidate, found by binary search: the index stays linear in the automaton it
// derives from, whose follow lists may hold millions of candidates. Derived from the compiled
// content, read only, never persisted; the answers are those of a plain scan.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/names.hpp"
#include "model/model.hpp"

namespace velmor::content {

class ContentIndex {
public:
    // A candidate that takes a name: its place in the candidate list, the position (or the all
    // group member) and the declaration that matches.
    struct Hit {
        std::uint32_t order;
        std::uint32_t position;
        model::ElementId element;
    };
    // A wildcard candidate, tested against each name.
    struct WildcardCandidate {
        std::uint32_t order;
        std::uint32_t position;
        const model::Wildcard* wildcard;
    };

    ContentIndex(const model::Schemas& schemas, const Content& content);

    // The candidate list of a position's follow list, or of the initial list (`initial_list`).
    // An all group has one list, 0, of its members.
    std::uint32_t list_of(std::uint32_t position) const { return list_of_[position]; }
    std::uint32_t initial_list() const { return list_of_.back(); }
    std::uint32_t list_count() const { return static_cast<std::uint32_t>(wildcard_begin_.size() - 1); }

    // The candidates of `list` whose element positions take `name`, in list order.
    std::span<const Hit> hits(std::uint32_t list, const names::QName& name) const;
    // The wildcard candidates of `list`, in list order.
    std::span<const WildcardCandidate> wildcards(std::uint32_t list) const {
        return {wildcards_.data() + wildcard_begin_[list], wildcards_.data() + wildcard_begin_[list + 1]};
    }
    bool is_final(std::uint32_t position) const { return finals_[position] != 0; }

    // The bytes the index holds, for the tests that bound it by the model.
    std::size_t bytes() const;

private:
    void add_list(const model::Schemas& schemas, const std::vector<std::uint32_t>& candidates,
                  const std::vector<Position>& positions);
    void add_all(const model::Schemas& schemas, const ContentModel::All& all);
    void add_hits(std::vector<std::pair<names::QName, Hit>>& hits);
    const names::QName& name_of(const Hit& hit) const { return schemas_->elements.at(hit.element).name; }

    const model::Schemas* schemas_;
    std::vector<std::uint32_t> list_of_;  // one per position, then the initial list
    std::vector<std::uint8_t> finals_;
    std::vector<Hit> hits_;
    std::vector<std::uint32_t> hit_begin_{0};  // per list, its hits (sorted by name, then order)
    std::vector<WildcardCandidate> wildcards_;
    std::vector<std::uint32_t> wildcard_begin_{0};
};

// The indexes of every content of one set, each built once, on first use, and then shared by
// every thread that validates against the set; they belong to the set and die with it.
class ContentIndexes {
public:
    explicit ContentIndexes(const model::Schemas& schemas);
    ~ContentIndexes();
    ContentIndexes(const ContentIndexes&) = delete;
    ContentIndexes& operator=(const ContentIndexes&) = delete;

    // The indexes of `schemas`, shared with every other caller holding the same set; the
    // pointer shares the set's ownership.
    static std::shared_ptr<const ContentIndexes> of(const std::shared_ptr<const model::Schemas>& schemas);

    // Null for a type without compiled content and for an id outside the set.
    const ContentIndex* get(model::TypeId type) const;
    // How many indexes were built: one per type asked for, however many threads asked at once.
    std::size_t built() const { return built_.load(std::memory_order_relaxed); }

private:
    const model::Schemas& schemas_;
    std::size_t size_;
    std::unique_ptr<std::atomic<const ContentIndex*>[]> slots_;
    // Held while building, so that threads asking for the same type at once wait for one build
    // rather than each making its own copy.
    mutable std::mutex build_mutex_;
    mutable std::atomic<std::size_t> built_{0};
};

}  // namespace velmor::content
