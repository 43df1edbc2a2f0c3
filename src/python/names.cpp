/*
 * Turns Python objects into schema names and answers lookups about the globals of one kind. A name
 * object is first split into namespace and local text views (tuple or Clark-notation str), then
 * resolved through `schemas.qname`. Ids come from the per-kind tables in `schemas.symbols`. Types
 * and attributes in the predeclared namespaces are hidden from lookups and listings; elements are
 * not. Quiet lookups clear any parse error, and `missing_global` builds the KeyError that names
 * another kind holding the same name.
 */
#include "python/names.hpp"

#include <algorithm>
#include <string_view>


namespace velmor::python {
namespace {

// Compared by exact text with the interned namespace of a name; any match makes `predeclared`
// true.
constexpr std::string_view kPredeclaredNamespaces[] = {
    "http://www.w3.org/2001/XMLSchema",
    "http://www.w3.org/XML/1998/namespace",
    "http://www.w3.org/2001/XMLSchema-instance",
};

// "schemas[...]", "schemas.types[...]", "schemas.attributes[...]".
const char* accessor(GlobalKind kind) {
    switch (kind) {
    case GlobalKind::Element: return "schemas[...]";
    case GlobalKind::Type: return "schemas.types[...]";
    case GlobalKind::Attribute: return "schemas.attributes[...]";
    }
    // Reached only for a value outside the three enumerators, which yields an empty accessor.
    return "";
}

// A str as UTF-8 without copying; false with the encoding error of a lone surrogate.
bool utf8_view(PyObject* text, std::string_view& out) {
    Py_ssize_t size = 0;
    // The UTF-8 buffer is cached inside the str object, so the view stays valid as long as `text`
    // lives; NameTexts views therefore point into the caller's object.
    const char* data = PyUnicode_AsUTF8AndSize(text, &size);
    if (data == nullptr) return false;
    out = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

bool tuple_texts(PyObject* tuple, NameTexts& out) {
    // The caller has already checked PyTuple_Check, so only the size is tested here: ("a", "b",
    // "c") raises ValueError.
    if (PyTuple_GET_SIZE(tuple) != 2) {
        PyErr_SetString(PyExc_ValueError, "a name tuple must be (namespace, local)");
        return false;
    }
    PyObject* namespace_ = PyTuple_GET_ITEM(tuple, 0);
    PyObject* local = PyTuple_GET_ITEM(tuple, 1);
    // None leaves `namespace_` unset (no namespace), while "" gives a present but empty namespace.
    if (namespace_ != Py_None) {
        std::string_view text;
        if (!PyUnicode_Check(namespace_)) {
            PyErr_Format(PyExc_TypeError, "must be str or None, not %.200s", Py_TYPE(namespace_)->tp_name);
            return false;
        }
        if (!utf8_view(namespace_, text)) return false;
        out.namespace_ = text;
    }
    if (!PyUnicode_Check(local)) {
        PyErr_Format(PyExc_TypeError, "must be str, not %.200s", Py_TYPE(local)->tp_name);
        return false;
    }
    return utf8_view(local, out.local);
}

bool text_texts(PyObject* object, NameTexts& out) {
    std::string_view text;
    if (!utf8_view(object, text)) return false;
    // Traces: "{urn:x}item" finds the close at 6, giving namespace "urn:x" and local "item"; "{}a"
    // gives an empty namespace and local "a"; "" and "item" give a local only.
    if (text.empty() || text.front() != '{') {
        out.local = text;
        return true;
    }
    const std::size_t close = text.find('}', 1);
    if (close == std::string_view::npos) {
        PyErr_SetString(PyExc_ValueError, "unterminated '{' in Clark notation");
        return false;
    }
    out.namespace_ = text.substr(1, close - 1);
    out.local = text.substr(close + 1);
    return true;
}

// The name when `object` parses, errors swallowed: membership and `get` never raise.
std::optional<names::QName> parse_quietly(const model::Schemas& schemas, PyObject* object) {
    std::optional<names::QName> name;
    if (!parse_name(schemas, object, name)) {
        // Every parse error is cleared, so a malformed name reads the same as an unknown one.
        PyErr_Clear();
        return std::nullopt;
    }
    return name;
}

template <class Map>
std::optional<std::uint32_t> find_in(const Map& table, const names::QName& name) {
    const auto found = table.find(name);
    if (found == table.end()) return std::nullopt;
    // The mapped entry's `value` is the global's id.
    return found->second.value;
}

}  // namespace

const char* article(GlobalKind kind) {
    switch (kind) {
    case GlobalKind::Element: return "an element";
    case GlobalKind::Type: return "a type";
    case GlobalKind::Attribute: return "an attribute";
    }
    return "";
}

bool predeclared(const names::Interner& interner, const names::QName& name) {
    // A name with no namespace is never predeclared.
    if (!name.namespace_) return false;
    const std::string_view text = interner.text(name.namespace_->id);
    return std::find(std::begin(kPredeclaredNamespaces), std::end(kPredeclaredNamespaces), text) !=
           std::end(kPredeclaredNamespaces);
}

bool parse_name_texts(PyObject* object, NameTexts& out) {
    // The reset clears any namespace left from an earlier parse, since the str path sets it only
    // when braces are present.
    out = NameTexts{};
    if (PyTuple_Check(object)) return tuple_texts(object, out);
    if (PyUnicode_Check(object)) return text_texts(object, out);
    // If PyType_GetName fails, its own error stands in place of the TypeError below.
    Ref type_name = Ref::steal(PyType_GetName(Py_TYPE(object)));
    if (!type_name) return false;
    PyErr_Format(PyExc_TypeError, "a name is '{ns}local', 'local' or (namespace, local), not %U",
                 type_name.get());
    return false;
}

bool parse_name(const model::Schemas& schemas, PyObject* object, std::optional<names::QName>& out) {
    out.reset();
    NameTexts texts;
    if (!parse_name_texts(object, texts)) return false;
    // This may be empty for a well-formed name the set never interned; that still counts as
    // success.
    out = schemas.qname(texts.namespace_, texts.local);
    return true;
}

std::optional<std::uint32_t> global_id(const model::Schemas& schemas, GlobalKind kind, const names::QName& name) {
    switch (kind) {
    case GlobalKind::Element: return find_in(schemas.symbols.elements, name);
    case GlobalKind::Type: return find_in(schemas.symbols.types, name);
    case GlobalKind::Attribute: return find_in(schemas.symbols.attributes, name);
    }
    return std::nullopt;
}

std::optional<names::QName> lookup_global(const model::Schemas& schemas, GlobalKind kind, PyObject* object) {
    const std::optional<names::QName> name = parse_quietly(schemas, object);
    // The name must first be a global of `kind`; the predeclared filter then applies only to types
    // and attributes.
    if (!name || !global_id(schemas, kind, *name)) return std::nullopt;
    if (kind != GlobalKind::Element && predeclared(schemas.interner, *name)) return std::nullopt;
    return name;
}

DeclaredNames declared(const model::Schemas& schemas, GlobalKind kind) {
    DeclaredNames out;
    const auto collect = [&](const auto& table) {
        out.reserve(table.size());
        for (const auto& entry : table) {
            // The same filter as lookup_global, so listings and lookups agree on which names
            // exist.
            if (kind != GlobalKind::Element && predeclared(schemas.interner, entry.first)) continue;
            out.emplace_back(schemas.interner.display(entry.first), entry.first);
        }
    };
    switch (kind) {
    case GlobalKind::Element: collect(schemas.symbols.elements); break;
    case GlobalKind::Type: collect(schemas.symbols.types); break;
    case GlobalKind::Attribute: collect(schemas.symbols.attributes); break;
    }
    // std::string compares as unsigned bytes, which is the UTF-8 code point order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

PyObject* missing_global(const model::Schemas& schemas, GlobalKind kind, PyObject* object) {
    // When repr itself fails, its error is dropped and a fixed phrase is shown instead.
    Ref shown = Ref::steal(PyObject_Repr(object));
    if (!shown) {
        PyErr_Clear();
        shown = Ref::steal(PyUnicode_FromString("that name"));
        if (!shown) return nullptr;
    }
    std::optional<GlobalKind> other;
    // Other kinds are tried in order element, type, attribute, skipping the asked kind. Elements
    // go through global_id unfiltered; types and attributes go through lookup_global, which
    // filters. Example: a types lookup of a name that is both an element and an attribute points
    // at schemas[...].
    if (kind != GlobalKind::Element) {
        const std::optional<names::QName> name = parse_quietly(schemas, object);
        if (name && global_id(schemas, GlobalKind::Element, *name)) other = GlobalKind::Element;
    }
    if (!other && kind != GlobalKind::Type && lookup_global(schemas, GlobalKind::Type, object)) {
        other = GlobalKind::Type;
    }
    if (!other && kind != GlobalKind::Attribute && lookup_global(schemas, GlobalKind::Attribute, object)) {
        other = GlobalKind::Attribute;
    }
    // Example: 'a' is not a type but an element; use schemas[...].
    Ref message = Ref::steal(
        other ? PyUnicode_FromFormat("%U is not %s but %s; use %s", shown.get(), article(kind), article(*other),
                                     accessor(*other))
              : PyUnicode_FromFormat("%U is not %s this schema declares", shown.get(), article(kind)));
    if (!message) return nullptr;
    // The message is set as the KeyError's single argument, and null is returned so callers can
    // return it directly.
    PyErr_SetObject(PyExc_KeyError, message.get());
    return nullptr;
}

}  // namespace velmor::python
