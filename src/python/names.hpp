// Names from Python: the three forms a caller may write ('local', '{ns}local', (ns, local)),
// resolved against one schema set by lookup alone, so a query never grows the interner; the
// globals of one kind in name order; and the KeyError for a name that is not a global of the
// asked kind, which points at the kind that does have it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/names.hpp"
#include "model/model.hpp"
#include "python/ref.hpp"

namespace velmor::python {

enum class GlobalKind : std::uint8_t { Element = 0, Type = 1, Attribute = 2 };

// "an element", "a type", "an attribute".
const char* article(GlobalKind kind);

// True when the name lives in the XML Schema, XML or XML Schema instance namespace: the
// components every set carries, which the views leave out.
bool predeclared(const names::Interner& interner, const names::QName& name);

// The namespace and local texts of a name written in one of the three forms, as views into
// `object`. False with a Python error for a malformed name.
struct NameTexts {
    std::optional<std::string_view> namespace_;
    std::string_view local;
};
bool parse_name_texts(PyObject* object, NameTexts& out);

// The name `object` denotes. False with a Python error for a malformed name; true with an
// empty `out` for a well-formed name that the set never interned.
bool parse_name(const model::Schemas& schemas, PyObject* object, std::optional<names::QName>& out);

// The name when it is a global of `kind` (not predeclared, for types and attributes); never
// an error.
std::optional<names::QName> lookup_global(const model::Schemas& schemas, GlobalKind kind, PyObject* object);

// The id a global of `kind` has under `name`, unfiltered; none when there is none.
std::optional<std::uint32_t> global_id(const model::Schemas& schemas, GlobalKind kind, const names::QName& name);

// The globals of `kind` as (Clark text, name), sorted by the UTF-8 bytes of the text.
using DeclaredNames = std::vector<std::pair<std::string, names::QName>>;
DeclaredNames declared(const model::Schemas& schemas, GlobalKind kind);

// Sets the KeyError for `object`, which is not a global of `kind`; always returns null.
PyObject* missing_global(const model::Schemas& schemas, GlobalKind kind, PyObject* object);

}  // namespace velmor::python
