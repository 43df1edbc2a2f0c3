// SchemaSet.iter_typed and PsviEvents: a document validated on a worker thread of its own, its
// events handed over in batches through a channel that holds one message, so memory stays flat
// and an iterator dropped part way stops the run at its next send. The worker touches no Python
// object; the iterator's mutex is only ever held with the interpreter lock and never across
// taking or releasing it.
#pragma once

#include "python/classes.hpp"

namespace velmor::python {

ClassBody psvi_events_body();

extern const char* const kIterTypedDoc;

// The method body, for METH_FASTCALL | METH_KEYWORDS.
PyObject* schema_set_iter_typed(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace velmor::python
