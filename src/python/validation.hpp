// SchemaSet.validate: one document against the set, answered with a ValidationReport.
#pragma once

#include "python/ref.hpp"

namespace velmor::python {

extern const char* const kValidateDoc;

// The method body, for METH_FASTCALL | METH_KEYWORDS.
PyObject* schema_set_validate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace velmor::python
