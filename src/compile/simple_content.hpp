// Pass 7: the simple content of complex types that do not name their simple type is settled
// from their base chain: the anonymous simple type made for a `xs:simpleContent` restriction
// with facets gets the base's simple type as its base (and its variety, item type, members and
// primitive when that is a simple type), and every simple content still unsettled becomes the
// type the walk ends at.
#pragma once

#include "load/loader.hpp"

namespace velmor::compile {

// Where the walk from complex type `from` ends: the first type along the base chain that is not
// a complex type with simple content, or the simple type such a type names. It takes at most 64
// steps (a derivation cycle ends it too).
model::TypeId simple_content_end(const load::Draft& draft, model::TypeId from);

// Empties the draft's `simple_content_types`.
void complete_simple_content(load::Draft& draft);

}  // namespace velmor::compile
