// Entities of an instance document. Nothing is ever expanded but the five predefined entities
// and character references; of the entities a DOCTYPE declares, only the names of the unparsed
// ones are used (Reader::unparsed_entities), which ENTITY values must name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmor::instance {

// The character of `lt`, `gt`, `amp`, `apos` or `quot`; absent for any other name (compared
// exactly, case included).
std::optional<char> predefined_entity(std::string_view name);

// What a reference to any other entity is told, in text and in attribute values alike:
// whether or not the DOCTYPE declares it, nothing expands it.
std::string unexpanded_entity_message(std::string_view name);

}  // namespace velmor::instance
