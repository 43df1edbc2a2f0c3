// The simple content of complex types that do not name their simple type is settled from their
// bases, each after its base: the anonymous simple type made for a `xs:simpleContent`
// restriction with facets gets the base's simple content as its base (and its variety, item
// type, members and primitive when that is a simple type), and every simple content still
// unsettled becomes the base's simple content, or the base itself where that has none.
#pragma once

#include "load/loader.hpp"

namespace velmor::compile {

// Empties the draft's `simple_content_types`.
void complete_simple_content(load::Draft& draft);

}  // namespace velmor::compile
