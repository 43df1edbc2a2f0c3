// Entities of an instance document. Nothing is ever expanded but the five predefined entities
// and character references; a DOCTYPE is looked at only for the names of its unparsed entities,
// which ENTITY values must name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::instance {

// The character of `lt`, `gt`, `amp`, `apos` or `quot`; absent for any other name (compared
// exactly, case included).
std::optional<char> predefined_entity(std::string_view name);

// What a reference to any other entity is told, in text and in attribute values alike:
// whether or not the DOCTYPE declares it, nothing expands it.
std::string unexpanded_entity_message(std::string_view name);

// The names of the unparsed entities (those with an NDATA token) that a DOCTYPE's text
// declares, in order, as views into `doctype`. The text is scanned, not parsed: each
// "<!ENTITY" up to the next '>' is split at white space; a parameter entity ("%" first) and a
// declaration without an "NDATA" token are passed over.
std::vector<std::string_view> unparsed_entities(std::string_view doctype);

}  // namespace velmor::instance
