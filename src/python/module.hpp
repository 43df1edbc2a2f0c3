// Start-up of the extension module: the execution step that fills the module in its fixed order.
#pragma once

#include "python/ref.hpp"

namespace velmor::python {

// Appends `name` to the module's __all__ (creating the list when missing), then sets the
// attribute. Steals nothing; returns -1 with a Python error set on failure.
int add_to_module(PyObject* module, const char* name, PyObject* value);

// Fills a new module object. Returns -1 with a Python error set at the first failure.
int velmor_module(PyObject* module);

}  // namespace velmor::python
