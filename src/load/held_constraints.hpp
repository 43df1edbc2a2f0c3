// The identity constraints a top-level component declares itself: those of its element
// declarations, the local ones inside its anonymous types and groups included, not those of
// the named components it refers to. An `xs:override` that replaces the component takes them
// away with it.
#pragma once

#include <variant>
#include <vector>

#include "model/model.hpp"

namespace velmor::load {

using HoldingComponent = std::variant<model::ElementId, model::TypeId, model::GroupId>;

std::vector<model::IdcId> held_constraints(const model::Schemas& schemas, HoldingComponent component);

}  // namespace velmor::load
