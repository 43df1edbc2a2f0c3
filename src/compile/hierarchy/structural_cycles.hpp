// Pass 9: simple types that contain themselves through their item types and member types, with
// or without restrictions between them (a restriction of a union that has the restriction as a
// member is one), each reported once with XSD1203: no value could ever be read through such a
// type. A ring of bases alone is pass 8's. One depth-first search over the whole arena with a
// stack of its own, so deep chains of lists and unions need no recursion.
#pragma once

#include <vector>

#include "load/loader.hpp"

namespace velmor::compile {

void report_structural_cycles(load::Draft& draft);

// Named model groups that reach themselves through their references, however many groups the
// ring passes: each ring (each set of groups that reach one another) is reported once with
// XSD1203, naming its groups, at the first of them in the arena. A content model would otherwise
// expand such a group one round only and refuse what the schema seems to allow. A reference in
// an `xs:redefine` to the group it redefines names the original, so it makes no ring. Tarjan's
// search, with a stack of its own.
void report_group_cycles(load::Draft& draft);

// Simple types whose values are read through more levels of union members and list item types
// than the value validator follows, each reported once with XSD1203 where it first passes the
// limit: such a type would refuse every value that needs the deeper levels. Also with a stack of
// its own, after the rings are known.
void report_deep_value_nesting(load::Draft& draft);

}  // namespace velmor::compile
