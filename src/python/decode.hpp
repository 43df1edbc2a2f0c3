// SchemaSet.decode: a document validated with the lock released, its events turned into
// dictionaries, lists and values shaped by the schema as they come, a batch at a time with the
// lock taken for each batch. Each value is placed in its parent as soon as it is made, so no
// tree of the document is ever held beside the result.
#pragma once

#include <vector>

#include "base/diagnostics.hpp"
#include "python/ref.hpp"

namespace velmor::python {

// The method's entry in the SchemaSet class.
PyMethodDef decode_method();

// Sets a DocumentError whose message is the rendered diagnostics and whose `diagnostics` holds
// them as Diagnostic objects; always null.
PyObject* raise_document_error(std::vector<diagnostics::Diagnostic>&& diagnostics);

}  // namespace velmor::python
