#include "python/report.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "python/args.hpp"
#include "python/diagnostic.hpp"
#include "python/entry.hpp"
#include "python/html.hpp"
#include "python/record_sequence.hpp"
#include "python/text.hpp"

namespace velmor::python {
namespace {

using diagnostics::Diagnostic;

const ReportRecord& record_of(PyObject* self) { return reinterpret_cast<PyValidationReport*>(self)->record; }

constexpr const char* kIsValidDoc =
    "Whether the document satisfied the schema.\n"
    "\n"
    "The report is falsy when it did not, so `if not report:` reads.";
constexpr const char* kDiagnosticsDoc = "Everything found, warnings and notes included.";
constexpr const char* kErrorsDoc = "Only the diagnostics that are errors.";
constexpr const char* kReduceDoc =
    "__reduce__($self)\n--\n\n"
    "Pickles as its fields, so a report crosses back from a process pool.";
constexpr const char* kRebuildDoc =
    "_rebuild($cls, valid, diagnostics)\n--\n\n"
    "What `__reduce__` hands `pickle` to call.";

constexpr const char* kRebuildNames[] = {"valid", "diagnostics"};
constexpr Signature kRebuildSignature{"_rebuild", kRebuildNames, 2, 2};

// New Diagnostic objects for the records `keep` admits, in order.
template <class Keep>
PyObject* diagnostic_objects(const std::vector<Diagnostic>& records, Keep keep) {
    std::vector<Diagnostic> kept;
    kept.reserve(records.size());
    for (const Diagnostic& record : records) {
        if (keep(record)) kept.push_back(record);
    }
    return diagnostic_list(std::move(kept));
}

PyObject* report_is_valid(PyObject* self, void*) { return PyBool_FromLong(record_of(self).valid); }

PyObject* report_diagnostics(PyObject* self, void*) {
    return entry([&] {
        return diagnostic_objects(record_of(self).diagnostics, [](const Diagnostic&) { return true; });
    });
}

PyObject* report_errors(PyObject* self, void*) {
    return entry([&] {
        return diagnostic_objects(record_of(self).diagnostics, [](const Diagnostic& d) { return d.is_error(); });
    });
}

int report_bool(PyObject* self) { return record_of(self).valid ? 1 : 0; }

PyObject* report_repr(PyObject* self) {
    return entry([&] {
        const ReportRecord& record = record_of(self);
        const std::string text = std::string("<ValidationReport ") + (record.valid ? "valid" : "invalid") + " (" +
                                 std::to_string(record.diagnostics.size()) + " diagnostic(s))>";
        return new_text(text);
    });
}

PyObject* report_reduce(PyObject* self, PyObject*) {
    return entry([&]() -> PyObject* {
        const ReportRecord& record = record_of(self);
        Ref rebuild = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(self)), "_rebuild"));
        if (!rebuild) return nullptr;
        Ref diagnostics = Ref::steal(diagnostic_list(std::vector<Diagnostic>(record.diagnostics)));
        if (!diagnostics) return nullptr;
        return Py_BuildValue("(O(OO))", rebuild.get(), record.valid ? Py_True : Py_False, diagnostics.get());
    });
}

bool to_bool(PyObject* object, bool& out) {
    if (!PyBool_Check(object)) {
        PyErr_Format(PyExc_TypeError, "must be bool, not %.200s", Py_TYPE(object)->tp_name);
        return false;
    }
    out = object == Py_True;
    return true;
}

bool to_diagnostics(PyObject* object, std::vector<Diagnostic>& out) {
    return to_records(object, Class::Diagnostic, "Diagnostic", out,
                      [](PyObject* item) { return reinterpret_cast<PyDiagnostic*>(item)->record; });
}

PyObject* report_rebuild(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&]() -> PyObject* {
        Args parsed;
        if (!parsed.match(kRebuildSignature, args, nargs, kwnames)) return nullptr;
        ReportRecord record;
        if (!parsed.convert(0, to_bool, record.valid) || !parsed.convert(1, to_diagnostics, record.diagnostics)) {
            return nullptr;
        }
        return new_validation_report(std::move(record));
    });
}

PyGetSetDef kReportGetters[] = {
    {"is_valid", report_is_valid, nullptr, kIsValidDoc, nullptr},
    {"diagnostics", report_diagnostics, nullptr, kDiagnosticsDoc, nullptr},
    {"errors", report_errors, nullptr, kErrorsDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef kReportMethods[] = {
    {"__reduce__", report_reduce, METH_NOARGS, kReduceDoc},
    {"_rebuild", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(report_rebuild)),
     METH_FASTCALL | METH_KEYWORDS | METH_CLASS, kRebuildDoc},
    repr_html_method(Class::ValidationReport),
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot kReportSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<&PyValidationReport::record>)},
    {Py_tp_getset, kReportGetters},
    {Py_tp_methods, kReportMethods},
    {Py_tp_repr, reinterpret_cast<void*>(report_repr)},
    {Py_nb_bool, reinterpret_cast<void*>(report_bool)},
};

}  // namespace

ClassBody validation_report_body() { return {sizeof(PyValidationReport), kReportSlots}; }

PyObject* new_run_report(std::vector<Diagnostic>&& diagnostics) {
    ReportRecord record;
    record.valid =
        std::none_of(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& d) { return d.is_error(); });
    record.diagnostics = std::move(diagnostics);
    return new_validation_report(std::move(record));
}

PyObject* new_validation_report(ReportRecord record) {
    return make_instance<&PyValidationReport::record>(Class::ValidationReport, std::move(record));
}

}  // namespace velmor::python
