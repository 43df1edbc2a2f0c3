// Visits every type once, each after the type it derives from, so that a pass which settles a
// type from its base finds the base settled whatever order the documents declared them in. The
// walk follows `next` on a stack of its own; a derivation cycle, reported by its own pass, is cut
// where it closes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "compile/support/builtin_types.hpp"
#include "model/model.hpp"

namespace velmor::compile {

// `next(type)` gives the type `type` is settled from, or none; `visit(type)` settles it. The walk
// starts from each of `starts` in turn, all below `count`; a type outside them is still visited
// when one of them is settled from it.
template <class Next, class Visit>
void visit_base_first(std::size_t count, Next&& next, Visit&& visit, TypeIndices starts) {
    // 0 not seen, 1 on the walk under way, 2 visited.
    std::vector<std::uint8_t> state(count, 0);
    std::vector<model::TypeId> walk;
    for (const std::uint32_t i : starts) {
        std::optional<model::TypeId> at = model::TypeId(i);
        while (at && at->value < count && state[at->value] == 0) {
            state[at->value] = 1;
            walk.push_back(*at);
            at = next(*at);
        }
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            visit(*it);
            state[it->value] = 2;
        }
        walk.clear();
    }
}

}  // namespace velmor::compile
