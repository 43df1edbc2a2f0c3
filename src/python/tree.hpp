// Text trees: the indented outline of what may appear inside an element or a type, rendered in
// one walk as plain text and as notebook HTML, and the Tree class that carries both and behaves
// like the text it stands for.
#pragma once

#include <cstdint>
#include <string>

#include "model/model.hpp"
#include "python/classes.hpp"

namespace velmor::python {

struct TreeRecord {
    std::string text;
    std::string html;  // without the outer monospace block
};

struct PyTree {
    PyObject_HEAD
    TreeRecord tree;
};

ClassBody tree_body();

// The walks. `depth` counts the levels that may still be opened; an element that occurs again
// inside itself is shown once, then marked, and not opened again.
TreeRecord element_tree(const model::Schemas& schemas, model::ElementId element, std::uint32_t depth);
TreeRecord type_tree(const model::Schemas& schemas, model::TypeId type, std::uint32_t depth);

// A new Tree; null with the Python error set.
PyObject* new_tree(TreeRecord tree);

// The bodies of `tree(depth=3)` and `_repr_html_` for a handle on an element declaration (a
// global Element, or a Child of some type); null with the Python error set.
PyObject* element_tree_call(const model::Schemas& schemas, model::ElementId element, PyObject* const* args,
                            Py_ssize_t nargs, PyObject* kwnames);
PyObject* element_repr_html(const model::Schemas& schemas, model::ElementId element);

// The docstrings a Child's `tree` and `_repr_html_` carry.
inline constexpr const char* kChildTreeDoc =
    "tree($self, depth=3)\n--\n\n"
    "The shape below this child, `depth` levels deep.";
inline constexpr const char* kChildReprHtmlDoc =
    "_repr_html_($self)\n--\n\n"
    "The element's tree, as a notebook shows it.";

// The `tree` and `_repr_html_` entries of the Element and Type method tables.
PyMethodDef tree_method(Class which);
PyMethodDef tree_repr_html_method(Class which);

}  // namespace velmor::python
