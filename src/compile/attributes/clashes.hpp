// Attribute uses that clash: two of one attribute group or complex type whose declarations differ
// but share a name, and an extension's own use that shares a name with one it inherits under
// another declaration. An element could not tell such attributes apart, and the later passes keep
// one use per name, so a clash is reported while both uses are still in view. The same
// declaration reached twice (through two group references, or a reference to an inherited global
// attribute) is one attribute, not a clash; prohibited uses are no attributes at all.
#pragma once

#include "compile/support/budget.hpp"
#include "load/loader.hpp"

namespace velmor::compile {

// After the attribute groups are expanded and merged into the types, before the effective uses
// are settled: within each attribute group, then within each complex type. A clash that one
// referenced group holds whole is that group's to report, not every referrer's. A holder with a
// clash reads its groups again, which it pays for from `budget`.
void report_attribute_clashes(load::Draft& draft, Budget& budget);

// After the effective uses are settled: each extension's uses against its base's.
void report_inherited_clashes(load::Draft& draft);

}  // namespace velmor::compile
