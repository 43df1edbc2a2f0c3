// NOTATION values: the value space of NOTATION is the names of the notations a schema set
// declares, and only a type that enumerates some of them may judge a value (XML Schema
// Datatypes, NOTATION: "enumeration facet value required for NOTATION").
#pragma once

#include "model/model.hpp"
#include "values/value.hpp"

namespace velmor::validate {

// Whether the set declares a notation of that name.
bool names_declared_notation(const model::Schemas& schemas, const values::Value::QName& name);

}  // namespace velmor::validate
