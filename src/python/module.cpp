#include "python/module.hpp"

#include "python/build.hpp"
#include "python/classes.hpp"
#include "python/entry.hpp"
#include "python/errors.hpp"
#include "python/signals.hpp"

namespace velmor::python {
namespace {

constexpr const char* kVersion = VELMOR_VERSION;

constexpr const char* kInvalidValueErrorDoc =
    "Raised by `Type.validate` for a lexical form its type does not admit. Also a `ValueError`.";

int exec_module(PyObject* module) {
    if (!PyModule_Check(module)) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object cannot be converted to 'PyModule'",
                     Py_TYPE(module)->tp_name);
        return -1;
    }
    return entry([&] { return velmor_module(module); });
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

int add_exception(PyObject* module, const char* name, PyObject* error_class, bool own_diagnostics) {
    if (error_class == nullptr) return -1;
    if (own_diagnostics) {
        Ref empty = Ref::steal(PyTuple_New(0));
        if (!empty || PyObject_SetAttrString(error_class, "diagnostics", empty.get()) < 0) return -1;
    }
    return add_to_module(module, name, error_class);
}

// type("InvalidValueError", (XsdError, ValueError), {"__module__": "velmor", "__doc__": ...}).
Ref make_invalid_value_error(PyObject* base) {
    Ref bases = Ref::steal(PyTuple_Pack(2, base, PyExc_ValueError));
    Ref namespace_ = Ref::steal(PyDict_New());
    Ref module_name = Ref::steal(PyUnicode_FromString("velmor"));
    Ref doc = Ref::steal(PyUnicode_FromString(kInvalidValueErrorDoc));
    Ref name = Ref::steal(PyUnicode_FromString("InvalidValueError"));
    if (!bases || !namespace_ || !module_name || !doc || !name) return Ref();
    if (PyDict_SetItemString(namespace_.get(), "__module__", module_name.get()) < 0 ||
        PyDict_SetItemString(namespace_.get(), "__doc__", doc.get()) < 0) {
        return Ref();
    }
    Ref made = Ref::steal(PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject*>(&PyType_Type), name.get(),
                                                       bases.get(), namespace_.get(), nullptr));
    if (made && !PyType_Check(made.get())) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object cannot be converted to 'PyType'",
                     Py_TYPE(made.get())->tp_name);
        return Ref();
    }
    return made;
}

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
    if (!note_main_thread()) return -1;
    Ref version = Ref::steal(PyUnicode_FromString(kVersion));
    if (!version) return -1;
    if (add_to_module(module, "__version__", version.get()) < 0) return -1;

    if (add_exception(module, "XsdError", xsd_error(), true) < 0) return -1;
    if (add_exception(module, "SchemaError", schema_error(), true) < 0) return -1;
    if (add_exception(module, "DocumentError", document_error(), false) < 0) return -1;

    // Made once per process like every other class: Type.validate raises the class it keeps,
    // and a module executed again (a re-import after leaving sys.modules) must expose that
    // same class, or `except velmor.InvalidValueError` would miss what is raised.
    Ref invalid_value = Ref::borrow(invalid_value_error());
    if (!invalid_value) {
        invalid_value = make_invalid_value_error(xsd_error());
        if (!invalid_value) return -1;
        keep_invalid_value_error(invalid_value);
    }
    if (add_to_module(module, "InvalidValueError", invalid_value.get()) < 0) return -1;
    // Raised by every entry point on a broken invariant: callers catch it by name.
    PyObject* failure = internal_failure();
    if (failure == nullptr || add_to_module(module, "InternalFailure", failure) < 0) return -1;

    for (std::size_t i = 0; i < kClassCount; ++i) {
        const auto which = static_cast<Class>(i);
        PyTypeObject* type = class_type(which);
        if (type == nullptr) return -1;
        if (add_to_module(module, class_name(which), reinterpret_cast<PyObject*>(type)) < 0) return -1;
    }

    Ref module_name = Ref::steal(PyModule_GetNameObject(module));
    if (!module_name) return -1;
    for (PyMethodDef& definition : kLoadFunctions) {
        Ref function = Ref::steal(PyCFunction_NewEx(&definition, module, module_name.get()));
        if (!function) return -1;
        if (add_to_module(module, definition.ml_name, function.get()) < 0) return -1;
    }
    return 0;
}

}  // namespace velmor::python

PyMODINIT_FUNC PyInit__velmor() {
    return PyModuleDef_Init(&velmor::python::kModuleDef);
}
