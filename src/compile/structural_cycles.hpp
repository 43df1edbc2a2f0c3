// Pass 9: simple types that contain themselves through their item type or member types, each
// reported once with XSD1203. One depth-first search over the whole arena with a stack of its
// own, so deep chains of lists and unions need no recursion.
#pragma once

#include <vector>

#include "load/loader.hpp"

namespace velmor::compile {

void report_structural_cycles(load::Draft& draft);

}  // namespace velmor::compile
