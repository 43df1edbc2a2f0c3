#include "python/schema_set.hpp"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <structmember.h>

#include "python/args.hpp"
#include "python/build.hpp"
#include "python/components.hpp"
#include "python/decode.hpp"
#include "python/decode_shape.hpp"
#include "python/entry.hpp"
#include "python/errors.hpp"
#include "python/html.hpp"
#include "python/lock.hpp"
#include "python/names.hpp"
#include "python/psvi_events.hpp"
#include "python/signals.hpp"
#include "python/text.hpp"
#include "python/typed_events.hpp"
#include "python/validation.hpp"
#include "python/views.hpp"

namespace velmor::python {
namespace {

// The header in front of the body: a magic line, then the version line. The body's names are
// indices into its own interner, so only the version that wrote it may read it.
constexpr std::string_view kMagic = "velmor schema set\n";
constexpr std::string_view kVersion = VELMOR_VERSION;

constexpr const char* kNotASchemaSet = "these bytes are not a schema set from SchemaSet.serialize()";

constexpr const char* kSerializeDoc =
    "serialize($self)\n--\n\n"
    "The compiled schema set as bytes, for `deserialize` to read back\n"
    "without compiling the schema again.\n"
    "\n"
    "For a cache, and for handing a schema set to another process: pickling\n"
    "goes through this. Only the velmor version that wrote the bytes reads\n"
    "them back, so key a cache on `velmor.__version__`.";
constexpr const char* kDeserializeDoc =
    "deserialize($cls, data)\n--\n\n"
    "Reads back what `serialize` wrote.\n"
    "\n"
    "Raises `ValueError` for bytes that are not a serialized schema set, or\n"
    "that another velmor version wrote: a name is an index into the\n"
    "interner, so a schema set from another build means nothing here. Read\n"
    "only bytes you trust, as with `pickle`.";
constexpr const char* kReduceDoc =
    "__reduce__($self)\n--\n\n"
    "Pickles through `serialize`, so a schema set reaches a process pool's\n"
    "workers without being compiled again in each.";
constexpr const char* kCopyDoc =
    "__copy__($self)\n--\n\n"
    "A schema set cannot change, so a copy is the same object, the way it\n"
    "is for a `tuple`.";
constexpr const char* kDeepCopyDoc = "__deepcopy__($self, _memo, /)\n--\n\n";

constexpr const char* kGetDoc =
    "get($self, name, default=None)\n--\n\nThe global element of that name, or `default` when there is none.";
constexpr const char* kKeysDoc =
    "keys($self)\n--\n\n"
    "The global element names, sorted.\n"
    "\n"
    "Present so this really is a mapping: `dict(schemas)` needs `keys`\n"
    "alongside `__getitem__`.";
constexpr const char* kValuesDoc = "values($self)\n--\n\nThe global elements, in the same order as `keys`.";
constexpr const char* kItemsDoc = "items($self)\n--\n\n`(name, element)` pairs, in the same order as `keys`.";
constexpr const char* kElementDoc =
    "element($self, namespace, local=None, /)\n--\n\nLooks up a global element. `None` if there is none.";
constexpr const char* kTypeDoc =
    "type($self, namespace, local=None, /)\n--\n\nLooks up a global type. `None` if there is none.";
constexpr const char* kAttributeDoc =
    "attribute($self, namespace, local=None, /)\n--\n\nLooks up a global attribute. `None` if there is none.";
constexpr const char* kElementsDoc =
    "Every global element declaration, in name order and by name.\n"
    "\n"
    "A view: iterate it or index it by position, as a list, or look a\n"
    "declaration up by name, as a mapping — `schemas.elements[\"{ns}name\"]`.";
constexpr const char* kTypesDoc =
    "Every global type definition *this schema* declares, in name order and\n"
    "by name.\n"
    "\n"
    "An element and a type may share a name, which is why types have a view\n"
    "of their own. The XSD built-ins are excluded: they are in every schema\n"
    "set and would bury the ones the documents wrote. `type(\"{...}string\")`\n"
    "still resolves them.";
constexpr const char* kAttributesDoc =
    "Every global attribute declaration *this schema* declares, in name\n"
    "order and by name.\n"
    "\n"
    "The `xml:` and `xsi:` attributes every schema set carries are\n"
    "excluded; `attribute()` still resolves them.";
constexpr const char* kDocumentsDoc = "The documents this schema set was built from.";
constexpr const char* kCountsDoc =
    "Component tallies — types, elements, particles and the rest — for\n"
    "diagnostics and smoke tests. Counts a great deal more than the globals\n"
    "`len()` reports.";

constexpr const char* kDeserializeNames[] = {"data"};
constexpr Signature kDeserializeSignature{"deserialize", kDeserializeNames, 1, 1};
constexpr const char* kGetNames[] = {"name", "default"};
constexpr Signature kGetSignature{"get", kGetNames, 2, 1};
constexpr const char* kLookupNames[] = {"namespace", "local"};
constexpr Signature kElementSignature{"element", kLookupNames, 2, 1, 2};
constexpr Signature kTypeSignature{"type", kLookupNames, 2, 1, 2};
constexpr Signature kAttributeSignature{"attribute", kLookupNames, 2, 1, 2};

const std::shared_ptr<const model::Schemas>& schemas_of(PyObject* self) {
    return reinterpret_cast<PySchemaSet*>(self)->schemas;
}

void schema_set_dealloc(PyObject* self) {
    auto* record = reinterpret_cast<PySchemaSet*>(self);
    if (record->weakreflist != nullptr) PyObject_ClearWeakRefs(self);
    delete std::exchange(record->decode_shapes, nullptr);
    dealloc<&PySchemaSet::schemas>(self);
}

PyMemberDef kSchemaSetMembers[] = {
    {"__weaklistoffset__", T_PYSSIZET, offsetof(PySchemaSet, weakreflist), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// Serialised sets.

PyObject* serialize(PyObject* self) {
    std::shared_ptr<const model::Schemas> schemas = schemas_of(self);
    std::string body;
    {
        Unlocked unlocked;
        schemas->serialize(body);
        schemas.reset();
    }
    const std::size_t size = kMagic.size() + kVersion.size() + 1 + body.size();
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (bytes == nullptr) return nullptr;
    char* out = PyBytes_AS_STRING(bytes);
    std::memcpy(out, kMagic.data(), kMagic.size());
    out += kMagic.size();
    std::memcpy(out, kVersion.data(), kVersion.size());
    out += kVersion.size();
    *out++ = '\n';
    std::memcpy(out, body.data(), body.size());
    return bytes;
}

PyObject* schema_set_serialize(PyObject* self, PyObject*) { return entry([&] { return serialize(self); }); }

bool to_bytes(PyObject* object, PyObject*& out) {
    if (!PyBytes_Check(object)) {
        PyErr_Format(PyExc_TypeError, "must be bytes, not %.200s", Py_TYPE(object)->tp_name);
        return false;
    }
    out = object;
    return true;
}

PyObject* deserialize(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Args parsed;
    if (!parsed.match(kDeserializeSignature, args, nargs, kwnames)) return nullptr;
    PyObject* data = nullptr;
    if (!parsed.convert(0, to_bytes, data)) return nullptr;
    // Read in place: the caller's argument keeps the bytes alive for the call, and bytes
    // never change.
    const std::string_view bytes(PyBytes_AS_STRING(data), static_cast<std::size_t>(PyBytes_GET_SIZE(data)));
    if (bytes.size() < kMagic.size() || bytes.substr(0, kMagic.size()) != kMagic) {
        PyErr_SetString(PyExc_ValueError, kNotASchemaSet);
        return nullptr;
    }
    const std::size_t line_end = bytes.find('\n', kMagic.size());
    if (line_end == std::string_view::npos) {
        PyErr_SetString(PyExc_ValueError, kNotASchemaSet);
        return nullptr;
    }
    const std::string_view version = bytes.substr(kMagic.size(), line_end - kMagic.size());
    if (version != kVersion) {
        Ref shown = Ref::steal(
            PyUnicode_DecodeUTF8(version.data(), static_cast<Py_ssize_t>(version.size()), "replace"));
        if (!shown) return nullptr;
        PyErr_Format(PyExc_ValueError,
                     "this schema set was serialized by velmor %U, and this is velmor %s: compile the schema again",
                     shown.get(), VELMOR_VERSION);
        return nullptr;
    }
    const std::string_view body = bytes.substr(line_end + 1);
    std::shared_ptr<const model::Schemas> schemas;
    std::optional<model::ReadError> failure;
    // A large form takes a while to read: Ctrl-C stops it on the way.
    SignalChecks signals;
    {
        Unlocked unlocked;
        auto read = model::Schemas::deserialize(body);
        if (auto* error = std::get_if<model::ReadError>(&read)) {
            failure = std::move(*error);
        } else {
            schemas = std::make_shared<const model::Schemas>(std::move(std::get<model::Schemas>(read)));
        }
    }
    if (signals.raise_held()) return nullptr;
    if (failure) {
        const std::string message = "cannot read the serialized schema set: " + failure->message;
        Ref text = Ref::steal(new_text(message));
        if (!text) return nullptr;
        PyErr_SetObject(PyExc_ValueError, text.get());
        return nullptr;
    }
    return new_schema_set(std::move(schemas));
}

PyObject* schema_set_deserialize(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] { return deserialize(args, nargs, kwnames); });
}

PyObject* schema_set_reduce(PyObject* self, PyObject*) {
    return entry([&]() -> PyObject* {
        Ref bytes = Ref::steal(serialize(self));
        if (!bytes) return nullptr;
        Ref reader = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(self)), "deserialize"));
        if (!reader) return nullptr;
        return Py_BuildValue("(O(O))", reader.get(), bytes.get());
    });
}

PyObject* schema_set_copy(PyObject* self, PyObject*) { return Py_NewRef(self); }
PyObject* schema_set_deepcopy(PyObject* self, PyObject*) { return Py_NewRef(self); }

// The mapping of global element names.

Py_ssize_t schema_set_length(PyObject* self) {
    return static_cast<Py_ssize_t>(schemas_of(self)->symbols.elements.size());
}

// The element named by `key`; null with no error set when there is none, malformed names
// included.
PyObject* element_named(PyObject* self, PyObject* key) {
    const auto& schemas = schemas_of(self);
    std::optional<names::QName> name;
    if (!parse_name(*schemas, key, name)) {
        PyErr_Clear();
        return nullptr;
    }
    if (!name) return nullptr;
    return component(schemas, GlobalKind::Element, *name);
}

PyObject* schema_set_subscript(PyObject* self, PyObject* key) {
    return entry([&]() -> PyObject* {
        PyObject* found = element_named(self, key);
        if (found != nullptr || PyErr_Occurred()) return found;
        return missing_global(*schemas_of(self), GlobalKind::Element, key);
    });
}

int schema_set_contains(PyObject* self, PyObject* key) {
    return entry([&]() -> int {
        const auto& schemas = *schemas_of(self);
        std::optional<names::QName> name;
        if (!parse_name(schemas, key, name)) {
            PyErr_Clear();
            return 0;
        }
        return name && global_id(schemas, GlobalKind::Element, *name) ? 1 : 0;
    });
}

PyObject* schema_set_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&]() -> PyObject* {
        Args parsed;
        if (!parsed.match(kGetSignature, args, nargs, kwnames)) return nullptr;
        PyObject* found = element_named(self, parsed.get(0));
        if (found != nullptr || PyErr_Occurred()) return found;
        return Py_NewRef(parsed.get(1) != nullptr ? parsed.get(1) : Py_None);
    });
}

PyObject* schema_set_keys(PyObject* self, PyObject*) {
    return entry([&] { return name_list(declared(*schemas_of(self), GlobalKind::Element)); });
}

PyObject* schema_set_values(PyObject* self, PyObject*) {
    return entry([&] {
        const auto& schemas = schemas_of(self);
        return component_list(schemas, GlobalKind::Element, declared(*schemas, GlobalKind::Element));
    });
}

PyObject* schema_set_items(PyObject* self, PyObject*) {
    return entry([&] {
        const auto& schemas = schemas_of(self);
        return item_list(schemas, GlobalKind::Element, declared(*schemas, GlobalKind::Element));
    });
}

PyObject* schema_set_iter(PyObject* self) {
    return entry([&] {
        DeclaredNames names = declared(*schemas_of(self), GlobalKind::Element);
        std::vector<std::string> texts;
        texts.reserve(names.size());
        for (auto& entry : names) texts.push_back(std::move(entry.first));
        return new_name_iterator(std::move(texts));
    });
}

// Direct lookups: every global of the kind, the predeclared ones included.
PyObject* lookup(PyObject* self, GlobalKind kind, const Signature& signature, PyObject* const* args,
                 Py_ssize_t nargs) {
    Args parsed;
    if (!parsed.match(signature, args, nargs, nullptr)) return nullptr;
    const auto& schemas = schemas_of(self);
    std::optional<names::QName> name;
    if (parsed.optional(1) == nullptr) {
        if (!parse_name(*schemas, parsed.get(0), name)) return nullptr;
    } else {
        std::optional<std::string> namespace_;
        std::string local;
        if (!parsed.convert_optional(0, to_text, namespace_)) return nullptr;
        if (!parsed.convert(1, to_text, local)) return nullptr;
        // The namespace is taken as it is, never read as Clark notation.
        name = schemas->qname(namespace_ ? std::optional<std::string_view>(*namespace_) : std::nullopt, local);
    }
    if (!name) Py_RETURN_NONE;
    PyObject* found = component(schemas, kind, *name);
    if (found != nullptr || PyErr_Occurred()) return found;
    Py_RETURN_NONE;
}

template <GlobalKind Kind, const Signature& S>
PyObject* schema_set_lookup(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    return entry([&] { return lookup(self, Kind, S, args, nargs); });
}

template <GlobalKind Kind>
PyObject* schema_set_view(PyObject* self, void*) {
    return entry([&] { return new_named_components(schemas_of(self), Kind); });
}

PyObject* schema_set_documents(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const model::Schemas& schemas = *schemas_of(self);
        Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(schemas.documents.size())));
        if (!list) return nullptr;
        for (std::size_t i = 0; i < schemas.documents.size(); ++i) {
            PyObject* document = new_document(schemas, schemas.documents[i]);
            if (document == nullptr) return nullptr;
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), document);
        }
        return list.release();
    });
}

PyObject* schema_set_counts(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const model::Schemas& schemas = *schemas_of(self);
        const std::pair<const char*, std::size_t> counts[] = {
            {"annotations", schemas.annotations.size()},
            {"attribute_groups", schemas.attribute_groups.size()},
            {"attributes", schemas.attributes.size()},
            {"elements", schemas.elements.size()},
            {"identity_constraints", schemas.identity_constraints.size()},
            {"model_groups", schemas.model_groups.size()},
            {"particles", schemas.particles.size()},
            {"types", schemas.types.size()},
        };
        Ref dict = Ref::steal(PyDict_New());
        if (!dict) return nullptr;
        for (const auto& [key, count] : counts) {
            Ref value = Ref::steal(PyLong_FromSize_t(count));
            if (!value || PyDict_SetItemString(dict.get(), key, value.get()) < 0) return nullptr;
        }
        return dict.release();
    });
}

std::string counted(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

PyObject* schema_set_repr(PyObject* self) {
    return entry([&] {
        const model::Schemas& schemas = *schemas_of(self);
        const std::string text = "<SchemaSet " + counted(schemas.documents.size(), "document") + ", " +
                                 counted(schemas.symbols.elements.size(), "element") + ", " +
                                 counted(declared(schemas, GlobalKind::Type).size(), "type") + ">";
        return new_text(text);
    });
}

template <class F>
PyCFunction fast(F* function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

PyGetSetDef kSchemaSetGetters[] = {
    {"elements", schema_set_view<GlobalKind::Element>, nullptr, kElementsDoc, nullptr},
    {"types", schema_set_view<GlobalKind::Type>, nullptr, kTypesDoc, nullptr},
    {"attributes", schema_set_view<GlobalKind::Attribute>, nullptr, kAttributesDoc, nullptr},
    {"documents", schema_set_documents, nullptr, kDocumentsDoc, nullptr},
    {"counts", schema_set_counts, nullptr, kCountsDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

ClassBody schema_set_body() {
    static std::vector<PyMethodDef> methods = [] {
        std::vector<PyMethodDef> all(std::begin(kSchemaSetConstructors), std::end(kSchemaSetConstructors));
        const PyMethodDef own[] = {
            {"serialize", schema_set_serialize, METH_NOARGS, kSerializeDoc},
            {"deserialize", fast(schema_set_deserialize), METH_FASTCALL | METH_KEYWORDS | METH_CLASS,
             kDeserializeDoc},
            {"__reduce__", schema_set_reduce, METH_NOARGS, kReduceDoc},
            {"__copy__", schema_set_copy, METH_NOARGS, kCopyDoc},
            {"__deepcopy__", schema_set_deepcopy, METH_O, kDeepCopyDoc},
            {"get", fast(schema_set_get), METH_FASTCALL | METH_KEYWORDS, kGetDoc},
            {"keys", schema_set_keys, METH_NOARGS, kKeysDoc},
            {"values", schema_set_values, METH_NOARGS, kValuesDoc},
            {"items", schema_set_items, METH_NOARGS, kItemsDoc},
            {"element", fast(schema_set_lookup<GlobalKind::Element, kElementSignature>), METH_FASTCALL,
             kElementDoc},
            {"type", fast(schema_set_lookup<GlobalKind::Type, kTypeSignature>), METH_FASTCALL, kTypeDoc},
            {"attribute", fast(schema_set_lookup<GlobalKind::Attribute, kAttributeSignature>), METH_FASTCALL,
             kAttributeDoc},
            {"validate", fast(schema_set_validate), METH_FASTCALL | METH_KEYWORDS, kValidateDoc},
            decode_method(),
            repr_html_method(Class::SchemaSet),
            {"iter_typed", fast(schema_set_iter_typed), METH_FASTCALL | METH_KEYWORDS, kIterTypedDoc},
            {"read_typed", fast(schema_set_read_typed), METH_FASTCALL | METH_KEYWORDS, kReadTypedDoc},
        };
        all.insert(all.end(), std::begin(own), std::end(own));
        all.push_back({nullptr, nullptr, 0, nullptr});
        return all;
    }();
    static const PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(schema_set_dealloc)},
        {Py_tp_members, kSchemaSetMembers},
        {Py_tp_methods, methods.data()},
        {Py_tp_getset, kSchemaSetGetters},
        {Py_tp_repr, reinterpret_cast<void*>(schema_set_repr)},
        {Py_tp_iter, reinterpret_cast<void*>(schema_set_iter)},
        {Py_mp_length, reinterpret_cast<void*>(schema_set_length)},
        {Py_sq_length, reinterpret_cast<void*>(schema_set_length)},
        {Py_mp_subscript, reinterpret_cast<void*>(schema_set_subscript)},
        {Py_sq_contains, reinterpret_cast<void*>(schema_set_contains)},
    };
    return {sizeof(PySchemaSet), slots};
}

DecodeShapes& decode_shapes(PySchemaSet& self) {
    if (self.decode_shapes == nullptr) self.decode_shapes = new DecodeShapes(self.schemas->types.size());
    return *self.decode_shapes;
}

PyObject* new_schema_set(std::shared_ptr<const model::Schemas> schemas) {
    return make_instance<&PySchemaSet::schemas>(Class::SchemaSet, std::move(schemas));
}

}  // namespace velmor::python
