// Identity constraints: the equality of key values that unique, key and keyref compare, and a
// hash that agrees with it, so that keys are found through an index rather than by comparing
// every pair.
#pragma once

#include <cstdint>

#include "values/value.hpp"

namespace velmor::identity {

// Lists compare item by item; a one-item list stands for its item; otherwise the value-space
// order decides, and plain value equality where the pair has no order; NaN matches a NaN of
// its own type.
bool value_eq(const values::Value& a, const values::Value& b);

// Equal under `value_eq` implies equal hashes: the decimal 1.0 and the integer 1 hash alike,
// one instant written in two timezones hashes alike, a one-item list hashes as its item. Keyed
// with the process's hash seed; never persisted.
std::uint64_t value_hash(const values::Value& value);

}  // namespace velmor::identity
