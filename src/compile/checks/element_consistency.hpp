// Element Declarations Consistent: every element of one name that a content model can hold,
// written in it, reached through its groups or standing in for one of its heads by substitution,
// has one top-level type. Checked for every named model group and every complex type.
#pragma once

#include <cstdint>
#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor::consistency {

// Steps (particles visited, substitution-group links followed) the whole check may take; only a
// set built to be hostile comes near it.
inline constexpr std::uint64_t kWorkLimit = std::uint64_t{1} << 26;

// Over the complete schema set, whose substitution groups are closed; reads it only. Groups come
// first, in id order, then types, in id order. A clash is reported where it arises: a type does
// not repeat what its base or one of its named groups reports already. Past `work_limit` steps the
// check stops with a warning.
std::vector<diagnostics::Diagnostic> check_all(const model::Schemas& schemas, std::uint64_t work_limit = kWorkLimit);

}  // namespace velmor::consistency
