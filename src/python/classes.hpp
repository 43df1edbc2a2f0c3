// The nineteen classes of the module. Each type object is made once per process, the first time
// it is asked for, and shared by every execution of the module. Every class has the full name
// "velmor.<Name>", base object, no instance dict, no constructor reachable from Python and no
// subclasses; only SchemaSet takes weak references. A class family (python/diagnostic.cpp,
// python/schema_set.cpp, ...) supplies the record size and the slots of its classes.
#pragma once

#include <cstddef>
#include <new>
#include <span>
#include <utility>

#include "python/ref.hpp"

namespace velmor::python {

// In the order of registration.
enum class Class : std::size_t {
    SchemaSet,
    NamedComponents,
    NameIterator,
    Child,
    ChildIterator,
    Tree,
    PsviEvents,
    Element,
    Attribute,
    AttributeUse,
    Type,
    Facets,
    AppInfo,
    Document,
    Span,
    Diagnostic,
    ValidationReport,
    AttributeValue,
    PsviEvent,
};
inline constexpr std::size_t kClassCount = 19;

// What a family gives for one class: the size of its record and its slots (methods, getters,
// members, dealloc, comparisons and so on; never Py_tp_doc, which the table holds). The arrays
// the slots point to must live as long as the process: CPython keeps the pointers. A record
// that takes weak references says so with a "__weaklistoffset__" member.
struct ClassBody {
    std::size_t basicsize = sizeof(PyObject);
    std::span<const PyType_Slot> slots;
};

// The class's Python name, e.g. "SchemaSet".
const char* class_name(Class which);
// The type object (borrowed; it lives as long as the process), or null with the error of its
// creation set.
PyTypeObject* class_type(Class which);

// A binding record is PyObject_HEAD followed by one C++ member that holds everything else
// (several fields go into one struct). Only that member is constructed and destroyed in C++:
// the header belongs to CPython, and a C++ constructor of the whole record would be free to
// treat the header that tp_alloc wrote as garbage.
template <class>
struct MemberOf;
template <class Record, class Field>
struct MemberOf<Field Record::*> {
    using record = Record;
    using field = Field;
};

// The dealloc of a record whose member `Member` releases what it holds: destroys the member,
// frees the object and drops the reference each instance of a heap type holds on its type.
template <auto Member>
void dealloc(PyObject* self) {
    using Record = typename MemberOf<decltype(Member)>::record;
    using Field = typename MemberOf<decltype(Member)>::field;
    PyTypeObject* type = Py_TYPE(self);
    (reinterpret_cast<Record*>(self)->*Member).~Field();
    type->tp_free(self);
    Py_DECREF(type);
}

// A new instance of the class with its member `Member` built from `args`; null with the Python
// error set. A C++ exception of the member's constructor frees the object and goes on.
template <auto Member, class... A>
PyObject* make_instance(Class which, A&&... args) {
    using Record = typename MemberOf<decltype(Member)>::record;
    using Field = typename MemberOf<decltype(Member)>::field;
    PyTypeObject* type = class_type(which);
    if (type == nullptr) return nullptr;
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    try {
        new (&(reinterpret_cast<Record*>(self)->*Member)) Field(std::forward<A>(args)...);
    } catch (...) {
        type->tp_free(self);
        Py_DECREF(type);
        throw;
    }
    return self;
}

}  // namespace velmor::python
