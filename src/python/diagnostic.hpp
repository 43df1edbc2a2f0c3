// Diagnostic and Span: the Python face of the core's diagnostic records. Immutable values that
// compare and hash by their fields, print the way a compiler prints, and pickle as their fields
// through the class method `_rebuild`.
#pragma once

#include <vector>

#include "base/diagnostics.hpp"
#include "python/classes.hpp"

namespace velmor::python {

struct PyDiagnostic {
    PyObject_HEAD
    diagnostics::Diagnostic record;
};

struct PySpan {
    PyObject_HEAD
    diagnostics::Span span;
};

ClassBody diagnostic_body();
ClassBody span_body();

// New objects; null with the Python error set.
PyObject* new_diagnostic(diagnostics::Diagnostic record);
PyObject* new_span(diagnostics::Span span);
// A new list with one Diagnostic per record, in order; the records are moved into the objects.
PyObject* diagnostic_list(std::vector<diagnostics::Diagnostic>&& records);

}  // namespace velmor::python
