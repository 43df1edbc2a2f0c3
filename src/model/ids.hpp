// Component ids and arenas. Components refer to each other by 32-bit indexes into per-kind
// arenas, never by pointer, so a schema set is one plain value that can be shared, written to
// bytes and read back. Each id kind is its own type, so a TypeId cannot index the elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/hash.hpp"
#include "base/internal_error.hpp"

namespace velmor::model {

// The id with all bits set stands for no component: a reference not resolved (yet).
inline constexpr std::uint32_t kUnresolved = 0xFFFFFFFFu;

template <class Tag>
struct Id {
    std::uint32_t value = 0;

    constexpr Id() = default;
    constexpr explicit Id(std::uint32_t v) : value(v) {}
    static constexpr Id unresolved() { return Id(kUnresolved); }
    constexpr bool is_unresolved() const { return value == kUnresolved; }

    friend constexpr bool operator==(Id, Id) = default;
    friend constexpr auto operator<=>(Id, Id) = default;
};

struct TypeTag;
struct ElementTag;
struct AttributeTag;
struct ParticleTag;
struct GroupTag;
struct AttrGroupTag;
struct IdcTag;
struct NotationTag;
struct AnnotationTag;

using TypeId = Id<TypeTag>;
using ElementId = Id<ElementTag>;
using AttributeId = Id<AttributeTag>;
using ParticleId = Id<ParticleTag>;
using GroupId = Id<GroupTag>;
using AttrGroupId = Id<AttrGroupTag>;
using IdcId = Id<IdcTag>;
using NotationId = Id<NotationTag>;
using AnnotationId = Id<AnnotationTag>;

// The records of one kind; the id of a record is its index. Indexing with an id that is not in
// the arena breaks an invariant of the compiled set (a set read from bytes is checked first).
template <class T, class IdType>
class Arena {
public:
    using value_type = T;
    using id_type = IdType;

    IdType push(T record) {
        const auto id = static_cast<std::uint32_t>(items_.size());
        if (id == kUnresolved) throw InternalError("arena full");
        items_.push_back(std::move(record));
        return IdType(id);
    }

    const T& operator[](IdType id) const { return items_[id.value]; }
    T& operator[](IdType id) { return items_[id.value]; }
    const T& at(IdType id) const {
        if (!contains(id)) throw InternalError("id outside its arena");
        return items_[id.value];
    }
    bool contains(IdType id) const { return id.value < items_.size(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }

    std::vector<T>& items() { return items_; }
    const std::vector<T>& items() const { return items_; }

    friend bool operator==(const Arena&, const Arena&) = default;

private:
    std::vector<T> items_;
};

}  // namespace velmor::model

template <class Tag>
struct std::hash<velmor::model::Id<Tag>> {
    std::size_t operator()(velmor::model::Id<Tag> id) const {
        return static_cast<std::size_t>(velmor::hash_u64(id.value));
    }
};
