#include "compile/effective_attributes.hpp"

#include <string>
#include <unordered_map>
#include <utility>

#include "compile/display.hpp"

namespace velmor::compile {

namespace {

// Fills the memo slot of `type` and of every type its computation needs. The recursion this
// replaces goes from a type to its base; here the climb records the path, and the descent
// merges each type's own uses into what its base inherits.
void fill(const load::Draft& d, model::TypeId type, AttributeMemo& memo, TypeVisiting& visiting,
          Budget& budget) {
    std::vector<model::TypeId> path;
    model::TypeId current = type;
    while (!memo[current.value]) {
        const model::TypeDefinition& def = d.types[current];
        if (def.is_simple()) {
            memo[current.value].emplace();
            break;
        }
        const model::TypeId base = def.base();
        // The slot of a type met again on a cycle is overwritten when its own turn comes on the
        // way down.
        if (base == current || base.is_unresolved() || !d.types.contains(base) || !visiting.insert(current)) {
            memo[current.value] = def.complex().attribute_uses;
            break;
        }
        path.push_back(current);
        current = base;
    }
    if (path.empty()) return;

    // What the base inherits is copied only once the budget has room for it.
    const std::vector<model::AttributeUse>& start = *memo[current.value];
    std::vector<model::AttributeUse> inherited;
    // Where each name stands first in `inherited`: a name keeps its first place, since a
    // replacement happens in place and only appended names are new.
    std::unordered_map<names::QName, std::size_t> first;
    bool started = false;
    bool refused = false;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const model::TypeId step = *it;
        visiting.erase(step);
        const std::vector<model::AttributeUse>& own = d.types[step].complex().attribute_uses;
        const std::size_t have = started ? inherited.size() : start.size();
        if (refused ||
            !budget.spend(have + own.size(), [&] { return type_subject(d, step); })) {
            // Past the budget every further type keeps its own uses.
            refused = true;
            memo[step.value] = own;
            continue;
        }
        if (!started) {
            inherited = start;
            first.reserve(inherited.size());
            for (std::size_t k = 0; k < inherited.size(); ++k) {
                first.try_emplace(d.attributes[inherited[k].attribute].name, k);
            }
            started = true;
        }
        for (const model::AttributeUse& use : own) {
            const auto [at, added] = first.try_emplace(d.attributes[use.attribute].name, inherited.size());
            if (added) {
                inherited.push_back(use);
            } else {
                inherited[at->second] = use;
            }
        }
        memo[step.value] = inherited;
    }
}

}  // namespace

std::vector<model::AttributeUse> effective_attributes(const load::Draft& draft, model::TypeId type,
                                                      AttributeMemo& memo, TypeVisiting& visiting,
                                                      Budget& budget) {
    fill(draft, type, memo, visiting, budget);
    return *memo[type.value];
}

void settle_effective_attributes(load::Draft& draft, Budget& budget) {
    AttributeMemo memo(draft.types.size());
    TypeVisiting visiting(draft.types.size());
    for (std::size_t k = 0; k < draft.types.size(); ++k) {
        fill(draft, model::TypeId(static_cast<std::uint32_t>(k)), memo, visiting, budget);
    }
    // Storing the results only now changes nothing: once a slot is filled, the type's own uses
    // are never read again.
    for (std::size_t k = 0; k < draft.types.size(); ++k) {
        model::TypeDefinition& type = draft.types.items()[k];
        if (type.is_complex()) type.complex().attribute_uses = std::move(*memo[k]);
    }
}

}  // namespace velmor::compile
