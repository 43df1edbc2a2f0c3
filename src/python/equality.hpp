// Rich comparison for classes whose objects are only ever equal or unequal: `Equal` decides for
// two objects of one class; another class, or an order comparison, gets NotImplemented.
#pragma once

#include <Python.h>

#include "python/entry.hpp"

namespace velmor::python {

template <bool (*Equal)(PyObject*, PyObject*)>
PyObject* equality_compare(PyObject* self, PyObject* other, int op) {
    return entry([&]() -> PyObject* {
        if (Py_TYPE(other) != Py_TYPE(self) || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
        return PyBool_FromLong(Equal(self, other) == (op == Py_EQ));
    });
}

}  // namespace velmor::python
