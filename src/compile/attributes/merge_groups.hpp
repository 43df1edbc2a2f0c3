// Pass 4: the expanded attribute groups a complex type references join its own attribute uses
// (its own uses first, then the groups' in reference order, the first use of each attribute
// declaration winning), and their wildcards are intersected with the type's own. The list of
// referenced groups stays as read.
#pragma once

#include "compile/attributes/groups.hpp"
#include "compile/support/budget.hpp"
#include "load/loader.hpp"

namespace velmor::compile {

void merge_attribute_groups(load::Draft& draft, const ExpansionMemo& expanded, Budget& budget);

}  // namespace velmor::compile
