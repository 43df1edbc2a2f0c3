#include "python/children.hpp"

#include "compile/content/type_ref.hpp"
#include "python/entry.hpp"
#include "python/names.hpp"

namespace velmor::python {

std::vector<ChildRecord> child_records(const std::shared_ptr<const model::Schemas>& schemas, model::TypeId type) {
    std::vector<ChildRecord> out;
    for (const content::Child& child : schemas->children(type)) {
        out.push_back(ChildRecord{schemas, child.element, child.repeats, child.optional});
    }
    return out;
}

PyObject* new_child(const ChildRecord& record) { return make_instance<&PyChild::record>(Class::Child, record); }

PyObject* child_list(const std::vector<ChildRecord>& children) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(children.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < children.size(); ++i) {
        PyObject* item = new_child(children[i]);
        if (item == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

PyObject* child_iterator(std::vector<ChildRecord> children) {
    return make_instance<&PyChildIter::iteration>(Class::ChildIterator, ChildIteration{std::move(children), 0});
}

bool child_qname(const model::Schemas& schemas, const std::vector<ChildRecord>& children, PyObject* object,
                 std::optional<names::QName>& out) {
    if (!parse_name(schemas, object, out)) return false;
    if (out) {
        for (const ChildRecord& child : children) {
            if (schemas.elements[child.element].name == *out) return true;
        }
    }
    if (PyUnicode_Check(object)) {
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
        if (utf8 == nullptr) return false;
        const std::string_view text(utf8, static_cast<std::size_t>(size));
        for (const ChildRecord& child : children) {
            const names::QName& name = schemas.elements[child.element].name;
            if (schemas.interner.text(name.local) == text) {
                out = name;
                return true;
            }
        }
    }
    return true;
}

PyObject* pick_child(const model::Schemas& schemas, const std::vector<ChildRecord>& children, PyObject* object,
                     const std::string& owner) {
    std::optional<names::QName> name;
    if (!child_qname(schemas, children, object, name)) {
        PyErr_Clear();
        name.reset();
    }
    if (name) {
        for (const ChildRecord& child : children) {
            if (schemas.elements[child.element].name == *name) return new_child(child);
        }
    }
    Ref shown = Ref::steal(PyObject_Repr(object));
    if (!shown) return nullptr;
    Ref message = Ref::steal(PyUnicode_FromFormat("%s has no child %U", owner.c_str(), shown.get()));
    if (!message) return nullptr;
    PyErr_SetObject(PyExc_KeyError, message.get());
    return nullptr;
}

PyObject* accepts_names(const std::shared_ptr<const model::Schemas>& schemas, model::TypeId type, PyObject* names) {
    if (PyUnicode_Check(names) || PyBytes_Check(names)) {
        PyErr_SetString(PyExc_TypeError, "accepts() takes a sequence of names, not a single string");
        return nullptr;
    }
    const std::vector<ChildRecord> children = child_records(schemas, type);
    Ref iterator = Ref::steal(PyObject_GetIter(names));
    if (!iterator) return nullptr;
    std::vector<refs::ChildName> resolved;
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
        refs::ChildName& name = resolved.emplace_back();
        if (!child_qname(*schemas, children, item.get(), name.interned)) return nullptr;
        if (name.interned) continue;
        // A name the set never interned: only a wildcard or the open content can take it.
        NameTexts texts;
        if (!parse_name_texts(item.get(), texts)) return nullptr;
        if (texts.namespace_) name.namespace_.emplace(*texts.namespace_);
        name.local.assign(texts.local);
    }
    if (PyErr_Occurred()) return nullptr;
    return PyBool_FromLong(refs::TypeRef{*schemas, type}.accepts(resolved));
}

namespace {

ChildIteration& iteration(PyObject* self) { return reinterpret_cast<PyChildIter*>(self)->iteration; }

PyObject* iterator_self(PyObject* self) { return Py_NewRef(self); }

// Every call moves on, the calls past the end too.
PyObject* iterator_next(PyObject* self) {
    return entry([&]() -> PyObject* {
        ChildIteration& it = iteration(self);
        const std::size_t at = it.next++;
        if (at >= it.children.size()) return nullptr;
        return new_child(it.children[at]);
    });
}

Py_ssize_t iterator_len(PyObject* self) {
    const ChildIteration& it = iteration(self);
    return it.next >= it.children.size() ? 0 : static_cast<Py_ssize_t>(it.children.size() - it.next);
}

}  // namespace

ClassBody child_iterator_body() {
    static const PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&PyChildIter::iteration>)},
        {Py_tp_iter, reinterpret_cast<void*>(iterator_self)},
        {Py_tp_iternext, reinterpret_cast<void*>(iterator_next)},
        {Py_mp_length, reinterpret_cast<void*>(iterator_len)},
    };
    return {sizeof(PyChildIter), slots};
}

}  // namespace velmor::python
