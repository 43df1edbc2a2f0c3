// The simple types reached from one through union members, and through list items where asked,
// each visited once: a union that contains itself ends the walk, and a union of many members that
// share members costs the number of types, not the number of paths.
#pragma once

#include <optional>
#include <unordered_set>
#include <variant>
#include <vector>

#include "model/model.hpp"
#include "validate/validate.hpp"

namespace velmor::compile {

// The first type reached from `start` (itself included) for which `stop(type, variety)` holds.
template <class Stop>
std::optional<model::TypeId> first_reached(const model::Schemas& schemas, model::TypeId start, bool through_items,
                                           Stop&& stop) {
    std::vector<model::TypeId> pending{start};
    std::unordered_set<std::uint32_t> seen;
    while (!pending.empty()) {
        const model::TypeId current = pending.back();
        pending.pop_back();
        if (!schemas.types.contains(current) || !seen.insert(current.value).second) continue;
        if (!schemas.types[current].is_simple()) continue;
        const validate::EffectiveVariety variety = validate::effective_variety(schemas, current);
        if (stop(current, variety)) return current;
        if (const auto* list = std::get_if<validate::EffectiveVariety::List>(&variety.value)) {
            if (through_items && list->item) pending.push_back(*list->item);
        } else if (const auto* u = std::get_if<validate::EffectiveVariety::Union>(&variety.value)) {
            pending.insert(pending.end(), u->members.begin(), u->members.end());
        }
    }
    return std::nullopt;
}

}  // namespace velmor::compile
