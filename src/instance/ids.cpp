#include "instance/ids.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "base/xml_space.hpp"
#include "validate/validate.hpp"

namespace velmor::instance {
namespace {

using datatypes::Builtin;
using diagnostics::DiagCode;

const model::SimpleTypeDefinition* simple_of(const model::Schemas& schemas, model::TypeId type) {
    if (!schemas.types.contains(type) || !schemas.types[type].is_simple()) return nullptr;
    return &schemas.types[type].simple();
}

bool is_union(const model::SimpleTypeDefinition* simple) {
    return simple != nullptr && simple->variety == model::Variety::Union;
}

// The role a type has of its own, through its nearest built-in; unions are the caller's.
std::optional<IdKind> builtin_role(const model::Schemas& schemas, model::TypeId type) {
    const std::optional<Builtin> builtin = validate::nearest_builtin(schemas, type);
    if (!builtin) return std::nullopt;
    switch (*builtin) {
    case Builtin::Id:
        return IdKind::Id;
    case Builtin::IdRef:
    case Builtin::IdRefs:
        return IdKind::IdRef;
    case Builtin::Entity:
    case Builtin::Entities:
        return IdKind::Entity;
    default:
        return std::nullopt;
    }
}

}  // namespace

std::optional<IdKind> id_kind(const model::Schemas& schemas, model::TypeId type) {
    if (!is_union(simple_of(schemas, type))) return builtin_role(schemas, type);
    // A union has a role when any type reachable through member links that is not itself a
    // union has one; the order of the walk cannot change that, so one visit per union will do.
    std::vector<model::TypeId> pending{type};
    std::vector<model::TypeId> seen{type};
    while (!pending.empty()) {
        const model::TypeId current = pending.back();
        pending.pop_back();
        for (const model::TypeId member : simple_of(schemas, current)->member_types) {
            if (!is_union(simple_of(schemas, member))) {
                if (builtin_role(schemas, member)) return IdKind::Union;
                continue;
            }
            if (std::find(seen.begin(), seen.end(), member) != seen.end()) continue;
            seen.push_back(member);
            pending.push_back(member);
        }
    }
    return std::nullopt;
}

bool in_union(const model::Schemas& schemas, model::TypeId union_, model::TypeId member) {
    constexpr int kBudget = 16;
    if (simple_of(schemas, union_) == nullptr) return false;
    const std::vector<model::TypeId> chain = schemas.base_chain(member);
    // A type already tested with at least as much budget answered false then and would again:
    // without this, nested unions sharing members would be walked once per path.
    std::unordered_map<model::TypeId, int> tried;
    struct Pending {
        model::TypeId type;
        int budget;
    };
    std::vector<Pending> pending;
    const auto& members = simple_of(schemas, union_)->member_types;
    for (auto it = members.rbegin(); it != members.rend(); ++it) pending.push_back({*it, kBudget});
    while (!pending.empty()) {
        const auto [m, budget] = pending.back();
        pending.pop_back();
        if (std::find(chain.begin(), chain.end(), m) != chain.end()) return true;
        const int next = budget - 1;
        if (next == 0) continue;
        const model::SimpleTypeDefinition* simple = simple_of(schemas, m);
        if (simple == nullptr) continue;
        auto [at, fresh] = tried.try_emplace(m, budget);
        if (!fresh) {
            if (at->second >= budget) continue;
            at->second = budget;
        }
        for (auto it = simple->member_types.rbegin(); it != simple->member_types.rend(); ++it) {
            pending.push_back({*it, next});
        }
    }
    return false;
}

std::size_t IdMap::find(std::string_view token, std::uint64_t hash) const {
    if (slots_.empty()) return kAbsent;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = slots_[at];
        if (slot == 0) return kAbsent;
        const Entry& entry = entries_[slot - 1];
        if (entry.hash == hash && text(entry) == token) return slot - 1;
    }
}

std::uint32_t IdMap::owner_or_insert(std::string_view token, std::uint32_t owner) {
    const std::uint64_t hash = hash_bytes(token);
    if (const std::size_t found = find(token, hash); found != kAbsent) return entries_[found].owner;
    if ((entries_.size() + 1) * 2 > slots_.size()) grow();
    entries_.push_back(Entry{texts_.size(), static_cast<std::uint32_t>(token.size()), owner, hash});
    texts_.append(token);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = static_cast<std::uint32_t>(entries_.size());
    return owner;
}

void IdMap::grow() {
    std::vector<std::uint32_t> slots(slots_.empty() ? 16 : slots_.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        std::size_t at = entries_[index].hash & mask;
        while (slots[at] != 0) at = (at + 1) & mask;
        slots[at] = static_cast<std::uint32_t>(index + 1);
    }
    slots_ = std::move(slots);
}

void IdRefList::add(std::string_view token, std::uint32_t line) {
    entries_.push_back(Entry{texts_.size(), static_cast<std::uint32_t>(token.size()), line});
    texts_.append(token);
}

void IdRefList::clear() {
    std::string().swap(texts_);
    std::vector<Entry>().swap(entries_);
}

}  // namespace velmor::instance
