// The handles of global components: Element, Type and Attribute hold a reference to the shared
// set and an id, never a copy of the component, so handing out thousands of them costs
// refcounts only. Two handles are equal when they hold the same set object and the same id;
// the hash is the id. Document and AppInfo are plain values copied out of the set; an
// AttributeUse copies its use record, since a use has no id of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "python/classes.hpp"
#include "python/names.hpp"

namespace velmor::python {

struct Handle {
    std::shared_ptr<const model::Schemas> schemas;
    std::uint32_t id = 0;
};

struct PyElement {
    PyObject_HEAD
    Handle handle;
};

struct PyAttribute {
    PyObject_HEAD
    Handle handle;
};

struct PyType_ {
    PyObject_HEAD
    Handle handle;
};

// One element as a child of one type: the declaration, and how it may occur there.
struct ChildRecord {
    std::shared_ptr<const model::Schemas> schemas;
    model::ElementId element;
    bool repeats = false;
    bool optional = false;
};

struct PyChild {
    PyObject_HEAD
    ChildRecord record;
};

struct DocumentRecord {
    std::string uri;
    std::optional<std::string> target_namespace;
    bool chameleon = false;
    std::optional<std::string> version;
};

struct PyDocument {
    PyObject_HEAD
    DocumentRecord document;
};

// One attribute use of one complex type: the record is copied, since a use has no id of its own.
struct AttributeUseRecord {
    std::shared_ptr<const model::Schemas> schemas;
    model::AttributeUse use;
};

struct PyAttributeUse {
    PyObject_HEAD
    AttributeUseRecord record;
};

struct PyAppInfo {
    PyObject_HEAD
    model::AppInfo appinfo;
};

ClassBody element_body();
ClassBody child_body();
ClassBody attribute_body();
ClassBody type_body();
ClassBody document_body();
ClassBody attribute_use_body();
ClassBody appinfo_body();

// A new handle of the global kind's class for `id`; null with the Python error set.
PyObject* new_component(const std::shared_ptr<const model::Schemas>& schemas, GlobalKind kind, std::uint32_t id);
// The handle behind `object` when it is an object of the kind's class, else null.
const Handle* handle_of(PyObject* object, GlobalKind kind);
// A new Document for one source document of `schemas`; null with the Python error set.
PyObject* new_document(const model::Schemas& schemas, const model::SourceDocument& document);
// A new list of AppInfo objects for the annotation `annotation` (none when absent or outside the
// annotations); null with the Python error set.
PyObject* annotation_appinfo(const model::Schemas& schemas, const std::optional<model::AnnotationId>& annotation);
// The documentation entries joined by blank lines, or None; null with the Python error set.
PyObject* annotation_doc(const model::Schemas& schemas, const std::optional<model::AnnotationId>& annotation);
// The bindings of a `namespaces` argument (null when absent): any object whose items() yields
// (prefix, uri) pairs, an empty or None prefix binding the default namespace. False with the
// Python error set.
bool namespace_bindings(PyObject* namespaces, std::vector<datatypes::NamespaceBinding>& out);
// A new list of AttributeUse objects for the uses of `type`, empty for a simple type.
PyObject* attribute_uses(const std::shared_ptr<const model::Schemas>& schemas, model::TypeId type);

}  // namespace velmor::python
