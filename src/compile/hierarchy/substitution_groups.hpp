// Pass 10: each substitution-group head gets its members: every element that names it directly
// or through other members, abstract ones left out (their own members are kept), in the order a
// depth-first search finds them. A head is not in its own seen set at the start, so a cycle that
// leads back to it lists it among its own members when it is not abstract.
#pragma once

#include <vector>

#include "base/ordered_containers.hpp"
#include "compile/support/budget.hpp"
#include "load/loader.hpp"

namespace velmor::compile {

// Heads in the order elements first name them. Each member list is a copy of what lies below
// the head, so the lists are spent from the budget; past it, the remaining heads get no members.
OrderedMap<model::ElementId, std::vector<model::ElementId>> close_substitution_groups(const load::Draft& draft,
                                                                                      Budget& budget);

}  // namespace velmor::compile
