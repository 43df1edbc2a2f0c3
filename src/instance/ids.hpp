// ID, IDREF and ENTITY values of one instance document. A simple type derived from the built-in
// ID, IDREF(S) or ENTITY(IES) gives its values a role: IDs must be unique among the elements,
// IDREFs must name an ID somewhere in the document (known only at its end), ENTITY values must
// name an unparsed entity of the DOCTYPE. A union has a role when some member has one, and the
// member that accepts a value decides it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/hash.hpp"
#include "model/model.hpp"

namespace velmor::instance {

enum class IdKind : std::uint8_t { Id, IdRef, Entity, Union };

// The role of a type. A union reaching itself through its members (a cycle the build reported
// but the set still holds) ends all the same: each union is looked at once.
std::optional<IdKind> id_kind(const model::Schemas& schemas, model::TypeId type);

// Whether `member` is a member type of `union_`, or derives from one, looking through nested
// unions down to 16 levels.
bool in_union(const model::Schemas& schemas, model::TypeId union_, model::TypeId member);

// Texts hashed and compared as views, so a lookup by a token of the document allocates nothing.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return static_cast<std::size_t>(hash_bytes(text)); }
};

// ID value -> ordinal of the element holding it.
using IdMap = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;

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

// The role of each type met so far; an absent role is remembered too.
using IdKindCache = std::unordered_map<model::TypeId, std::optional<IdKind>>;

}  // namespace velmor::instance
