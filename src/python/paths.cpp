#include "python/paths.hpp"

#include <cstdio>
#include <string_view>

#include "base/utf8.hpp"
#include "python/args.hpp"

namespace velmor::python {
namespace {

bool valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (utf8::decode_utf8(text, pos) == utf8::kInvalidUtf8) return false;
    }
    return true;
}

// The first surrogate code point of `text`, or -1. UTF-8 carries none of them, paired or not;
// os.fsdecode makes them of a file name's bytes that are not UTF-8.
Py_ssize_t first_surrogate(PyObject* text) {
    const int kind = PyUnicode_KIND(text);
    if (kind == PyUnicode_1BYTE_KIND) return -1;
    const void* data = PyUnicode_DATA(text);
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 c = PyUnicode_READ(kind, data, i);
        if (c >= 0xD800 && c <= 0xDFFF) return i;
    }
    return -1;
}

bool single_path(PyObject* object) {
    if (PyUnicode_Check(object) || PyBytes_Check(object)) return true;
    // What os.fspath accepts besides str and bytes: a type with __fspath__.
    return PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__fspath__") == 1;
}

}  // namespace

bool path_from(PyObject* object, std::string& out) {
    // The interpreter's own os.fspath: the same answers and errors, without a module lookup.
    Ref path = Ref::steal(PyOS_FSPath(object));
    if (!path) return false;
    if (!PyUnicode_Check(path.get())) {
        PyErr_Format(PyExc_TypeError, "must be str, not %.200s", Py_TYPE(path.get())->tp_name);
        return false;
    }
    if (const Py_ssize_t at = first_surrogate(path.get()); at >= 0) {
        // PyErr_Format writes hex digits in lower case only.
        char code[8];
        std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(PyUnicode_READ_CHAR(path.get(), at)));
        PyErr_Format(PyExc_ValueError, "the path is not valid Unicode: character %zd is a lone surrogate, U+%s", at,
                     code);
        return false;
    }
    Ref encoded = Ref::steal(PyUnicode_EncodeFSDefault(path.get()));
    if (!encoded) return false;
    const std::string_view bytes(PyBytes_AS_STRING(encoded.get()),
                                 static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())));
    if (!valid_utf8(bytes)) {
        PyErr_SetString(PyExc_ValueError, "the path is not valid Unicode");
        return false;
    }
    out.assign(bytes);
    return true;
}

bool path_list(PyObject* object, const char* label, std::vector<std::string>& out) {
    if (single_path(object)) {
        PyErr_Format(PyExc_TypeError, "%s takes a list of paths, not a single path", label);
        return false;
    }
    Ref iterator = Ref::steal(PyObject_GetIter(object));
    if (!iterator) return false;
    out.clear();
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
        std::string path;
        if (!path_from(item.get(), path)) return false;
        out.push_back(std::move(path));
    }
    return !PyErr_Occurred();
}

bool root_files(PyObject* object, std::vector<std::string>& out) {
    if (!path_list(object, "paths", out)) return false;
    if (out.empty()) {
        PyErr_SetString(PyExc_ValueError, "paths names no schema documents; give at least one");
        return false;
    }
    return true;
}

}  // namespace velmor::python
