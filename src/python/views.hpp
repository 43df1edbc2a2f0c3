// NamedComponents, the per-kind view of a set's globals (a list by position, a mapping by
// name), and NameIterator, which walks the element names of a SchemaSet. Both hold snapshots
// of names: the set never changes, so a snapshot never goes stale.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "python/classes.hpp"
#include "python/names.hpp"

namespace velmor::python {

struct ViewRecord {
    std::shared_ptr<const model::Schemas> schemas;
    GlobalKind kind = GlobalKind::Element;
    DeclaredNames names;
};

struct PyNamedComponents {
    PyObject_HEAD
    ViewRecord view;
};

struct NameIterRecord {
    std::vector<std::string> names;
    std::size_t next = 0;
};

struct PyNameIter {
    PyObject_HEAD
    NameIterRecord iter;
};

ClassBody named_components_body();
ClassBody name_iterator_body();

// New objects; null with the Python error set.
PyObject* new_named_components(std::shared_ptr<const model::Schemas> schemas, GlobalKind kind);
PyObject* new_name_iterator(std::vector<std::string> names);

// The handle of the global of `kind` named `name`; null with no error set when the kind's table
// does not hold the name, null with an error when making the object failed.
PyObject* component(const std::shared_ptr<const model::Schemas>& schemas, GlobalKind kind,
                    const names::QName& name);

// Lists over declared names, in their order: the Clark texts, the handles, and the pairs.
PyObject* name_list(const DeclaredNames& names);
PyObject* component_list(const std::shared_ptr<const model::Schemas>& schemas, GlobalKind kind,
                         const DeclaredNames& names);
PyObject* item_list(const std::shared_ptr<const model::Schemas>& schemas, GlobalKind kind,
                    const DeclaredNames& names);

}  // namespace velmor::python
