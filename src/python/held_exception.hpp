// An exception taken out of the error indicator, to be raised again later. Made, filled, raised
// and dropped with the interpreter lock held.
#pragma once

#include "python/ref.hpp"

namespace velmor::python {

struct HeldException {
    Ref type, value, traceback;
    void fetch() {
        PyObject* t = nullptr;
        PyObject* v = nullptr;
        PyObject* tb = nullptr;
        PyErr_Fetch(&t, &v, &tb);
        type = Ref::steal(t);
        value = Ref::steal(v);
        traceback = Ref::steal(tb);
    }
    void restore() { PyErr_Restore(type.release(), value.release(), traceback.release()); }
    explicit operator bool() const { return static_cast<bool>(type); }
};

}  // namespace velmor::python
