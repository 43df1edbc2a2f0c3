// A Python sequence (never a str) of instances of one of our classes, read into the records the
// instances hold, as the `_rebuild` functions of pickling take them.
#pragma once

#include <Python.h>

#include <string>
#include <vector>

#include "python/classes.hpp"
#include "python/ref.hpp"

namespace velmor::python {

// `record_of` gives the record of one instance; null-free. False with a TypeError set when the
// object is not a sequence or an item is not an instance of `which`.
template <class Record, class RecordOf>
bool to_records(PyObject* object, Class which, const char* class_name, std::vector<Record>& out,
                RecordOf record_of) {
    if (PyUnicode_Check(object) || !PySequence_Check(object)) {
        PyErr_Format(PyExc_TypeError, "must be a sequence of %s, not %.200s", class_name, Py_TYPE(object)->tp_name);
        return false;
    }
    PyTypeObject* type = class_type(which);
    if (type == nullptr) return false;
    const std::string not_a_sequence = std::string("must be a sequence of ") + class_name;
    Ref items = Ref::steal(PySequence_Fast(object, not_a_sequence.c_str()));
    if (!items) return false;
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(items.get());
    PyObject** item = PySequence_Fast_ITEMS(items.get());
    out.clear();
    out.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
        if (Py_TYPE(item[i]) != type) {
            PyErr_Format(PyExc_TypeError, "item %zd must be %s, not %.200s", i, class_name, Py_TYPE(item[i])->tp_name);
            return false;
        }
        out.push_back(record_of(item[i]));
    }
    return true;
}

}  // namespace velmor::python
