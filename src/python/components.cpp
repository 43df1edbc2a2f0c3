#include "python/components.hpp"

#include "python/entry.hpp"
#include "python/text.hpp"

namespace velmor::python {
namespace {

constexpr const char* kElementQnameDoc = "The name in Clark notation, `{ns}local`.";
constexpr const char* kAttributeQnameDoc = "The name in Clark notation, `{namespace}local`.";
constexpr const char* kTypeQnameDoc =
    "The name in Clark notation, or `None` for an anonymous type.\n"
    "\n"
    "A type declared inline inside an element has no name to report.";
constexpr const char* kUriDoc =
    "Where this document was read from — a path, a URL, or whatever a\n"
    "custom resolver called it.";
constexpr const char* kTargetNamespaceDoc =
    "The namespace its declarations landed in, `None` for a no-namespace\n"
    "schema.";
constexpr const char* kChameleonDoc =
    "True when this document had no `targetNamespace` of its own and was\n"
    "absorbed into its includer's.";

Class class_of(GlobalKind kind) {
    switch (kind) {
    case GlobalKind::Element: return Class::Element;
    case GlobalKind::Type: return Class::Type;
    case GlobalKind::Attribute: return Class::Attribute;
    }
    return Class::Element;
}

template <class Record>
const Handle& handle(PyObject* self) {
    return reinterpret_cast<Record*>(self)->handle;
}

PyObject* optional_text(const std::optional<std::string>& text) {
    return text ? new_text(*text) : Py_NewRef(Py_None);
}

template <class Record>
PyObject* handle_compare(PyObject* self, PyObject* other, int op) {
    return entry([&]() -> PyObject* {
        if (Py_TYPE(other) != Py_TYPE(self) || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
        const Handle& a = handle<Record>(self);
        const Handle& b = handle<Record>(other);
        const bool equal = a.schemas == b.schemas && a.id == b.id;
        return PyBool_FromLong(equal == (op == Py_EQ));
    });
}

// The id alone: handles of one component hash alike whichever set they come from.
template <class Record>
Py_hash_t handle_hash(PyObject* self) {
    return static_cast<Py_hash_t>(handle<Record>(self).id);
}

PyObject* element_qname(PyObject* self, void*) {
    return entry([&] {
        const Handle& h = handle<PyElement>(self);
        return new_text(h.schemas->interner.display(h.schemas->elements[model::ElementId(h.id)].name));
    });
}

PyObject* attribute_qname(PyObject* self, void*) {
    return entry([&] {
        const Handle& h = handle<PyAttribute>(self);
        return new_text(h.schemas->interner.display(h.schemas->attributes[model::AttributeId(h.id)].name));
    });
}

PyObject* type_qname(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const Handle& h = handle<PyType_>(self);
        const auto& name = h.schemas->types[model::TypeId(h.id)].name();
        if (!name) Py_RETURN_NONE;
        return new_text(h.schemas->interner.display(*name));
    });
}

const DocumentRecord& document(PyObject* self) { return reinterpret_cast<PyDocument*>(self)->document; }

PyObject* document_uri(PyObject* self, void*) { return entry([&] { return new_text(document(self).uri); }); }
PyObject* document_target_namespace(PyObject* self, void*) {
    return entry([&] { return optional_text(document(self).target_namespace); });
}
PyObject* document_chameleon(PyObject* self, void*) {
    return PyBool_FromLong(document(self).chameleon);
}

PyGetSetDef kElementGetters[] = {
    {"qname", element_qname, nullptr, kElementQnameDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyGetSetDef kAttributeGetters[] = {
    {"qname", attribute_qname, nullptr, kAttributeQnameDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyGetSetDef kTypeGetters[] = {
    {"qname", type_qname, nullptr, kTypeQnameDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyGetSetDef kDocumentGetters[] = {
    {"uri", document_uri, nullptr, kUriDoc, nullptr},
    {"target_namespace", document_target_namespace, nullptr, kTargetNamespaceDoc, nullptr},
    {"chameleon", document_chameleon, nullptr, kChameleonDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

template <class Record>
ClassBody handle_body(PyGetSetDef* getters) {
    static const PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&Record::handle>)},
        {Py_tp_getset, getters},
        {Py_tp_hash, reinterpret_cast<void*>(handle_hash<Record>)},
        {Py_tp_richcompare, reinterpret_cast<void*>(handle_compare<Record>)},
    };
    return {sizeof(Record), slots};
}

}  // namespace

ClassBody element_body() { return handle_body<PyElement>(kElementGetters); }
ClassBody attribute_body() { return handle_body<PyAttribute>(kAttributeGetters); }
ClassBody type_body() { return handle_body<PyType_>(kTypeGetters); }

ClassBody document_body() {
    static const PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&PyDocument::document>)},
        {Py_tp_getset, kDocumentGetters},
    };
    return {sizeof(PyDocument), slots};
}

PyObject* new_component(const std::shared_ptr<const model::Schemas>& schemas, GlobalKind kind, std::uint32_t id) {
    switch (kind) {
    case GlobalKind::Element: return make_instance<&PyElement::handle>(Class::Element, Handle{schemas, id});
    case GlobalKind::Type: return make_instance<&PyType_::handle>(Class::Type, Handle{schemas, id});
    case GlobalKind::Attribute:
        return make_instance<&PyAttribute::handle>(Class::Attribute, Handle{schemas, id});
    }
    return nullptr;
}

const Handle* handle_of(PyObject* object, GlobalKind kind) {
    PyTypeObject* type = class_type(class_of(kind));
    if (type == nullptr) {
        PyErr_Clear();
        return nullptr;
    }
    if (Py_TYPE(object) != type) return nullptr;
    switch (kind) {
    case GlobalKind::Element: return &handle<PyElement>(object);
    case GlobalKind::Type: return &handle<PyType_>(object);
    case GlobalKind::Attribute: return &handle<PyAttribute>(object);
    }
    return nullptr;
}

PyObject* new_document(const model::Schemas& schemas, const model::SourceDocument& source) {
    DocumentRecord record;
    record.uri = source.uri;
    if (source.target_namespace) {
        record.target_namespace = std::string(schemas.interner.text(source.target_namespace->id));
    }
    record.chameleon = source.chameleon;
    record.version = source.version;
    return make_instance<&PyDocument::document>(Class::Document, std::move(record));
}

}  // namespace velmor::python
