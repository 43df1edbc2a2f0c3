// Identity constraints: the equality of key values that unique, key and keyref compare.
#pragma once

#include "values/value.hpp"

namespace velmor::identity {

// Lists compare item by item; a one-item list stands for its item; otherwise the value-space
// order decides, and plain value equality where the pair has no order.
bool value_eq(const values::Value& a, const values::Value& b);

}  // namespace velmor::identity
