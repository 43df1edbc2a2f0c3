// The XSD version a schema set is built for. It changes a few lexical rules and which schema
// constructs are read; the builder, the loader and the compiled set each hold one.
// Persisted: never reorder the members.
#pragma once

#include <cstdint>

namespace velmor::load {

enum class Version : std::uint8_t { Xsd10, Xsd11 };

}  // namespace velmor::load
