// The Unicode sets patterns know by name: the general categories (one- and two-letter names,
// as in \p{Lu} or \p{L}), the word class behind \w, and the blocks (\p{IsGreek}). Built
// once from the generated tables in unicode.inc and shared read-only.
#pragma once

#include <string_view>

#include "regex/ranges.hpp"

namespace velmor::regex {

// The members of the general category or category group `name`, compared exactly; null for
// a name the engine does not know.
const RangeSet* general_category(std::string_view name);

// The code points of the block `name` ("IsBasicLatin"), compared exactly; null for a name
// that is neither in the block list of XSD 1.0 nor among the blocks of our Unicode version.
const RangeSet* unicode_block(std::string_view name);

// Alphabetic characters, marks, decimal digits, connector punctuation and join controls.
const RangeSet& word_set();

}  // namespace velmor::regex
