// Pass 5: each complex type's attribute uses become the ones that apply to its elements: those
// inherited along its base, compared by name, with the type's own uses replacing an inherited
// one of the same name in place and the new names following in order. Extension and
// restriction are treated alike, and a prohibited use stays in the list with its kind.
//
// Base chains are as long as the input makes them (100,000 types is legal), so the walk climbs
// the chain with a list of its own and computes on the way back down. Inherited names are found
// through an index, not by scanning the list.
#pragma once

#include <optional>
#include <vector>

#include "compile/budget.hpp"
#include "compile/id_set.hpp"
#include "load/loader.hpp"

namespace velmor::compile {

// One slot per type; a computed list once filled.
using AttributeMemo = std::vector<std::optional<std::vector<model::AttributeUse>>>;
using TypeVisiting = IdSet<model::TypeId>;

// The uses that apply to `type`: none for a simple type; a type whose base is itself, is
// unresolved or is met again on a derivation cycle inherits nothing. Reads the draft only.
std::vector<model::AttributeUse> effective_attributes(const load::Draft& draft, model::TypeId type,
                                                      AttributeMemo& memo, TypeVisiting& visiting,
                                                      Budget& budget);

// The pass: every type in id order with one memo; each complex type's `attribute_uses` becomes
// its result.
void settle_effective_attributes(load::Draft& draft, Budget& budget);

}  // namespace velmor::compile
