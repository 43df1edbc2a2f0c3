// The facet checks: facets that do not apply to a type, values that are not valid for its base
// (patterns that do not compile included), and facets that contradict each other or do not
// narrow the base.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostics.hpp"
#include "model/model.hpp"

namespace velmor::facets {

// The facet elements of one type's own restriction step, in document order: kind and line.
using FacetLines = std::vector<std::pair<datatypes::FacetKind, std::uint32_t>>;

// Over the complete schema set; reads it only. `fixed` gives, for each type whose own step fixes
// facets, one bit per FacetKind fixed there; `lines` where each type's own facets stand, so that
// a finding points at the facet element at fault (at the type when its lines are not known).
// The types of `unresolved_bases`, and those derived from them, restrict a base that was never
// found: only what their own facets say of each other is judged. The types of `passed` are taken
// as known to pass.
void check_all(const model::Schemas& schemas, std::span<const std::pair<model::TypeId, std::uint32_t>> fixed,
               std::span<const std::pair<model::TypeId, FacetLines>> lines,
               std::span<const model::TypeId> unresolved_bases, std::span<const model::TypeId> passed,
               diagnostics::Diagnostics& out);

// One XSD1307 error at `at`: facets of a type that contradict each other.
void consistent(const diagnostics::Span& at, std::string message, diagnostics::Diagnostics& out);
// One XSD1307 error at `at`: a facet wider than the one it inherits.
void narrows(const diagnostics::Span& at, std::string message, diagnostics::Diagnostics& out);
// Two lexical values of `builtin` compared in value space; unordered when either does not read
// or the two have no order.
std::partial_ordering compare(datatypes::Builtin builtin, load::Version version, std::string_view a,
                              std::string_view b);

}  // namespace velmor::facets
