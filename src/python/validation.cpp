#include "python/validation.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "instance/run.hpp"
#include "python/args.hpp"
#include "python/entry.hpp"
#include "python/instance_args.hpp"
#include "python/lock.hpp"
#include "python/report.hpp"
#include "python/schema_set.hpp"
#include "python/signals.hpp"

namespace velmor::python {

const char* const kValidateDoc =
    "validate($self, xml, *, uri=None, max_diagnostics=1000)\n--\n\n"
    "Validates an instance document against this schema.\n"
    "\n"
    "Never raises for an invalid document — an invalid document is an\n"
    "answer, not an error. Inspect `.is_valid` and `.diagnostics`.\n"
    "\n"
    "Diagnostics name `uri`, or the file when the document was given as a\n"
    "path.\n"
    "\n"
    "At most `max_diagnostics` are kept (at least 1; None for the default):\n"
    "when more are found, the last one kept says how many more there were. The\n"
    "first is always kept whole: with 1, the count follows it.";

namespace {

constexpr const char* kValidateNames[] = {"xml", "uri", "max_diagnostics"};
constexpr Signature kValidateSignature{"validate", kValidateNames, 1, 1};

PyObject* validate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Args parsed;
    if (!parsed.match(kValidateSignature, args, nargs, kwnames)) return nullptr;
    RunArgs run;
    if (!read_run_args(parsed, run)) return nullptr;
    Instance& instance = run.instance;
    if (auto* failure = std::get_if<diagnostics::Diagnostic>(&instance.text)) {
        ReportRecord record;
        record.diagnostics.push_back(std::move(*failure));
        return new_validation_report(std::move(record));
    }
    const std::string_view text = std::get<DocumentText>(instance.text).view();
    SignalChecks signals;
    // The copy of the shared set keeps it alive for the run whatever Python does meanwhile.
    const std::shared_ptr<const model::Schemas> schemas = reinterpret_cast<PySchemaSet*>(self)->schemas;
    // A sink that says it drops every event spares the run from building them.
    instance::DiscardSink sink;
    std::vector<diagnostics::Diagnostic> found = run_unlocked(schemas, run, text, sink);
    if (signals.raise_held()) return nullptr;
    return new_run_report(std::move(found));
}

}  // namespace

PyObject* schema_set_validate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] { return validate(self, args, nargs, kwnames); });
}

}  // namespace velmor::python
