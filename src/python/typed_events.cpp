/*
 * Turns the typed events of a validation run into Python PsviEvent and AttributeValue objects, and
 * implements SchemaSet.read_typed, which gathers them into one list. psvi_to_py copies each run
 * event into a record that holds the shared schema set and converts its typed values at once; the
 * getters build names, component handles and attribute lists from that record on each read.
 * read_typed parses its arguments and runs validation without the lock, while ObjectSink converts
 * events under the lock in batches of kReadBatch. It returns the list paired with a report, or
 * null with the Python error set.
 */
#include "python/typed_events.hpp"

#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "instance/run.hpp"
#include "python/args.hpp"
#include "python/components.hpp"
#include "python/entry.hpp"
#include "python/instance_args.hpp"
#include "python/lock.hpp"
#include "python/report.hpp"
#include "python/schema_set.hpp"
#include "python/signals.hpp"
#include "python/text.hpp"
#include "python/typed_values.hpp"

namespace velmor::python {

// The "$self" line ended by "--" is the text signature that Python's introspection reads; the rest
// is the docstring proper.
const char* const kReadTypedDoc =
    "read_typed($self, xml, *, uri=None, max_diagnostics=1000)\n--\n\n"
    "Reads a document into typed PSVI events, all at once.\n"
    "\n"
    "Returns `(events, report)`: every event, as a list, and the outcome.\n"
    "Memory grows with the document; `iter_typed` reads one of any size.\n"
    "\n"
    "At most `max_diagnostics` are kept (at least 1; None for the default):\n"
    "when more are found, the last one kept says how many more there were. The\n"
    "first is always kept whole: with 1, the count follows it.";

namespace {

// Property docstrings, bound by position in kEventGetters and kAttrGetters below.
constexpr const char* kKindDoc = "`\"start\"`, `\"text\"` or `\"end\"`.";
constexpr const char* kEventNameDoc =
    "The element's name as a `(namespace, local)` pair; `None` on a\n"
    "`\"text\"` event, which belongs to the element around it.";
constexpr const char* kEventLocalNameDoc =
    "The local part of the name, without its namespace; `None` on a\n"
    "`\"text\"` event.";
constexpr const char* kEventDeclarationDoc =
    "The declaration this element matched.\n"
    "\n"
    "Absent under a `skip` wildcard, or a `lax` one with nothing to match.";
constexpr const char* kTypeDoc = "The type in force, after any `xsi:type` override.";
constexpr const char* kTypeFromInstanceDoc = "Whether `xsi:type` chose the type, rather than the declaration.";
constexpr const char* kNilDoc = "Whether the element said `xsi:nil=\"true\"`.";
constexpr const char* kAttributesDoc = "The attributes, typed, including any the schema supplied.";
constexpr const char* kEventValueDoc = "The typed value, on a `\"text\"` event.";
constexpr const char* kEventFromSchemaDoc =
    "Whether the schema supplied this text, because the element was empty\n"
    "and its declaration had a `default` or `fixed` value.";
constexpr const char* kEventLexicalDoc = "The character content exactly as the document wrote it.";
constexpr const char* kLineDoc = "The line the element started on, counting from one.";

constexpr const char* kAttrNameDoc = "The name as a `(namespace, local)` pair.";
constexpr const char* kAttrLocalNameDoc = "The local part of the name, without its namespace.";
constexpr const char* kAttrDeclarationDoc = "The declaration this matched, absent under a `skip` wildcard.";
constexpr const char* kAttrValueDoc = "The typed value, or `None` when it did not validate.";
constexpr const char* kAttrLexicalDoc = "The attribute exactly as the document wrote it.";
constexpr const char* kAttrFromSchemaDoc =
    "True when the document did not spell this out and the schema supplied\n"
    "it from a `default` or `fixed` value.";

// Parameter names in the order the docstring's signature gives them: xml, then the keyword-only
// uri and max_diagnostics.
constexpr const char* kReadTypedNames[] = {"xml", "uri", "max_diagnostics"};
constexpr Signature kReadTypedSignature{"read_typed", kReadTypedNames, 1, 1};

// These casts hold only because the getters using them are installed on the matching class alone,
// through kEventSlots and kAttrSlots.
const PsviEventRecord& event_of(PyObject* self) { return reinterpret_cast<PyPsviEvent*>(self)->record; }
const AttributeValueRecord& attr_of(PyObject* self) { return reinterpret_cast<PyAttributeValue*>(self)->record; }

// Consumes the name. An interned name takes its namespace as a view into the set's interner and
// copies its local part. A foreign name moves its shared namespace text into the pair.
NamePair name_pair_of(const model::Schemas& schemas, names::PsviName&& name) {
    if (auto* interned = std::get_if<names::PsviName::Interned>(&name.value)) {
        NamePair pair;
        if (interned->name.namespace_) pair.namespace_ = schemas.interner.text(interned->name.namespace_->id);
        pair.local = std::string(schemas.interner.text(interned->name.local));
        return pair;
    }
    // Any name that is not Interned is taken as Foreign; std::get throws if it is neither.
    auto& foreign = std::get<names::PsviName::Foreign>(name.value);
    NamePair pair;
    pair.shared = std::move(foreign.namespace_);
    // The view is taken after the move, so it points into the text the pair now holds and not into
    // the moved-from source.
    if (pair.shared) pair.namespace_ = std::string_view(*pair.shared);
    pair.local = std::move(foreign.local);
    return pair;
}

// Builds a new (namespace, local) tuple with None for an absent namespace. On each failure path
// the Refs drop what was already made, and PyTuple_Pack takes its own references.
PyObject* name_tuple(const NamePair& name) {
    Ref local = Ref::steal(new_text(name.local));
    if (!local) return nullptr;
    Ref ns = name.namespace_ ? Ref::steal(new_text(*name.namespace_)) : Ref::borrow(Py_None);
    if (!ns) return nullptr;
    return PyTuple_Pack(2, ns.get(), local.get());
}

// Hands out a new reference to the object converted once in psvi_to_py, so repeated reads give the
// identical object; None when there is no typed value.
PyObject* stored(const Ref& value) { return Py_NewRef(value ? value.get() : Py_None); }

// A handle on the set, or None when the id is absent or outside the set's arena.
template <class Id>
PyObject* handle_or_none(const std::shared_ptr<const model::Schemas>& schemas, GlobalKind kind,
                         const std::optional<Id>& id, std::size_t arena_size) {
    // An unresolved id, or one at or past the arena's end, gives None, so a handle is only made
    // for an index inside the arena.
    if (!id || id->is_unresolved() || id->value >= arena_size) Py_RETURN_NONE;
    return new_component(schemas, kind, id->value);
}

// PsviEvent properties.

PyObject* event_kind(PyObject* self, void*) { return PyUnicode_FromString(event_of(self).kind); }
// psvi_to_py sets no name on text events, so they give None here; each read builds a fresh tuple.
PyObject* event_name(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const auto& name = event_of(self).name;
        if (!name) Py_RETURN_NONE;
        return name_tuple(*name);
    });
}
PyObject* event_local_name(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const auto& name = event_of(self).name;
        if (!name) Py_RETURN_NONE;
        return new_text(name->local);
    });
}
PyObject* event_declaration(PyObject* self, void*) {
    return entry([&] {
        const PsviEventRecord& r = event_of(self);
        // Declarations of start and end events index the set's element arena.
        return handle_or_none(r.schemas, GlobalKind::Element, r.declaration, r.schemas->elements.size());
    });
}
PyObject* event_type(PyObject* self, void*) {
    return entry([&] {
        const PsviEventRecord& r = event_of(self);
        return handle_or_none(r.schemas, GlobalKind::Type, r.type, r.schemas->types.size());
    });
}
// type_from_instance, nil and from_schema are copied as they were when the event was made; events
// of the other kinds keep the record's false defaults.
PyObject* event_type_from_instance(PyObject* self, void*) { return PyBool_FromLong(event_of(self).type_from_instance); }
PyObject* event_nil(PyObject* self, void*) { return PyBool_FromLong(event_of(self).nil); }
PyObject* event_attributes(PyObject* self, void*);
PyObject* event_value(PyObject* self, void*) { return stored(event_of(self).value); }
PyObject* event_from_schema(PyObject* self, void*) { return PyBool_FromLong(event_of(self).from_schema); }
PyObject* event_lexical(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const auto& lexical = event_of(self).lexical;
        if (!lexical) Py_RETURN_NONE;
        return new_text(*lexical);
    });
}
// The line is a 32-bit count, so it always fits an unsigned long.
PyObject* event_line(PyObject* self, void*) { return PyLong_FromUnsignedLong(event_of(self).line); }

PyObject* event_repr(PyObject* self) {
    return entry([&] {
        const PsviEventRecord& r = event_of(self);
        std::string text = "<PsviEvent ";
        text += r.kind;
        text += ' ';
        if (r.name) text += r.name->local;
        text += " line ";
        text += std::to_string(r.line);
        text += '>';
        return new_text(text);
    });
}

// The record is taken by value, so the stored copy stays in the event and each call makes a new
// AttributeValue.
PyObject* new_attribute_value(AttributeValueRecord record) {
    return make_instance<&PyAttributeValue::record>(Class::AttributeValue, std::move(record));
}

// The list is made at full size and filled with PyList_SET_ITEM, which steals each item. If a
// later item fails, the Ref drops the partly filled list. Text and end events give an empty list,
// since only start events get attributes.
PyObject* event_attributes(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const PsviEventRecord& r = event_of(self);
        Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(r.attributes.size())));
        if (!list) return nullptr;
        for (std::size_t i = 0; i < r.attributes.size(); ++i) {
            PyObject* item = new_attribute_value(r.attributes[i]);
            if (item == nullptr) return nullptr;
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
        }
        return list.release();
    });
}

// AttributeValue properties.

PyObject* attr_name(PyObject* self, void*) { return entry([&] { return name_tuple(attr_of(self).name); }); }
// Only the local part, with no namespace.
PyObject* attr_local_name(PyObject* self, void*) { return entry([&] { return new_text(attr_of(self).name.local); }); }
// Attribute declarations index the attribute arena, checked the same way as elements and types.
PyObject* attr_declaration(PyObject* self, void*) {
    return entry([&] {
        const AttributeValueRecord& r = attr_of(self);
        return handle_or_none(r.schemas, GlobalKind::Attribute, r.declaration, r.schemas->attributes.size());
    });
}
// None when conversion found no typed value.
PyObject* attr_value(PyObject* self, void*) { return stored(attr_of(self).value); }
PyObject* attr_lexical(PyObject* self, void*) { return entry([&] { return new_text(attr_of(self).lexical); }); }
PyObject* attr_from_schema(PyObject* self, void*) { return PyBool_FromLong(attr_of(self).from_schema); }

// The local name, "=", the lexical text as repr_literal writes it, then " (from schema)" when the
// schema supplied the attribute.
PyObject* attr_repr(PyObject* self) {
    return entry([&] {
        const AttributeValueRecord& r = attr_of(self);
        std::string text = "<AttributeValue " + r.name.local + "=" + repr_literal(r.lexical);
        if (r.from_schema) text += " (from schema)";
        text += '>';
        return new_text(text);
    });
}

// Read-only properties, with no setters; the all-null entry ends the table.
PyGetSetDef kEventGetters[] = {
    {"kind", event_kind, nullptr, kKindDoc, nullptr},
    {"name", event_name, nullptr, kEventNameDoc, nullptr},
    {"local_name", event_local_name, nullptr, kEventLocalNameDoc, nullptr},
    {"declaration", event_declaration, nullptr, kEventDeclarationDoc, nullptr},
    {"type", event_type, nullptr, kTypeDoc, nullptr},
    {"type_from_instance", event_type_from_instance, nullptr, kTypeFromInstanceDoc, nullptr},
    {"nil", event_nil, nullptr, kNilDoc, nullptr},
    {"attributes", event_attributes, nullptr, kAttributesDoc, nullptr},
    {"value", event_value, nullptr, kEventValueDoc, nullptr},
    {"from_schema", event_from_schema, nullptr, kEventFromSchemaDoc, nullptr},
    {"lexical", event_lexical, nullptr, kEventLexicalDoc, nullptr},
    {"line", event_line, nullptr, kLineDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef kAttrGetters[] = {
    {"name", attr_name, nullptr, kAttrNameDoc, nullptr},
    {"local_name", attr_local_name, nullptr, kAttrLocalNameDoc, nullptr},
    {"declaration", attr_declaration, nullptr, kAttrDeclarationDoc, nullptr},
    {"value", attr_value, nullptr, kAttrValueDoc, nullptr},
    {"lexical", attr_lexical, nullptr, kAttrLexicalDoc, nullptr},
    {"from_schema", attr_from_schema, nullptr, kAttrFromSchemaDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Each class gets dealloc instantiated on its own record member, its getter table and its repr.
const PyType_Slot kEventSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<&PyPsviEvent::record>)},
    {Py_tp_getset, kEventGetters},
    {Py_tp_repr, reinterpret_cast<void*>(event_repr)},
};

const PyType_Slot kAttrSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<&PyAttributeValue::record>)},
    {Py_tp_getset, kAttrGetters},
    {Py_tp_repr, reinterpret_cast<void*>(attr_repr)},
};

// Converts a typed value into `out`; false with the Python error set.
bool convert_value(std::optional<values::Value>& value, Ref& out) {
    // An absent value leaves out null, which the getters report as None. Only a present value that
    // fails to convert is an error.
    if (!value) return true;
    out = Ref::steal(value_to_py(*value));
    return static_cast<bool>(out);
}

// Events converted per taking of the lock.
constexpr std::size_t kReadBatch = 256;

// The read_typed sink. The run goes on without the lock, and each batch of events takes it for
// as long as their conversion, so other threads run meanwhile; the first conversion that raises
// stops the run. Whatever Python object it holds is a DeferredRef: the interpreter may end this
// thread as it asks for the lock, and nothing on the way out may release one.
struct ObjectSink {
    // Refers to read_typed's local copy of the set, which outlives the sink.
    const std::shared_ptr<const model::Schemas>& schemas;
    DeferredRef list;
    std::vector<instance::PsviEvent> batch;
    DeferredRef error_type, error_value, error_traceback;

    // True means stop the run. For example, events 1 to 255 are only buffered and give false
    // without the lock. Event 256 takes the lock, converts the batch and gives true only if a
    // conversion raised.
    bool operator()(instance::PsviEvent event) {
        batch.push_back(std::move(event));
        if (batch.size() < kReadBatch) return false;
        // The lock is held for the whole of convert and released when this scope ends.
        const Locked locked;
        return !convert();
    }

    // With the lock held: appends the batch to the list. False, with the exception kept, when a
    // conversion raised.
    bool convert() {
        // Events are moved out of the batch, so the batch must be cleared afterwards, on success
        // and on failure alike.
        for (instance::PsviEvent& event : batch) {
            Ref object = Ref::steal(psvi_to_py(schemas, std::move(event)));
            if (!object || PyList_Append(list.get(), object.get()) < 0) {
                PyObject* type = nullptr;
                PyObject* value = nullptr;
                PyObject* traceback = nullptr;
                // Fetching clears the error indicator, so the run can go on unlocked with no
                // pending exception. raise() puts the error back later.
                PyErr_Fetch(&type, &value, &traceback);
                error_type = DeferredRef(Ref::steal(type));
                error_value = DeferredRef(Ref::steal(value));
                error_traceback = DeferredRef(Ref::steal(traceback));
                batch.clear();
                return false;
            }
        }
        batch.clear();
        return true;
    }
    // Keyed on the type alone: a fetched error always has a type, while its value and traceback
    // may be null.
    bool failed() const { return static_cast<bool>(error_type); }
    // With the lock held: raises the kept exception again.
    void raise() {
        // take() moves ownership out of each DeferredRef, and release() hands the references to
        // PyErr_Restore, which steals them.
        PyErr_Restore(error_type.take().release(), error_value.take().release(), error_traceback.take().release());
    }
};

// Argument parsing, then either the one-diagnostic early return, or the unlocked run followed by
// the locked tail of the final batch.
PyObject* read_typed(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Args parsed;
    if (!parsed.match(kReadTypedSignature, args, nargs, kwnames)) return nullptr;
    RunArgs run;
    if (!read_run_args(parsed, run)) return nullptr;
    Instance& instance = run.instance;
    // When the document text could not be obtained, the call still succeeds: an empty list paired
    // with a report of that single diagnostic.
    if (auto* failure = std::get_if<diagnostics::Diagnostic>(&instance.text)) {
        Ref list = Ref::steal(PyList_New(0));
        if (!list) return nullptr;
        ReportRecord record;
        record.diagnostics.push_back(std::move(*failure));
        Ref report = Ref::steal(new_validation_report(std::move(record)));
        if (!report) return nullptr;
        return PyTuple_Pack(2, list.get(), report.get());
    }
    // The view points into the text that run owns, and run lives until this function returns.
    const std::string_view text = std::get<DocumentText>(instance.text).view();
    // A copy of the shared set: Python code run by a conversion cannot release it mid-run.
    const std::shared_ptr<const model::Schemas> schemas = reinterpret_cast<PySchemaSet*>(self)->schemas;
    Ref made = Ref::steal(PyList_New(0));
    if (!made) return nullptr;
    // The new empty list moves into the sink, which holds it as a DeferredRef while the run may
    // end this thread.
    ObjectSink sink{schemas, DeferredRef(std::move(made)), {}, {}, {}, {}};
    sink.batch.reserve(kReadBatch);
    // Made before the run so that it spans it; afterwards raise_held tells whether a held signal
    // was raised.
    SignalChecks signals;
    std::vector<diagnostics::Diagnostic> found = run_unlocked(schemas, run, text, sink);
    // The order matters, with short-circuiting: a failed conversion or a raised signal stops
    // before the final batch is converted. Otherwise the leftover events are converted here. For
    // example, with 600 events the run converts two batches of 256, and this call converts the
    // last 88.
    const bool complete = !sink.failed() && !signals.raise_held() && sink.convert();
    // The list is taken out of its DeferredRef only now, with the lock held, so that dropping it
    // on failure is allowed.
    Ref list = sink.list.take();
    if (!complete) {
        list = Ref();
        // On the signal path the error is already set; only a failed conversion needs its kept
        // exception restored.
        if (sink.failed()) sink.raise();
        return nullptr;
    }
    // The report is built from the diagnostics the run returned.
    Ref report = Ref::steal(new_run_report(std::move(found)));
    if (!report) return nullptr;
    return PyTuple_Pack(2, list.get(), report.get());
}

}  // namespace

ClassBody psvi_event_body() { return {sizeof(PyPsviEvent), kEventSlots}; }
ClassBody attribute_value_body() { return {sizeof(PyAttributeValue), kAttrSlots}; }

// Reads the event's variant. Start gives attributes, name, declaration, type and flags; text gives
// value, type, lexical text and from_schema; end gives name and declaration. Each kind sets its
// line. The lock must be held because values are converted here.
PyObject* psvi_to_py(const std::shared_ptr<const model::Schemas>& schemas, instance::PsviEvent event) {
    PsviEventRecord record;
    record.schemas = schemas;
    const model::Schemas& set = *schemas;
    if (auto* start = std::get_if<instance::PsviEvent::Start>(&event.value)) {
        record.attributes.reserve(start->attributes.size());
        for (instance::AttributePsvi& attribute : start->attributes) {
            AttributeValueRecord& out = record.attributes.emplace_back();
            // Each attribute's value is converted before its other fields are moved. On a failure
            // the partly built record is simply dropped.
            if (!convert_value(attribute.value, out.value)) return nullptr;
            out.schemas = schemas;
            out.name = name_pair_of(set, std::move(attribute.name));
            out.declaration = attribute.declaration;
            out.lexical = std::move(attribute.lexical);
            out.from_schema = attribute.from_schema;
        }
        record.kind = "start";
        record.name = name_pair_of(set, std::move(start->name));
        record.declaration = start->declaration;
        record.type = start->type;
        record.type_from_instance = start->type_from_instance;
        record.nil = start->nil;
        record.line = start->line;
    } else if (auto* text = std::get_if<instance::PsviEvent::Text>(&event.value)) {
        // A text event carries no name or declaration, so those getters give None for it.
        if (!convert_value(text->value, record.value)) return nullptr;
        record.kind = "text";
        record.type = text->type;
        record.lexical = std::move(text->lexical);
        record.from_schema = text->from_schema;
        record.line = text->line;
    } else {
        auto& end = std::get<instance::PsviEvent::End>(event.value);
        record.kind = "end";
        record.name = name_pair_of(set, std::move(end.name));
        record.declaration = end.declaration;
        record.line = end.line;
    }
    // The record moves into the new object; its Refs and the shared set then live as long as that
    // object does.
    return make_instance<&PyPsviEvent::record>(Class::PsviEvent, std::move(record));
}

// The public entry point; read_typed runs inside entry.
PyObject* schema_set_read_typed(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] { return read_typed(self, args, nargs, kwnames); });
}

}  // namespace velmor::python
