// Typed events as Python objects: PsviEvent and AttributeValue, the one conversion from a run's
// event that read_typed and PsviEvents share, and SchemaSet.read_typed itself. An event object is
// fixed when it is made; its typed value is converted once and handed out as the same object on
// every read, while names, handles and attribute lists are made anew on each.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/names.hpp"
#include "instance/events.hpp"
#include "model/model.hpp"
#include "python/classes.hpp"

namespace velmor::python {

// A name as the document's events carry it: no namespace is an absent one. The namespace is a
// view, into the schema set's interner (which the record holding the name keeps alive) or into
// `shared`, the one copy that every name of its binding in the document shares: countless events
// under one long namespace hold it once.
struct NamePair {
    std::optional<std::string_view> namespace_;
    names::SharedText shared;
    std::string local;
};

struct AttributeValueRecord {
    std::shared_ptr<const model::Schemas> schemas;
    std::string lexical;
    NamePair name;
    std::optional<model::AttributeId> declaration;
    Ref value;  // null when the attribute has no typed value
    bool from_schema = false;
};

struct PyAttributeValue {
    PyObject_HEAD
    AttributeValueRecord record;
};

struct PsviEventRecord {
    std::shared_ptr<const model::Schemas> schemas;
    const char* kind = "start";
    std::optional<NamePair> name;
    std::optional<model::ElementId> declaration;
    std::optional<model::TypeId> type;
    bool type_from_instance = false;
    bool nil = false;
    std::vector<AttributeValueRecord> attributes;
    Ref value;  // made once, at conversion
    std::optional<std::string> lexical;
    bool from_schema = false;
    std::uint32_t line = 0;
};

struct PyPsviEvent {
    PyObject_HEAD
    PsviEventRecord record;
};

ClassBody psvi_event_body();
ClassBody attribute_value_body();

// A new PsviEvent for `event`; null with the Python error of a failed value conversion. The lock
// must be held.
PyObject* psvi_to_py(const std::shared_ptr<const model::Schemas>& schemas, instance::PsviEvent event);

extern const char* const kReadTypedDoc;

// The method body, for METH_FASTCALL | METH_KEYWORDS.
PyObject* schema_set_read_typed(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace velmor::python
