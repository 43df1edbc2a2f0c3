// The Facets class: a detached copy of one simple type's facet set. It holds no reference to the
// schema set, so it outlives it, and the bounds stay the lexical forms the schema wrote.
#pragma once

#include "model/datatypes.hpp"
#include "python/classes.hpp"

namespace velmor::python {

struct PyFacets {
    PyObject_HEAD
    datatypes::FacetSet facets;
};

ClassBody facets_body();
// A new Facets holding a copy of `facets`; null with the Python error set.
PyObject* new_facets(const datatypes::FacetSet& facets);

}  // namespace velmor::python
