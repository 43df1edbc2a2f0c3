/*
 * Creates the module's exception classes on first request and caches each in a namespace-scope
 * pointer, so later calls return the same object. SchemaError and DocumentError are built on
 * XsdError, which their accessors make first; InternalFailure sits directly on BaseException.
 * InvalidValueError is not made here: keep_invalid_value_error stores the first class handed in.
 * raise_internal_failure sets InternalFailure with a message, making the class if needed.
 */
#include "python/errors.hpp"

#include <string>

namespace velmor::python {
namespace {

constexpr const char* kXsdErrorDoc =
    "The base of the errors about schemas, documents and values. A wrong argument type raises "
    "`TypeError`, and a path that cannot be read raises `OSError`.";
constexpr const char* kSchemaErrorDoc =
    "Raised when a schema cannot be built. Carries every diagnostic on `.diagnostics`.";
constexpr const char* kDocumentErrorDoc =
    "Raised by `decode` for a document that does not satisfy its schema. Carries every "
    "diagnostic on `.diagnostics`.";
constexpr const char* kInternalFailureDoc =
    "A broken invariant inside velmor: a fault of the library, never of the schema or the "
    "document. Derived from `BaseException`, so handlers for `Exception` let it through.";

// Makes the class once. A refusal by CPython is itself a broken invariant of start-up, so it
// reaches the caller as the internal failure naming the class.
PyObject* exception_class(PyObject*& cell, const char* name, const char* doc, PyObject* base) {
    // A cached class is returned at once. A null base means making the base class failed, and its
    // error is already set.
    if (cell != nullptr) return cell;
    if (base == nullptr) return nullptr;
    cell = PyErr_NewExceptionWithDoc(name, doc, base, nullptr);
    // The base test stops recursion: only InternalFailure is made on BaseException, and
    // raise_internal_failure would ask for it again. If InternalFailure itself cannot be made,
    // CPython's own error is what stays set.
    if (cell == nullptr && base != PyExc_BaseException) {
        raise_internal_failure(std::string("cannot create the exception class ") + name);
    }
    return cell;
}

PyObject* g_xsd_error = nullptr;
PyObject* g_schema_error = nullptr;
PyObject* g_document_error = nullptr;
PyObject* g_invalid_value_error = nullptr;
PyObject* g_internal_failure = nullptr;

}  // namespace

PyObject* xsd_error() {
    return exception_class(g_xsd_error, "velmor.XsdError", kXsdErrorDoc, PyExc_Exception);
}

PyObject* schema_error() {
    // Checked here so that xsd_error() is not evaluated as an argument once the class exists.
    if (g_schema_error != nullptr) return g_schema_error;
    return exception_class(g_schema_error, "velmor.SchemaError", kSchemaErrorDoc, xsd_error());
}

PyObject* document_error() {
    if (g_document_error != nullptr) return g_document_error;
    return exception_class(g_document_error, "velmor.DocumentError", kDocumentErrorDoc, xsd_error());
}

PyObject* invalid_value_error() { return g_invalid_value_error; }

void keep_invalid_value_error(Ref error_class) {
    // Only the first class passed in is stored; its reference is released into the global and held
    // for the process.
    if (g_invalid_value_error == nullptr) g_invalid_value_error = error_class.release();
}

PyObject* internal_failure() {
    return exception_class(g_internal_failure, "velmor.InternalFailure", kInternalFailureDoc,
                           PyExc_BaseException);
}

void raise_internal_failure(std::string_view message) {
    PyObject* failure = internal_failure();
    if (failure == nullptr) return;  // the error of making the class stays set
    // Decoded with "replace" so that a message which is not valid UTF-8 still becomes text rather
    // than a decoding error.
    Ref text = Ref::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                               "replace"));
    if (!text) return;
    PyErr_SetObject(failure, text.get());
}

}  // namespace velmor::python
