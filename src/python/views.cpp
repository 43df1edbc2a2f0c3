#include "python/views.hpp"

#include "base/internal_error.hpp"
#include "python/args.hpp"
#include "python/components.hpp"
#include "python/entry.hpp"
#include "python/text.hpp"

namespace velmor::python {
namespace {

constexpr const char* kKeysDoc = "keys($self)\n--\n\nThe names, in Clark notation and in order.";
constexpr const char* kValuesDoc = "values($self)\n--\n\nThe components, in the same order as `keys`.";
constexpr const char* kItemsDoc =
    "items($self)\n--\n\n`(name, component)` pairs, in the same order as `keys`.";
constexpr const char* kGetDoc =
    "get($self, name, default=None)\n--\n\nThe component of that name, or `default` when there is none.";

constexpr const char* kGetNames[] = {"name", "default"};
constexpr Signature kGetSignature{"get", kGetNames, 2, 1};

ViewRecord& view(PyObject* self) { return reinterpret_cast<PyNamedComponents*>(self)->view; }
NameIterRecord& iter(PyObject* self) { return reinterpret_cast<PyNameIter*>(self)->iter; }

// The kind's "... index out of range" message.
const char* index_message(GlobalKind kind) {
    switch (kind) {
    case GlobalKind::Element: return "an element index out of range";
    case GlobalKind::Type: return "a type index out of range";
    case GlobalKind::Attribute: return "an attribute index out of range";
    }
    return "";
}

// The handle for a name taken from the table itself: the set never changes, so a miss is a
// broken invariant, not a missing name.
PyObject* present(const ViewRecord& record, const names::QName& name) {
    PyObject* made = component(record.schemas, record.kind, name);
    if (made == nullptr && !PyErr_Occurred()) throw InternalError("a global name left its symbol table");
    return made;
}

PyObject* view_keys(PyObject* self, PyObject*) { return entry([&] { return name_list(view(self).names); }); }

PyObject* view_values(PyObject* self, PyObject*) {
    return entry([&] {
        const ViewRecord& record = view(self);
        return component_list(record.schemas, record.kind, record.names);
    });
}

PyObject* view_items(PyObject* self, PyObject*) {
    return entry([&] {
        const ViewRecord& record = view(self);
        return item_list(record.schemas, record.kind, record.names);
    });
}

PyObject* view_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&]() -> PyObject* {
        Args parsed;
        if (!parsed.match(kGetSignature, args, nargs, kwnames)) return nullptr;
        const ViewRecord& record = view(self);
        const std::optional<names::QName> name = lookup_global(*record.schemas, record.kind, parsed.get(0));
        if (!name) return Py_NewRef(parsed.get(1) != nullptr ? parsed.get(1) : Py_None);
        return present(record, *name);
    });
}

Py_ssize_t view_length(PyObject* self) { return static_cast<Py_ssize_t>(view(self).names.size()); }

PyObject* view_iter(PyObject* self) {
    return entry([&]() -> PyObject* {
        Ref values = Ref::steal(view_values(self, nullptr));
        if (!values) return nullptr;
        return PyObject_GetIter(values.get());
    });
}

PyObject* view_repr(PyObject* self) {
    return entry([&]() -> PyObject* {
        Ref values = Ref::steal(view_values(self, nullptr));
        if (!values) return nullptr;
        return PyObject_Repr(values.get());
    });
}

PyObject* view_subscript(PyObject* self, PyObject* key) {
    return entry([&]() -> PyObject* {
        const ViewRecord& record = view(self);
        if (PyIndex_Check(key)) {
            Py_ssize_t position = PyNumber_AsSsize_t(key, PyExc_OverflowError);
            if (position == -1 && PyErr_Occurred()) {
                // Not a machine-size position: the key is tried as a name instead.
                PyErr_Clear();
            } else {
                const auto size = static_cast<Py_ssize_t>(record.names.size());
                if (position < 0) position += size;
                if (position < 0 || position >= size) {
                    PyErr_SetString(PyExc_IndexError, index_message(record.kind));
                    return nullptr;
                }
                return present(record, record.names[static_cast<std::size_t>(position)].second);
            }
        }
        const std::optional<names::QName> name = lookup_global(*record.schemas, record.kind, key);
        if (!name) return missing_global(*record.schemas, record.kind, key);
        return present(record, *name);
    });
}

int view_contains(PyObject* self, PyObject* object) {
    return entry([&]() -> int {
        const ViewRecord& record = view(self);
        if (const Handle* handle = handle_of(object, record.kind)) {
            if (handle->schemas != record.schemas) return 0;
            const model::Schemas& schemas = *record.schemas;
            std::optional<names::QName> name;
            switch (record.kind) {
            case GlobalKind::Element: name = schemas.elements[model::ElementId(handle->id)].name; break;
            case GlobalKind::Type: name = schemas.types[model::TypeId(handle->id)].name(); break;
            case GlobalKind::Attribute: name = schemas.attributes[model::AttributeId(handle->id)].name; break;
            }
            if (!name) return 0;
            const std::optional<std::uint32_t> id = global_id(schemas, record.kind, *name);
            if (!id || *id != handle->id) return 0;
            return record.kind == GlobalKind::Element || !predeclared(schemas.interner, *name) ? 1 : 0;
        }
        return lookup_global(*record.schemas, record.kind, object) ? 1 : 0;
    });
}

PyMethodDef kViewMethods[] = {
    {"keys", view_keys, METH_NOARGS, kKeysDoc},
    {"values", view_values, METH_NOARGS, kValuesDoc},
    {"items", view_items, METH_NOARGS, kItemsDoc},
    {"get", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(view_get)), METH_FASTCALL | METH_KEYWORDS,
     kGetDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* name_iter_self(PyObject* self) { return Py_NewRef(self); }

PyObject* name_iter_next(PyObject* self) {
    return entry([&]() -> PyObject* {
        NameIterRecord& record = iter(self);
        const std::size_t at = record.next;
        // Past the end the count still moves on, but never wraps round to the start.
        if (record.next != static_cast<std::size_t>(-1)) ++record.next;
        if (at >= record.names.size()) return nullptr;
        return new_text(record.names[at]);
    });
}

Py_ssize_t name_iter_length(PyObject* self) {
    const NameIterRecord& record = iter(self);
    return record.next >= record.names.size() ? 0 : static_cast<Py_ssize_t>(record.names.size() - record.next);
}

}  // namespace

PyObject* component(const std::shared_ptr<const model::Schemas>& schemas, GlobalKind kind,
                    const names::QName& name) {
    const std::optional<std::uint32_t> id = global_id(*schemas, kind, name);
    if (!id) return nullptr;
    return new_component(schemas, kind, *id);
}

PyObject* name_list(const DeclaredNames& names) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(names.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < names.size(); ++i) {
        PyObject* text = new_text(names[i].first);
        if (text == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), text);
    }
    return list.release();
}

PyObject* component_list(const std::shared_ptr<const model::Schemas>& schemas, GlobalKind kind,
                         const DeclaredNames& names) {
    Ref list = Ref::steal(PyList_New(0));
    if (!list) return nullptr;
    for (const auto& entry : names) {
        Ref made = Ref::steal(component(schemas, kind, entry.second));
        if (!made) {
            if (PyErr_Occurred()) return nullptr;
            continue;
        }
        if (PyList_Append(list.get(), made.get()) < 0) return nullptr;
    }
    return list.release();
}

PyObject* item_list(const std::shared_ptr<const model::Schemas>& schemas, GlobalKind kind,
                    const DeclaredNames& names) {
    Ref list = Ref::steal(PyList_New(0));
    if (!list) return nullptr;
    for (const auto& entry : names) {
        Ref made = Ref::steal(component(schemas, kind, entry.second));
        if (!made) {
            if (PyErr_Occurred()) return nullptr;
            continue;
        }
        Ref text = Ref::steal(new_text(entry.first));
        if (!text) return nullptr;
        Ref pair = Ref::steal(PyTuple_Pack(2, text.get(), made.get()));
        if (!pair || PyList_Append(list.get(), pair.get()) < 0) return nullptr;
    }
    return list.release();
}

ClassBody named_components_body() {
    static const PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&PyNamedComponents::view>)},
        {Py_tp_methods, kViewMethods},
        {Py_tp_iter, reinterpret_cast<void*>(view_iter)},
        {Py_tp_repr, reinterpret_cast<void*>(view_repr)},
        {Py_mp_length, reinterpret_cast<void*>(view_length)},
        {Py_sq_length, reinterpret_cast<void*>(view_length)},
        {Py_mp_subscript, reinterpret_cast<void*>(view_subscript)},
        {Py_sq_contains, reinterpret_cast<void*>(view_contains)},
    };
    return {sizeof(PyNamedComponents), slots};
}

ClassBody name_iterator_body() {
    static const PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&PyNameIter::iter>)},
        {Py_tp_iter, reinterpret_cast<void*>(name_iter_self)},
        {Py_tp_iternext, reinterpret_cast<void*>(name_iter_next)},
        {Py_sq_length, reinterpret_cast<void*>(name_iter_length)},
    };
    return {sizeof(PyNameIter), slots};
}

PyObject* new_named_components(std::shared_ptr<const model::Schemas> schemas, GlobalKind kind) {
    DeclaredNames names = declared(*schemas, kind);
    return make_instance<&PyNamedComponents::view>(Class::NamedComponents,
                                                   ViewRecord{std::move(schemas), kind, std::move(names)});
}

PyObject* new_name_iterator(std::vector<std::string> names) {
    return make_instance<&PyNameIter::iter>(Class::NameIterator, NameIterRecord{std::move(names), 0});
}

}  // namespace velmor::python
