// Every loaded set starts with its built-in components at the first ids: the 51 built-in types
// (anyType the one complex type, at the id of its Builtin value like every other), anyType's
// two particles (its wildcard, then the sequence holding it) and the eight attribute
// declarations of the XML and instance namespaces. No document can change them, so a pass of
// the build may take what it would find for them as known instead of finding it again; a
// document may only declare an XML namespace attribute anew, in a record of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/internal_error.hpp"
#include "model/datatypes.hpp"

namespace velmor::load {

inline constexpr std::uint32_t kBuiltinTypeCount = static_cast<std::uint32_t>(datatypes::kBuiltinCount);
inline constexpr std::uint32_t kBuiltinParticleCount = 2;
inline constexpr std::uint32_t kBuiltinAttributeCount = 8;
// The first four of them, the XML namespace's (lang, space, base, id), stand only until a document
// read declares the name: a document's declaration then takes the name from the built-in one.
inline constexpr std::uint32_t kBuiltinXmlAttributeCount = 4;

}  // namespace velmor::load
