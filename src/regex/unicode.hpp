// The Unicode sets the pattern engine knows by name: the general categories (one- and
// two-letter names, as in \p{Lu} or \p{L}) and the word class behind \w. Built once from the
// generated tables in regex_unicode.inc and shared read-only.
#pragma once

#include <string_view>

#include "regex/ranges.hpp"

namespace velmor::regex {

// The members of the general category or category group `name`, compared exactly; null for
// a name the engine does not know.
const RangeSet* general_category(std::string_view name);

// Alphabetic characters, marks, decimal digits, connector punctuation and join controls.
const RangeSet& word_set();

}  // namespace velmor::regex
