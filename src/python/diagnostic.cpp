#include "python/diagnostic.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "python/args.hpp"
#include "python/entry.hpp"
#include "python/html.hpp"
#include "python/record_sequence.hpp"
#include "python/siphash.hpp"
#include "python/text.hpp"

namespace velmor::python {
namespace {

using diagnostics::Diagnostic;
using diagnostics::Span;

PyDiagnostic& diagnostic_of(PyObject* self) { return *reinterpret_cast<PyDiagnostic*>(self); }
PySpan& span_of(PyObject* self) { return *reinterpret_cast<PySpan*>(self); }

// The byte form the hashes read: each text ends with a 0xFF byte (which UTF-8 never holds),
// numbers are little-endian, an optional text is an 8-byte flag and then the text when present.
class HashInput {
public:
    void text(std::string_view value) {
        bytes_ += value;
        bytes_ += '\xff';
    }
    void number(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) bytes_ += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    void optional_text(const std::optional<std::string>& value) {
        number(value ? 1 : 0, 8);
        if (value) text(*value);
    }
    void span(const Span& span) {
        text(span.uri.str());
        number(span.line, 4);
        optional_text(span.label);
    }
    Py_hash_t hash() const {
        const auto value = static_cast<Py_hash_t>(SipHash13::of(bytes_));
        return value == -1 ? -2 : value;
    }

private:
    std::string bytes_;
};

PyObject* text_or_none(const std::optional<std::string>& value) {
    if (!value) Py_RETURN_NONE;
    return new_text(*value);
}

// Equality by fields for two objects of one class; NotImplemented otherwise and for the order
// comparisons; != negates Python's own ==.
template <class Record, auto Field>
PyObject* compare(PyObject* self, PyObject* other, int op) {
    if (Py_TYPE(other) != Py_TYPE(self) || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
    if (op == Py_NE) {
        const int equal = PyObject_RichCompareBool(self, other, Py_EQ);
        if (equal < 0) return nullptr;
        return PyBool_FromLong(!equal);
    }
    const bool equal = reinterpret_cast<Record*>(self)->*Field == reinterpret_cast<Record*>(other)->*Field;
    return PyBool_FromLong(equal);
}

bool to_optional_text(PyObject* object, std::optional<std::string>& out) {
    if (object == Py_None) {
        out.reset();
        return true;
    }
    std::string text;
    if (!to_text(object, text)) return false;
    out = std::move(text);
    return true;
}

bool to_spans(PyObject* object, std::vector<Span>& out) {
    return to_records(object, Class::Span, "Span", out, [](PyObject* item) { return span_of(item).span; });
}

// Diagnostic members.

constexpr const char* kCodeDoc = "The stable code, e.g. `\"XSD1201\"`.";
constexpr const char* kSeverityDoc = "`\"error\"`, `\"warning\"` or `\"note\"`.";
constexpr const char* kMessageDoc = "What is wrong, in a sentence.";
constexpr const char* kSpansDoc =
    "Where it is, sometimes in more than one place.\n"
    "\n"
    "An ambiguous content model names both particles that could match, and\n"
    "the labels say which is which.";
constexpr const char* kHelpDoc = "What to do about it, when there is something useful to say.";
constexpr const char* kIsErrorDoc =
    "Whether this stops the schema loading, as opposed to a warning or a note.";
constexpr const char* kDiagnosticReduceDoc =
    "__reduce__($self)\n--\n\n"
    "Pickles as its fields, so a `SchemaError` raised in a process pool's\n"
    "worker arrives whole instead of as a failure to pickle it.";
constexpr const char* kDiagnosticRebuildDoc =
    "_rebuild($cls, code, severity, message, spans, help)\n--\n\n"
    "What `__reduce__` hands `pickle` to call.";

PyObject* diagnostic_code(PyObject* self, void*) {
    return entry([&] { return new_text(diagnostics::code_text(diagnostic_of(self).record.code)); });
}

PyObject* diagnostic_severity(PyObject* self, void*) {
    return entry([&] { return new_text(diagnostics::severity_text(diagnostic_of(self).record.severity)); });
}

PyObject* diagnostic_message(PyObject* self, void*) {
    return entry([&] { return new_text(diagnostic_of(self).record.message); });
}

PyObject* span_objects(const std::vector<Span>& spans) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(spans.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        PyObject* span = new_span(spans[i]);
        if (span == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), span);
    }
    return list.release();
}

PyObject* diagnostic_spans(PyObject* self, void*) {
    return entry([&] { return span_objects(diagnostic_of(self).record.spans); });
}

PyObject* diagnostic_help(PyObject* self, void*) {
    return entry([&] { return text_or_none(diagnostic_of(self).record.help); });
}

PyObject* diagnostic_is_error(PyObject* self, void*) {
    return PyBool_FromLong(diagnostic_of(self).record.is_error());
}

PyObject* diagnostic_reduce(PyObject* self, PyObject*) {
    return entry([&]() -> PyObject* {
        const Diagnostic& record = diagnostic_of(self).record;
        Ref rebuild = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(self)), "_rebuild"));
        if (!rebuild) return nullptr;
        Ref code = Ref::steal(new_text(diagnostics::code_text(record.code)));
        Ref severity = Ref::steal(new_text(diagnostics::severity_text(record.severity)));
        Ref message = Ref::steal(new_text(record.message));
        Ref spans = Ref::steal(span_objects(record.spans));
        Ref help = Ref::steal(text_or_none(record.help));
        if (!code || !severity || !message || !spans || !help) return nullptr;
        Ref fields = Ref::steal(PyTuple_Pack(5, code.get(), severity.get(), message.get(), spans.get(), help.get()));
        if (!fields) return nullptr;
        return PyTuple_Pack(2, rebuild.get(), fields.get());
    });
}

constexpr const char* kDiagnosticRebuildNames[] = {"code", "severity", "message", "spans", "help"};
constexpr Signature kDiagnosticRebuild{"_rebuild", kDiagnosticRebuildNames, 5, 5};

PyObject* diagnostic_rebuild(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&]() -> PyObject* {
        Args parsed;
        if (!parsed.match(kDiagnosticRebuild, args, nargs, kwnames)) return nullptr;
        std::string code;
        std::string severity;
        Diagnostic record;
        if (!parsed.convert(0, to_text, code) || !parsed.convert(1, to_text, severity) ||
            !parsed.convert(2, to_text, record.message) || !parsed.convert(3, to_spans, record.spans) ||
            !parsed.convert(4, to_optional_text, record.help)) {
            return nullptr;
        }
        const auto known_code = diagnostics::code_from_text(code);
        if (!known_code) {
            PyErr_SetString(PyExc_ValueError, ("no diagnostic has the code " + escaped_literal(code)).c_str());
            return nullptr;
        }
        const auto known_severity = diagnostics::severity_from_text(severity);
        if (!known_severity) {
            PyErr_SetString(PyExc_ValueError, ("no severity " + escaped_literal(severity)).c_str());
            return nullptr;
        }
        record.code = *known_code;
        record.severity = *known_severity;
        return new_diagnostic(std::move(record));
    });
}

PyObject* diagnostic_str(PyObject* self) {
    return entry([&] { return new_text(diagnostic_of(self).record.render()); });
}

PyObject* diagnostic_repr(PyObject* self) {
    return entry([&] {
        const Diagnostic& record = diagnostic_of(self).record;
        std::string text = "<Diagnostic ";
        text += diagnostics::code_text(record.code);
        text += ' ';
        text += record.message;
        text += '>';
        return new_text(text);
    });
}

Py_hash_t diagnostic_hash(PyObject* self) {
    return entry([&] {
        // The severity takes no part: two diagnostics that differ only in it hash alike.
        const Diagnostic& record = diagnostic_of(self).record;
        HashInput input;
        input.text(diagnostics::code_text(record.code));
        input.text(record.message);
        input.optional_text(record.help);
        for (const Span& span : record.spans) input.span(span);
        return input.hash();
    });
}

PyObject* diagnostic_compare(PyObject* self, PyObject* other, int op) {
    return entry([&] { return compare<PyDiagnostic, &PyDiagnostic::record>(self, other, op); });
}

PyGetSetDef kDiagnosticGetters[] = {
    {"code", diagnostic_code, nullptr, kCodeDoc, nullptr},
    {"severity", diagnostic_severity, nullptr, kSeverityDoc, nullptr},
    {"message", diagnostic_message, nullptr, kMessageDoc, nullptr},
    {"spans", diagnostic_spans, nullptr, kSpansDoc, nullptr},
    {"help", diagnostic_help, nullptr, kHelpDoc, nullptr},
    {"is_error", diagnostic_is_error, nullptr, kIsErrorDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef kDiagnosticMethods[] = {
    {"__reduce__", diagnostic_reduce, METH_NOARGS, kDiagnosticReduceDoc},
    {"_rebuild", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(diagnostic_rebuild)),
     METH_FASTCALL | METH_KEYWORDS | METH_CLASS, kDiagnosticRebuildDoc},
    repr_html_method(Class::Diagnostic),
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot kDiagnosticSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&PyDiagnostic::record>)},
    {Py_tp_getset, kDiagnosticGetters},
    {Py_tp_methods, kDiagnosticMethods},
    {Py_tp_str, reinterpret_cast<void*>(diagnostic_str)},
    {Py_tp_repr, reinterpret_cast<void*>(diagnostic_repr)},
    {Py_tp_hash, reinterpret_cast<void*>(diagnostic_hash)},
    {Py_tp_richcompare, reinterpret_cast<void*>(diagnostic_compare)},
};

// Span members.

constexpr const char* kUriDoc = "The document this points into.";
constexpr const char* kLineDoc = "The line, counting from one. Zero when the position is not known.";
constexpr const char* kLabelDoc =
    "What this place *is*, when a diagnostic names more than one — \"one\n"
    "candidate\" and \"the other\", say.";
constexpr const char* kSpanReduceDoc = "__reduce__($self)\n--\n\nPickles as its fields.";
constexpr const char* kSpanRebuildDoc =
    "_rebuild($cls, uri, line, label)\n--\n\n"
    "What `__reduce__` hands `pickle` to call.";

PyObject* span_uri(PyObject* self, void*) {
    return entry([&] { return new_text(span_of(self).span.uri.str()); });
}

PyObject* span_line(PyObject* self, void*) { return PyLong_FromUnsignedLong(span_of(self).span.line); }

PyObject* span_label(PyObject* self, void*) {
    return entry([&] { return text_or_none(span_of(self).span.label); });
}

PyObject* span_reduce(PyObject* self, PyObject*) {
    return entry([&]() -> PyObject* {
        const Span& span = span_of(self).span;
        Ref rebuild = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(self)), "_rebuild"));
        if (!rebuild) return nullptr;
        Ref uri = Ref::steal(new_text(span.uri.str()));
        Ref line = Ref::steal(PyLong_FromUnsignedLong(span.line));
        Ref label = Ref::steal(text_or_none(span.label));
        if (!uri || !line || !label) return nullptr;
        Ref fields = Ref::steal(PyTuple_Pack(3, uri.get(), line.get(), label.get()));
        if (!fields) return nullptr;
        return PyTuple_Pack(2, rebuild.get(), fields.get());
    });
}

constexpr const char* kSpanRebuildNames[] = {"uri", "line", "label"};
constexpr Signature kSpanRebuild{"_rebuild", kSpanRebuildNames, 3, 3};

PyObject* span_rebuild(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&]() -> PyObject* {
        Args parsed;
        if (!parsed.match(kSpanRebuild, args, nargs, kwnames)) return nullptr;
        Span span;
        std::string uri;
        if (!parsed.convert(0, to_text, uri) || !parsed.convert(1, to_u32, span.line) ||
            !parsed.convert(2, to_optional_text, span.label)) {
            return nullptr;
        }
        span.uri = uri;
        return new_span(std::move(span));
    });
}

PyObject* span_str(PyObject* self) {
    return entry([&] { return new_text(span_of(self).span.render()); });
}

PyObject* span_repr(PyObject* self) {
    return entry([&] { return new_text("<Span " + span_of(self).span.render() + ">"); });
}

Py_hash_t span_hash(PyObject* self) {
    return entry([&] {
        HashInput input;
        input.span(span_of(self).span);
        return input.hash();
    });
}

PyObject* span_compare(PyObject* self, PyObject* other, int op) {
    return entry([&] { return compare<PySpan, &PySpan::span>(self, other, op); });
}

PyGetSetDef kSpanGetters[] = {
    {"uri", span_uri, nullptr, kUriDoc, nullptr},
    {"line", span_line, nullptr, kLineDoc, nullptr},
    {"label", span_label, nullptr, kLabelDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef kSpanMethods[] = {
    {"__reduce__", span_reduce, METH_NOARGS, kSpanReduceDoc},
    {"_rebuild", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(span_rebuild)),
     METH_FASTCALL | METH_KEYWORDS | METH_CLASS, kSpanRebuildDoc},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot kSpanSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&PySpan::span>)},
    {Py_tp_getset, kSpanGetters},
    {Py_tp_methods, kSpanMethods},
    {Py_tp_str, reinterpret_cast<void*>(span_str)},
    {Py_tp_repr, reinterpret_cast<void*>(span_repr)},
    {Py_tp_hash, reinterpret_cast<void*>(span_hash)},
    {Py_tp_richcompare, reinterpret_cast<void*>(span_compare)},
};

}  // namespace

ClassBody diagnostic_body() { return {sizeof(PyDiagnostic), kDiagnosticSlots}; }
ClassBody span_body() { return {sizeof(PySpan), kSpanSlots}; }

PyObject* new_diagnostic(Diagnostic record) {
    return make_instance<&PyDiagnostic::record>(Class::Diagnostic, std::move(record));
}

PyObject* new_span(Span span) { return make_instance<&PySpan::span>(Class::Span, std::move(span)); }

PyObject* diagnostic_list(std::vector<Diagnostic>&& records) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(records.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < records.size(); ++i) {
        PyObject* diagnostic = new_diagnostic(std::move(records[i]));
        if (diagnostic == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), diagnostic);
    }
    return list.release();
}

}  // namespace velmor::python
