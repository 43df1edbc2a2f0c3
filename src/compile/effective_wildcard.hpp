// Pass 6: each complex type's attribute wildcard becomes the one that applies to its elements:
// an extension adds its own wildcard to the one it inherits (union, its own process contents
// kept), a restriction keeps only its own. The walk climbs the base chain with a list of its own,
// as the attribute uses do.
#pragma once

#include <optional>
#include <vector>

#include "compile/budget.hpp"
#include "compile/effective_attributes.hpp"
#include "load/loader.hpp"

namespace velmor::compile {

// One slot per type: empty until computed, then the computed wildcard or a computed absence.
using WildcardMemo = std::vector<std::optional<std::optional<model::Wildcard>>>;

std::optional<model::Wildcard> effective_wildcard(const load::Draft& draft, model::TypeId type,
                                                  WildcardMemo& memo, TypeVisiting& visiting,
                                                  Budget& budget);

// The pass: every type in id order with one memo; each complex type's `attribute_wildcard`
// becomes its result.
void settle_effective_wildcards(load::Draft& draft, Budget& budget);

}  // namespace velmor::compile
