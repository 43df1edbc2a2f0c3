// The checks of a schema document's XML representation that look at an element together with
// its attributes, children or ancestors: where annotations stand, `id` values, attributes that
// exclude each other, what may stand beside `ref`, where a local declaration may name another
// namespace, the content of a global group and the wildcard of open content. They only report;
// the values of typed attributes (derivation sets among them) are the readers' to report.
#pragma once

#include <string_view>

#include "base/diagnostics.hpp"
#include "load/doc_ctx.hpp"
#include "load/xmltree.hpp"

namespace velmor::load {

// Runs the checks over the document whose root is `schema`, appending to `out`: every finding
// about annotations first, then the others element by element in document order.
void check_representation(xmltree::NodeId schema, const DocCtx& ctx, diagnostics::Diagnostics& out);

}  // namespace velmor::load
