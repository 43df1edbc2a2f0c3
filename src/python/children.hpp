// The children of a type as Python sees them: Child objects, their iterator, the lookup of one
// child by name, and the content test of a sequence of child names. Computed from the compiled
// content at every call; nothing is cached on a handle.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "python/classes.hpp"
#include "python/components.hpp"

namespace velmor::python {

struct ChildIteration {
    std::vector<ChildRecord> children;  // a snapshot
    std::size_t next = 0;
};

struct PyChildIter {
    PyObject_HEAD
    ChildIteration iteration;
};

ClassBody child_iterator_body();

// The children of `type`, in order of first occurrence; empty for a type without element content.
std::vector<ChildRecord> child_records(const std::shared_ptr<const model::Schemas>& schemas, model::TypeId type);

// New Python objects; null with the Python error set.
PyObject* new_child(const ChildRecord& record);
PyObject* child_list(const std::vector<ChildRecord>& children);
PyObject* child_iterator(std::vector<ChildRecord> children);

// The name `object` denotes among `children`: an exact name of a child first, else for a str the
// first child with that local name, else the name as parsed (which may match no child, or be
// absent). False with the Python error set for a malformed name.
bool child_qname(const model::Schemas& schemas, const std::vector<ChildRecord>& children, PyObject* object,
                 std::optional<names::QName>& out);

// The child `object` names, or null with KeyError "{owner} has no child {repr}".
PyObject* pick_child(const model::Schemas& schemas, const std::vector<ChildRecord>& children, PyObject* object,
                     const std::string& owner);

// Whether the names, resolved against the type's children, satisfy its content model; null with
// the Python error set.
PyObject* accepts_names(const std::shared_ptr<const model::Schemas>& schemas, model::TypeId type, PyObject* names);

}  // namespace velmor::python
