// Pass 1: every pending reference the readers recorded is looked up, in recording order, in the
// symbol table of its kind and written into its referrer; each name that matches nothing is
// reported with XSD1201 (a warning under lax) and leaves its referrer with the replacement of its
// kind.
#pragma once

#include "load/loader.hpp"

namespace velmor::compile {

// Empties the draft's `fixups`.
void resolve_references(load::Draft& draft, bool lax);

}  // namespace velmor::compile
