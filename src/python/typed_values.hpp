// Typed values as Python objects: a value in the value space when Python has a class that holds
// it exactly, else its canonical text. A fall-back is never an error; only Python itself fails.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "python/ref.hpp"
#include "values/atomic.hpp"
#include "values/value.hpp"

namespace velmor::python {

// A new object for `value`; null with the Python error of a failed import or constructor.
PyObject* value_to_py(const values::Value& value);
// (whole seconds, microseconds) of digits × 10^exponent seconds, when that is a whole number of
// microseconds below 2^32 seconds; nothing otherwise.
std::optional<std::pair<std::uint32_t, std::uint32_t>> whole_micros(atomic::u128 digits, std::int32_t exponent);
// A new reference to the tzinfo of an offset in minutes; null with the Python error set.
PyObject* tzinfo(std::int16_t offset);

}  // namespace velmor::python
