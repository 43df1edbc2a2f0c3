// ID, IDREF and ENTITY values of one instance document. A simple type derived from the built-in
// ID, IDREF(S) or ENTITY(IES) gives its values a role: IDs must be unique among the elements,
// IDREFs must name an ID somewhere in the document (known only at its end), ENTITY values must
// name an unparsed entity of the DOCTYPE. A union has a role when some member has one, and the
// member that accepts a value decides it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/hash.hpp"
#include "base/lazy_per_type.hpp"
#include "model/derived.hpp"
#include "model/model.hpp"

namespace velmor::instance {

enum class IdKind : std::uint8_t { Id, IdRef, Entity, Union };

// The role of a type. A union reaching itself through its members (a cycle the build reported
// but the set still holds) ends all the same: each union is looked at once.
std::optional<IdKind> id_kind(const model::Schemas& schemas, model::TypeId type);

// Whether `member` is a member type of `union_`, or derives from one, looking through nested
// unions down to 16 levels.
bool in_union(const model::Schemas& schemas, model::TypeId union_, model::TypeId member);

// ID value -> ordinal of the element holding it. The texts share one buffer and the index is
// one flat table, so a document of a million IDs costs a few allocations, and a lookup by a
// token of the document allocates nothing.
class IdMap {
public:
    // The owner recorded for `text`; when there is none yet, `owner` is recorded and returned.
    std::uint32_t owner_or_insert(std::string_view text, std::uint32_t owner);
    bool contains(std::string_view text) const { return find(text, hash_bytes(text)) != kAbsent; }
    std::size_t size() const { return entries_.size(); }

private:
    static constexpr std::size_t kAbsent = SIZE_MAX;
    struct Entry {
        std::size_t offset;
        std::uint32_t size;
        std::uint32_t owner;
        std::uint64_t hash;
    };
    std::string_view text(const Entry& entry) const { return std::string_view(texts_).substr(entry.offset, entry.size); }
    std::size_t find(std::string_view text, std::uint64_t hash) const;
    void grow();

    std::string texts_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slots_;  // entry index + 1; 0 is an empty slot
};

// IDREF tokens with the lines where they were met, in order; the texts share one buffer.
class IdRefList {
public:
    struct Entry {
        std::size_t offset;
        std::uint32_t size;
        std::uint32_t line;
    };
    void add(std::string_view token, std::uint32_t line);
    std::string_view text(const Entry& entry) const { return std::string_view(texts_).substr(entry.offset, entry.size); }
    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear();

private:
    std::string texts_;
    std::vector<Entry> entries_;
};

// The ID role of each type of a set by its id, as a run decides it the first time it meets a
// value of the type, kept with the set: 0 until decided. The bindings make a validator for each
// document, and a table as large as the set made for each would cost every call as much as the
// set is large; so every run on the set, on any thread, reads what the runs before it decided,
// and two runs that decide a type at once store the same role, as it follows from the set alone.
class IdRoles {
public:
    static constexpr model::DerivedKind kDerivedKind = model::DerivedKind::IdRoles;
    explicit IdRoles(std::size_t types) : roles_(types) {}

    // The set's table, made empty on first request.
    static const IdRoles& of(const model::Schemas& schemas) {
        return schemas.derived.get<IdRoles>([&] { return std::make_unique<const IdRoles>(schemas.types.size()); });
    }

    // 0 for a type not decided yet and for an id outside the set.
    std::uint8_t get(model::TypeId type) const {
        const std::uint8_t* role = roles_.find(type.value);
        return role != nullptr ? *role : 0;
    }
    void set(model::TypeId type, std::uint8_t role) const {
        roles_.fill(type.value, [role] { return std::optional<std::uint8_t>(role); });
    }

private:
    LazyPerType<std::uint8_t> roles_;
};

}  // namespace velmor::instance
