// The values of the unqualified schema attributes that no reader reads and refuses: names,
// QNames and their lists, the booleans the readers pass over, namespace lists and the `##`
// words of wildcards and XPath defaults. Booleans, numbers, words, derivation sets and paths
// the readers read are theirs to refuse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "load/schema_rules.hpp"

namespace velmor::load {

// What is wrong with the value `written` of the attribute kAttributeNames[`attribute`] on an
// element of kind `element`, worded to follow the attribute's name ("is `a b`, which is not an
// NCName"); none when its type admits it or the value is another check's.
std::optional<std::string> attribute_value_problem(std::uint8_t attribute, rules::Kind element,
                                                   std::string_view written);

// What that attribute takes, for the help beside such a problem.
std::string attribute_value_help(std::uint8_t attribute, rules::Kind element);

}  // namespace velmor::load
