// Lookup tables that let the content matcher take a child in time independent of the size of the
// model: per list of candidate positions (the initial list and each distinct follow list), the
// positions whose elements carry a given name, and the wildcard positions. Derived from the
// compiled content, read only, never persisted; the answers are those of a plain scan.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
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

private:
    struct Slot {
        std::uint32_t list;
        std::uint32_t namespace_;  // 0 for no namespace, else the id plus 1
        std::uint32_t local;
        std::uint32_t begin;
        std::uint32_t count;  // 0 for a free slot
    };

    void add_list(const model::Schemas& schemas, const std::vector<std::uint32_t>& candidates,
                  const std::vector<Position>& positions);
    void add_all(const model::Schemas& schemas, const ContentModel::All& all);
    void add_hits(std::uint32_t list, std::vector<std::pair<names::QName, Hit>>& hits);
    void build_table();
    std::size_t probe(std::uint32_t list, std::uint32_t namespace_, std::uint32_t local) const;

    std::vector<std::uint32_t> list_of_;  // one per position, then the initial list
    std::vector<std::uint8_t> finals_;
    std::vector<Hit> hits_;
    // Per hit, its name as (namespace key, local): a short list is searched by comparing names,
    // which costs less than hashing.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hit_names_;
    std::vector<std::uint32_t> hit_begin_{0};  // per list, its hits (sorted by name)
    std::vector<Slot> keys_;   // one per distinct (list, name), in the order added
    std::vector<Slot> table_;  // open addressing over keys_, a power of two long
    std::vector<WildcardCandidate> wildcards_;
    std::vector<std::uint32_t> wildcard_begin_{0};
};

// The indexes of every content of one set, each built on first use and then shared by every
// thread that validates against the set.
class ContentIndexes {
public:
    explicit ContentIndexes(const model::Schemas& schemas);
    ~ContentIndexes();
    ContentIndexes(const ContentIndexes&) = delete;
    ContentIndexes& operator=(const ContentIndexes&) = delete;

    // The indexes of `schemas`, shared with every other caller holding the same set.
    static std::shared_ptr<const ContentIndexes> of(const std::shared_ptr<const model::Schemas>& schemas);

    // Null for a type without compiled content and for an id outside the set.
    const ContentIndex* get(model::TypeId type) const;

private:
    const model::Schemas& schemas_;
    std::size_t size_;
    std::unique_ptr<std::atomic<const ContentIndex*>[]> slots_;
};

}  // namespace velmor::content
