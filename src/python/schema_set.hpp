// SchemaSet: one compiled, immutable schema set, shared by reference count with every object
// made from it. Its constructors are in python/build.cpp.
#pragma once

#include <memory>

#include "model/model.hpp"
#include "python/classes.hpp"

namespace velmor::python {

class DecodeShapes;

struct PySchemaSet {
    PyObject_HEAD
    std::shared_ptr<const model::Schemas> schemas;
    // CPython's list of weak references; zeroed by tp_alloc, never constructed in C++.
    PyObject* weakreflist;
    // What decoding needs of the types, made by the first decode call and freed with the
    // object; zeroed by tp_alloc like the list above. It holds Python objects, so it stays with
    // the Python object rather than with the set, which threads may release without the lock.
    DecodeShapes* decode_shapes;
};

// The decode shapes of `self`, made empty on first request; touched only with the lock held.
DecodeShapes& decode_shapes(PySchemaSet& self);

ClassBody schema_set_body();

// A new SchemaSet over `schemas`; null with the Python error set.
PyObject* new_schema_set(std::shared_ptr<const model::Schemas> schemas);

}  // namespace velmor::python
