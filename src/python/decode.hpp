// SchemaSet.decode: a document validated into a decoded tree with the lock released, then
// turned into dictionaries, lists and values shaped by the schema, with an explicit stack. Each
// element's children are freed as soon as they are in the result, so the tree and the result
// are never both whole; what remains of the tree is released with the lock released.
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
