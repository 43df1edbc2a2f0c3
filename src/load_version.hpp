// The XSD version a schema set is built for. Persisted as one byte: never reorder members.
#pragma once

#include <cstdint>

namespace velmor::load {

enum class Version : std::uint8_t { Xsd10, Xsd11 };

}  // namespace velmor::load
