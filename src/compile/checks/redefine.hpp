// An attribute group that `xs:redefine` replaces without referring to the original restricts
// it: each attribute it allows, the original allows with a type it derives from (or admits by its
// wildcard), required and fixed at least as there; what the original requires it keeps; and its
// wildcard admits nothing the original's does not.
#pragma once

#include <span>
#include <vector>

#include "base/diagnostics.hpp"
#include "load/loader.hpp"
#include "model/model.hpp"

namespace velmor::redefine {

// Over the complete schema set, whose attribute groups are expanded; reads it only.
void check_attribute_groups(const model::Schemas& schemas, std::span<const load::Draft::RedefinedGroup> groups,
                            diagnostics::Diagnostics& out);

// A model group that `xs:redefine` replaces without referring to the original accepts no more
// than the original, by the particle restriction rules. Two particles, one referring to each
// group, are added for the comparison and taken away again, so the set is as it was.
void check_model_groups(model::Schemas& schemas, std::span<const load::Draft::RedefinedModelGroup> groups,
                        diagnostics::Diagnostics& out);

}  // namespace velmor::redefine
