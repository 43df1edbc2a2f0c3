#include "compile/effective_wildcard.hpp"

#include <string>
#include <utility>

#include "compile/attribute_groups.hpp"
#include "compile/display.hpp"

namespace velmor::compile {

namespace {

void fill(const load::Draft& d, model::TypeId type, WildcardMemo& memo, TypeVisiting& visiting,
          Budget& budget) {
    std::vector<model::TypeId> path;
    model::TypeId current = type;
    while (!memo[current.value]) {
        const model::TypeDefinition& def = d.types[current];
        if (def.is_simple()) {
            memo[current.value].emplace(std::nullopt);
            break;
        }
        const model::TypeId base = def.base();
        if (base.is_unresolved() || base == current || !d.types.contains(base) ||
            def.complex().derivation == model::DerivationMethod::Restriction || !visiting.insert(current)) {
            memo[current.value].emplace(def.complex().attribute_wildcard);
            break;
        }
        path.push_back(current);
        current = base;
    }

    if (path.empty()) return;

    const std::optional<model::Wildcard>& start = *memo[current.value];
    std::optional<model::Wildcard> inherited;
    bool started = false;
    bool refused = false;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const model::TypeId step = *it;
        visiting.erase(step);
        const std::optional<model::Wildcard>& own = d.types[step].complex().attribute_wildcard;
        const std::optional<model::Wildcard>& base = started ? inherited : start;
        if (refused || !budget.spend(wildcard_entries(own) + wildcard_entries(base),
                                     [&] { return type_subject(d, step); })) {
            // Past the budget every further type keeps its own wildcard.
            refused = true;
            memo[step.value].emplace(own);
            continue;
        }
        // The union keeps the type's own process contents.
        std::optional<model::Wildcard> result;
        if (own && base) {
            result = model::Wildcard::union_(*own, *base);
        } else {
            result = own ? own : base;
        }
        inherited = std::move(result);
        started = true;
        memo[step.value].emplace(inherited);
    }
}

}  // namespace

std::optional<model::Wildcard> effective_wildcard(const load::Draft& draft, model::TypeId type,
                                                  WildcardMemo& memo, TypeVisiting& visiting,
                                                  Budget& budget) {
    fill(draft, type, memo, visiting, budget);
    return *memo[type.value];
}

void settle_effective_wildcards(load::Draft& draft, Budget& budget) {
    WildcardMemo memo(draft.types.size());
    TypeVisiting visiting(draft.types.size());
    for (std::size_t k = 0; k < draft.types.size(); ++k) {
        fill(draft, model::TypeId(static_cast<std::uint32_t>(k)), memo, visiting, budget);
    }
    for (std::size_t k = 0; k < draft.types.size(); ++k) {
        model::TypeDefinition& type = draft.types.items()[k];
        if (type.is_complex()) type.complex().attribute_wildcard = std::move(*memo[k]);
    }
}

}  // namespace velmor::compile
