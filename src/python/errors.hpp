// The module's exception classes and the internal-failure exception. Each class is made once per
// process, on first use with the lock held, and shared by every execution of the module.
#pragma once

#include <string_view>

#include "python/ref.hpp"

namespace velmor::python {

// Each returns a borrowed reference that lives as long as the process, or null with the Python
// error set when the class cannot be made.
PyObject* xsd_error();
PyObject* schema_error();
PyObject* document_error();
// InvalidValueError is made by the module's execution step (python/module.cpp), which stores
// the first one here; null until then.
PyObject* invalid_value_error();
void keep_invalid_value_error(Ref error_class);

// A broken invariant reaching Python: derived from BaseException, so that a handler for
// Exception cannot swallow a fault of the library.
PyObject* internal_failure();
// Sets the internal-failure exception with `message` as its one argument.
void raise_internal_failure(std::string_view message);

}  // namespace velmor::python
