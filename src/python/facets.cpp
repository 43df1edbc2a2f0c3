/*
 * Exposes one simple type's facet set to Python as a read-only object. Each property reads the
 * FacetSet inside the PyFacets, turning an unset optional into None, a number into an int and a
 * lexical form into str. Patterns come back as a list of lists, one inner list per restriction
 * step. The repr names only the facets that are set, equality compares whole FacetSets, hashing is
 * switched off, and the HTML view comes from html.cpp through the method table. facets_body hands
 * these tables to the class machinery, and new_facets builds an instance.
 */
#include "python/facets.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "python/entry.hpp"
#include "python/equality.hpp"
#include "python/html.hpp"
#include "python/text.hpp"

namespace velmor::python {
namespace {

constexpr const char* kLengthDoc = "Exact length. Characters, or *items* for a list type.";
constexpr const char* kMinLengthDoc = "Least length, in characters or list items.";
constexpr const char* kMaxLengthDoc = "Greatest length, in characters or list items.";
constexpr const char* kPatternsDoc =
    "Patterns as declared: the outer list is one entry per restriction\n"
    "step, **ANDed**; the inner alternatives at that step are **ORed**.";
constexpr const char* kEnumerationDoc =
    "The permitted values, as the lexical forms the schema wrote.\n"
    "\n"
    "Compared in the value space, so an enumeration listing `1.0` admits\n"
    "`1.00`.";
constexpr const char* kWhiteSpaceDoc = "`\"preserve\"`, `\"replace\"` or `\"collapse\"` when stated explicitly.";
constexpr const char* kMaxInclusiveDoc = "Upper bound, inclusive.";
constexpr const char* kMaxExclusiveDoc = "Upper bound, exclusive.";
constexpr const char* kMinInclusiveDoc = "Lower bound, inclusive.";
constexpr const char* kMinExclusiveDoc = "Lower bound, exclusive.";
constexpr const char* kTotalDigitsDoc = "Most significant digits a decimal may have.";
constexpr const char* kFractionDigitsDoc = "Most digits a decimal may have after the point.";

// Valid only for objects of the Facets class; every caller here is a slot or getter of that class,
// so self has this layout.
const datatypes::FacetSet& facets_of(PyObject* self) { return reinterpret_cast<PyFacets*>(self)->facets; }

template <class N>
PyObject* optional_number(const std::optional<N>& value) {
    if (!value) Py_RETURN_NONE;
    // Converted as unsigned long long, so facet counts are taken as non-negative.
    return PyLong_FromUnsignedLongLong(*value);
}

PyObject* optional_text(const std::optional<std::string>& value) {
    if (!value) Py_RETURN_NONE;
    return new_text(*value);
}

PyObject* text_list(const std::vector<std::string>& texts) {
    // PyList_New leaves the slots empty, and PyList_SET_ITEM takes over each new reference. If a
    // string cannot be made, the Ref drops the partly filled list and null is returned.
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(texts.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        PyObject* item = new_text(texts[i]);
        if (item == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

// One getter per numeric or text field, chosen by member pointer.
template <auto Field>
PyObject* number_getter(PyObject* self, void*) {
    return entry([&] { return optional_number(facets_of(self).*Field); });
}
template <auto Field>
PyObject* text_getter(PyObject* self, void*) {
    return entry([&] { return optional_text(facets_of(self).*Field); });
}

PyObject* facets_patterns(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        // For two restriction steps, the first allowing `a` and the second `b` or `c`, the result
        // is [["a"], ["b", "c"]].
        const auto& steps = facets_of(self).patterns;
        Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(steps.size())));
        if (!list) return nullptr;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            PyObject* step = text_list(steps[i]);
            // A failed inner list abandons the outer one, and the slots already filled are
            // released with it.
            if (step == nullptr) return nullptr;
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), step);
        }
        return list.release();
    });
}

PyObject* facets_enumeration(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const auto& values = facets_of(self).enumeration;
        // None means there is no enumeration facet at all, which stays distinct from a present but
        // empty list.
        if (!values) Py_RETURN_NONE;
        return text_list(*values);
    });
}

PyObject* facets_white_space(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const auto& rule = facets_of(self).white_space;
        if (!rule) Py_RETURN_NONE;
        // The rule is shown through white_space_text, the same text the HTML table uses.
        return new_text(datatypes::white_space_text(*rule));
    });
}

// Builds a one-line summary in a fixed order, with enumeration and patterns given as counts rather
// than contents. A set with length 5 and max_inclusive "10" prints as <Facets length=5
// max_inclusive=10>; bounds are written without quotes, as the schema spelt them. With nothing
// set, the result is <Facets (none)>.
PyObject* facets_repr(PyObject* self) {
    return entry([&] {
        const datatypes::FacetSet& f = facets_of(self);
        std::vector<std::string> parts;
        // Takes any optional integer type; std::to_string prints the held value.
        auto number = [&](const char* name, const auto& value) {
            if (value) parts.push_back(std::string(name) + "=" + std::to_string(*value));
        };
        auto text = [&](const char* name, const std::optional<std::string>& value) {
            if (value) parts.push_back(std::string(name) + "=" + *value);
        };
        number("length", f.length);
        number("min_length", f.min_length);
        number("max_length", f.max_length);
        text("min_inclusive", f.min_inclusive);
        text("min_exclusive", f.min_exclusive);
        text("max_inclusive", f.max_inclusive);
        text("max_exclusive", f.max_exclusive);
        number("total_digits", f.total_digits);
        number("fraction_digits", f.fraction_digits);
        if (f.white_space) parts.push_back("white_space=" + std::string(datatypes::white_space_text(*f.white_space)));
        // An enumeration of three values shows as enumeration=3 value(s); the values themselves
        // are left to the property.
        if (f.enumeration) parts.push_back("enumeration=" + std::to_string(f.enumeration->size()) + " value(s)");
        if (!f.patterns.empty()) parts.push_back("patterns=" + std::to_string(f.patterns.size()) + " step(s)");
        if (parts.empty()) return new_text("<Facets (none)>");
        std::string joined = "<Facets";
        for (const std::string& part : parts) {
            joined += ' ';
            joined += part;
        }
        joined += '>';
        return new_text(joined);
    });
}

// Field by field, the ones no property shows included, so two sets that differ only in an
// assertion are unequal.
bool facets_equal(PyObject* self, PyObject* other) { return facets_of(self) == facets_of(other); }

using FacetSet = datatypes::FacetSet;

// Every entry has a null setter, so the properties are read-only and assignment raises
// AttributeError. The final all-null entry ends the table.
PyGetSetDef kFacetsGetters[] = {
    {"length", number_getter<&FacetSet::length>, nullptr, kLengthDoc, nullptr},
    {"min_length", number_getter<&FacetSet::min_length>, nullptr, kMinLengthDoc, nullptr},
    {"max_length", number_getter<&FacetSet::max_length>, nullptr, kMaxLengthDoc, nullptr},
    {"patterns", facets_patterns, nullptr, kPatternsDoc, nullptr},
    {"enumeration", facets_enumeration, nullptr, kEnumerationDoc, nullptr},
    {"white_space", facets_white_space, nullptr, kWhiteSpaceDoc, nullptr},
    {"max_inclusive", text_getter<&FacetSet::max_inclusive>, nullptr, kMaxInclusiveDoc, nullptr},
    {"max_exclusive", text_getter<&FacetSet::max_exclusive>, nullptr, kMaxExclusiveDoc, nullptr},
    {"min_inclusive", text_getter<&FacetSet::min_inclusive>, nullptr, kMinInclusiveDoc, nullptr},
    {"min_exclusive", text_getter<&FacetSet::min_exclusive>, nullptr, kMinExclusiveDoc, nullptr},
    {"total_digits", number_getter<&FacetSet::total_digits>, nullptr, kTotalDigitsDoc, nullptr},
    {"fraction_digits", number_getter<&FacetSet::fraction_digits>, nullptr, kFractionDigitsDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The HTML view is built in html.cpp; the all-null entry ends the table.
PyMethodDef kFacetsMethods[] = {
    repr_html_method(Class::Facets),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The slot array is static, so it stays valid for the life of the process after this returns.
ClassBody facets_body() {
    // Equality without a hash: Python leaves the instances unhashable.
    static const PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&PyFacets::facets>)},
        {Py_tp_getset, kFacetsGetters},
        {Py_tp_methods, kFacetsMethods},
        {Py_tp_repr, reinterpret_cast<void*>(facets_repr)},
        {Py_tp_richcompare, reinterpret_cast<void*>(equality_compare<facets_equal>)},
        {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
    };
    // Instances are sized to hold the whole FacetSet inline after the object header.
    return {sizeof(PyFacets), slots};
}

PyObject* new_facets(const datatypes::FacetSet& facets) {
    return make_instance<&PyFacets::facets>(Class::Facets, facets);
}

}  // namespace velmor::python
