#include "python/module.hpp"

namespace velmor::python {
namespace {

constexpr const char* kVersion = VELMOR_VERSION;

int exec_module(PyObject* module) {
    if (!PyModule_Check(module)) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object cannot be converted to 'PyModule'",
                     Py_TYPE(module)->tp_name);
        return -1;
    }
    return velmor_module(module);
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
    {0, nullptr},
};

PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT,
    "_velmor",  // m_name
    "",         // m_doc
    0,          // m_size
    nullptr,    // m_methods
    kSlots,     // m_slots
    nullptr,    // m_traverse
    nullptr,    // m_clear
    nullptr,    // m_free
};

}  // namespace

int add_to_module(PyObject* module, const char* name, PyObject* value) {
    PyObject* all = PyObject_GetAttrString(module, "__all__");
    if (all == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        all = PyList_New(0);
        if (all == nullptr) return -1;
        if (PyObject_SetAttrString(module, "__all__", all) < 0) {
            Py_DECREF(all);
            return -1;
        }
    }
    Ref all_ref = Ref::steal(all);
    Ref name_obj = Ref::steal(PyUnicode_FromString(name));
    if (!name_obj) return -1;
    if (!PyList_Check(all)) {
        PyErr_SetString(PyExc_TypeError, "__all__ is not a list");
        return -1;
    }
    if (PyList_Append(all, name_obj.get()) < 0) return -1;
    return PyObject_SetAttrString(module, name, value);
}

int velmor_module(PyObject* module) {
    Ref version = Ref::steal(PyUnicode_FromString(kVersion));
    if (!version) return -1;
    if (add_to_module(module, "__version__", version.get()) < 0) return -1;
    return 0;
}

}  // namespace velmor::python

PyMODINIT_FUNC PyInit__velmor() {
    return PyModuleDef_Init(&velmor::python::kModuleDef);
}
