// SchemaSet: one compiled, immutable schema set, shared by reference count with every object
// made from it. Its constructors are in python/build.cpp.
#pragma once

#include <memory>

#include "model/model.hpp"
#include "python/classes.hpp"

namespace velmor::python {

struct PySchemaSet {
    PyObject_HEAD
    std::shared_ptr<const model::Schemas> schemas;
    // CPython's list of weak references; zeroed by tp_alloc, never constructed in C++.
    PyObject* weakreflist;
};

ClassBody schema_set_body();

// A new SchemaSet over `schemas`; null with the Python error set.
PyObject* new_schema_set(std::shared_ptr<const model::Schemas> schemas);

}  // namespace velmor::python
