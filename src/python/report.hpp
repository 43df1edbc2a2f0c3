// ValidationReport: the outcome of one document, its validity and every diagnostic of the run.
// Immutable; it owns the plain diagnostic records and makes Diagnostic objects only when asked.
#pragma once

#include <vector>

#include "base/diagnostics.hpp"
#include "python/classes.hpp"

namespace velmor::python {

struct ReportRecord {
    std::vector<diagnostics::Diagnostic> diagnostics;
    bool valid = false;
};

struct PyValidationReport {
    PyObject_HEAD
    ReportRecord record;
};

ClassBody validation_report_body();

// A run's report: valid exactly when no diagnostic is an error. The records are moved in.
PyObject* new_run_report(std::vector<diagnostics::Diagnostic>&& diagnostics);
// A report with the validity given; null with the Python error set.
PyObject* new_validation_report(ReportRecord record);

}  // namespace velmor::python
