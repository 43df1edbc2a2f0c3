/*
 * Builds the module's Python classes from one fixed table and hands them out on demand. Each row
 * of kClasses gives a class's full dotted name, its docstring and a function that returns the
 * family's record size and slots. A row is found by the Class enumerator's value, so the table
 * must stay in the enum's order. class_type makes a type the first time it is asked for, by
 * passing its row to make_type, and keeps it in g_types for every later call; class_name only
 * reads the table and never creates anything.
 */
#include "python/classes.hpp"

#include <array>
#include <cstring>
#include <vector>

#include "python/children.hpp"
#include "python/components.hpp"
#include "python/diagnostic.hpp"
#include "python/facets.hpp"
#include "python/report.hpp"
#include "python/psvi_events.hpp"
#include "python/schema_set.hpp"
#include "python/tree.hpp"
#include "python/typed_events.hpp"
#include "python/views.hpp"

namespace velmor::python {
namespace {

// One row of the class table; make_type turns it into a type spec.
struct ClassDef {
    // Full names, kept here for the life of the process: CPython may keep the pointer.
    const char* full_name;
    // Becomes the class's Py_tp_doc slot; the families' own slots never carry one.
    const char* doc;
    // The family's record size and slots.
    ClassBody (*body)();
};

// Docstrings exactly as the classes show them.
constexpr std::array<ClassDef, kClassCount> kClasses = {{
    {"velmor.SchemaSet",
     "A compiled set of schema components.",
     &schema_set_body},
    {"velmor.NamedComponents",
     "A schema's global components of one kind, in name order and by name.\n"
     "\n"
     "Elements, types and attributes are separate symbol spaces, and an element\n"
     "and a type sharing a name is one of the most common patterns in XSD, so\n"
     "each kind has a view of its own rather than one mapping over all three. A\n"
     "view iterates its components and indexes them by position the way a list\n"
     "does, and looks them up by name the way a mapping does.",
     &named_components_body},
    {"velmor.NameIterator",
     "Walks the global names of a `SchemaSet`.\n"
     "\n"
     "A snapshot rather than a live cursor: the model is immutable, so there is\n"
     "nothing to invalidate, and holding the names costs one allocation against\n"
     "the alternative of keeping an index into two maps in step.",
     &name_iterator_body},
    {"velmor.Child",
     "An element as a child of one particular type.\n"
     "\n"
     "Everything `Element` answers, this answers too, plus how often it may\n"
     "appear *here*. That pairing is the point: `maxOccurs` and `minOccurs` are\n"
     "written on the use, not on the declaration, so one global element may be\n"
     "a repeating child of one type and a required single child of another.\n"
     "\n"
     "Both flags come from the same pass over the content model that produced\n"
     "the child list, so reading them costs nothing beyond the walk that was\n"
     "already done.",
     &child_body},
    {"velmor.ChildIterator",
     "Walks a type's children.",
     &child_iterator_body},
    {"velmor.Tree",
     "Rendered text that knows how to show itself.\n"
     "\n"
     "A plain `str` is the wrong return type for something meant to be *looked\n"
     "at*: a notebook displays `repr()` of the last expression, and `repr` of a\n"
     "string escapes every newline into `\\n"
     "`. This renders as itself in a REPL,\n"
     "in a notebook, and through `print`.",
     &tree_body},
    {"velmor.PsviEvents",
     "An iterator over one document's typed events, read as it is validated.\n"
     "\n"
     "Validation runs on a thread of its own, so memory stays flat however large\n"
     "the document is, and an iterator dropped part way stops the reading. The\n"
     "outcome is on `report` once every event has been read.",
     &psvi_events_body},
    {"velmor.Element",
     "An element declaration: a name, a type, and how it may appear.\n"
     "\n"
     "An element behaves as its children — iterable, sized, and subscriptable by\n"
     "name — so a schema is walked without a `.type` hop at every level:\n"
     "`report[\"item\"][\"price\"]`, or `[child.local_name for child in report]`.\n"
     "\n"
     "A handle into the schema, not a copy — holding ten thousand of them costs\n"
     "ten thousand refcounts. Two handles to the same declaration compare equal\n"
     "and hash alike, so they work as dict keys and set members.\n"
     "\n"
     "    >>> report = schemas.element(\"urn:example\", \"report\")\n"
     "    >>> report.children               # what may appear inside\n"
     "    >>> report.substitutes            # what may appear *instead*",
     &element_body},
    {"velmor.Attribute",
     "An attribute declaration.\n"
     "\n"
     "The declaration itself, shared by every type that uses it. How a particular\n"
     "type uses it — required, optional, prohibited, with what default — is on\n"
     "`AttributeUse`, which is what `Type.attributes` returns.",
     &attribute_body},
    {"velmor.AttributeUse",
     "An attribute declaration as used by one complex type.",
     &attribute_use_body},
    {"velmor.Type",
     "A type definition, simple or complex.\n"
     "\n"
     "The centre of the model. A complex type answers what may appear inside it\n"
     "(`children`, `attributes`, `accepts`); a simple type answers what its\n"
     "values may be (`validate`, `facets`, `variety`). `is_complex` says which\n"
     "you have.\n"
     "\n"
     "    >>> t = schemas.type(\"urn:example\", \"Sku\")\n"
     "    >>> t.validate(\"AB-1042\")         # the typed value, or ValueError\n"
     "    >>> t.facets.patterns             # the constraints in force",
     &type_body},
    {"velmor.Facets",
     "A set of facets on a simple type.\n"
     "\n"
     "The bounds and enumerations are kept as the lexical forms the schema wrote,\n"
     "not as typed values: a facet constrains the lexical space as much as the\n"
     "value space, and the string is what the document said. Pass one through\n"
     "`Type.validate` to get the value.",
     &facets_body},
    {"velmor.AppInfo",
     "Machine-readable annotation content, kept verbatim.",
     &appinfo_body},
    {"velmor.Document",
     "One schema document that went into the set.\n"
     "\n"
     "A schema is often many files — `xs:include` and `xs:import` pull in more —\n"
     "and this is the record of each, including which namespace it ended up in.",
     &document_body},
    {"velmor.Span",
     "Where in a document a diagnostic points, and what that place is.\n"
     "\n"
     "One diagnostic may carry several — an ambiguous content model names both\n"
     "particles that could match, and the labels say which is which.",
     &span_body},
    {"velmor.Diagnostic",
     "Something the reader found wrong, or worth saying.\n"
     "\n"
     "Carries a stable `code` to match on, a `message` for people, `spans` for\n"
     "where, and often `help` for what to do. `str()` renders the lot the way a\n"
     "compiler would.",
     &diagnostic_body},
    {"velmor.ValidationReport",
     "The outcome of validating a document.",
     &validation_report_body},
    {"velmor.AttributeValue",
     "An attribute after validation.",
     &attribute_value_body},
    {"velmor.PsviEvent",
     "One post-schema-validation event.\n"
     "\n"
     "A single class with a `kind` discriminator rather than three, because the\n"
     "consuming loop is invariably a dispatch on kind.",
     &psvi_event_body},
}};

// One cell per Class value, null until that class's type is first made. A failed creation leaves
// its cell null, so the next class_type call for that class tries again.
std::array<PyTypeObject*, kClassCount> g_types{};

// Copies the family's slots into a vector so the docstring slot and the {0, nullptr} entry that
// ends the list can be appended without touching the family's static array.
PyTypeObject* make_type(const ClassDef& def) {
    const ClassBody body = def.body();
    std::vector<PyType_Slot> slots(body.slots.begin(), body.slots.end());
    // The const_cast is only there to fit the slot's void* field.
    slots.push_back({Py_tp_doc, const_cast<char*>(def.doc)});
    slots.push_back({0, nullptr});
    // Item size 0: every record has the fixed size its family reports, narrowed to the int the
    // spec takes.
    PyType_Spec spec{
        def.full_name,
        static_cast<int>(body.basicsize),
        0,
        // No Py_TPFLAGS_BASETYPE: a class statement naming one of these fails.
        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
        slots.data(),
    };
    // PyType_FromSpec returns a new reference as a PyObject, or null with the error set;
    // class_type stores either result as it is.
    return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

}  // namespace

// Skips up to and past the first dot, so "velmor.Element" gives "Element"; every row of kClasses
// has such a dot.
const char* class_name(Class which) {
    const char* full = kClasses[static_cast<std::size_t>(which)].full_name;
    return std::strchr(full, '.') + 1;
}

// The cell is taken by reference so the created type is written back into g_types. The first
// successful call keeps the reference PyType_FromSpec returned and never releases it, which is why
// callers get a borrowed pointer.
PyTypeObject* class_type(Class which) {
    PyTypeObject*& cell = g_types[static_cast<std::size_t>(which)];
    if (cell == nullptr) cell = make_type(kClasses[static_cast<std::size_t>(which)]);
    return cell;
}

}  // namespace velmor::python
