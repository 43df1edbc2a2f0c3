/*
 * Implements the Python side of the schema components: getters, reprs, equality, hashing and
 * methods for Element, Child, Attribute, AttributeUse, Type, AppInfo and Document, plus the body
 * functions that hand their record size and slot tables to classes.cpp. Element, Attribute and
 * Type records hold a Handle, a shared pointer to the compiled Schemas with a numeric id, and
 * their getters index the model through it on every access instead of caching. Element and Child
 * reuse one set of getter templates through a DeclOf accessor. Element, Child and Type share the
 * sized, iterable, subscriptable children protocol through a ParentOf accessor. Type's validate
 * and is_valid go through run_validator, which parses arguments, converts the namespaces mapping
 * and checks the value against the type's value space.
 */
#include "python/components.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "python/args.hpp"
#include "python/children.hpp"
#include "python/entry.hpp"
#include "python/equality.hpp"
#include "python/errors.hpp"
#include "python/facets.hpp"
#include "python/lock.hpp"
#include "python/tree.hpp"
#include "python/signals.hpp"
#include "python/str_utf8.hpp"
#include "python/siphash.hpp"
#include "python/text.hpp"
#include "python/typed_values.hpp"
#include "validate/validate.hpp"
#include "values/value_namespaces.hpp"

namespace velmor::python {
namespace {

// Docstrings for the getters and methods below, attached through the getter and method tables near
// the end of the file.
constexpr const char* kElementQnameDoc = "The name in Clark notation, `{ns}local`.";
constexpr const char* kElementNameDoc = "`(namespace, local)`; the namespace is `None` when unqualified.";
constexpr const char* kLocalNameDoc = "The local part of the name, without its namespace.";
constexpr const char* kNamespaceDoc = "The namespace URI, or `None` when the name is unqualified.";
constexpr const char* kElementTypeDoc = "The type in force for this element.";
constexpr const char* kNillableDoc =
    "Whether an instance may be empty by saying `xsi:nil=\"true\"`.\n"
    "\n"
    "Nil is not the same as absent, and not the same as empty: it says the\n"
    "element is *present and has no value*.";
constexpr const char* kAbstractDoc =
    "Whether this element may not appear itself.\n"
    "\n"
    "An abstract head exists to be substituted for — see `substitutes`.";
constexpr const char* kIsGlobalDoc = "Whether this is a global declaration rather than one scoped to a type.";
constexpr const char* kSubstitutesDoc =
    "Every element that may appear where this one is permitted, including\n"
    "itself when it is not abstract.\n"
    "\n"
    "Transitive, and with `block` applied — so this is what a document may\n"
    "actually name here, not merely who is in the substitution group. A\n"
    "head that blocks substitution has members that this does not list.";
constexpr const char* kElementDefaultDoc = "The `default` value, supplied when the element is present but empty.";
constexpr const char* kElementFixedDoc = "The `fixed` value, which an instance may repeat but not contradict.";
constexpr const char* kDocDoc = "The `xs:documentation` text, entries joined.";
constexpr const char* kAppinfoDoc = "The `xs:appinfo` blocks, with their XML kept verbatim.";
constexpr const char* kElementAttributesDoc =
    "The attributes this element may carry, with how it may carry them.\n"
    "\n"
    "The same as `element.type.attributes`, without the hop.";
constexpr const char* kElementChildrenDoc =
    "Elements that may appear directly inside this one.\n"
    "\n"
    "The same as `element.type.children`, without the hop — an element's\n"
    "children are its type's, and browsing a schema should not have to say\n"
    "so at every level. Empty for a simple type.";
constexpr const char* kChildNillableDoc = "Whether an instance may say `xsi:nil=\"true\"` here.";
constexpr const char* kChildAbstractDoc = "Whether this element may not appear itself, only a substitute.";
constexpr const char* kChildIsGlobalDoc = "Whether the declaration is global rather than scoped to a type.";
constexpr const char* kChildSubstitutesDoc = "Every element that may stand in for this one. Transitive.";
constexpr const char* kChildChildrenDoc = "The elements that may appear inside this child, in turn.";
constexpr const char* kChildAttributesDoc = "The attributes this child may carry, with how it may carry them.";
constexpr const char* kRepeatsDoc =
    "Whether it may appear here more than once, which makes it a list when\n"
    "a document is decoded.";
constexpr const char* kOptionalDoc = "Whether some valid content leaves it out.";
constexpr const char* kChildElementDoc =
    "The declaration on its own, without this parent's occurrence.\n"
    "\n"
    "Rarely needed — a `Child` answers everything an `Element` does — but\n"
    "it is what to compare against `SchemaSet[\"{ns}name\"]`, which has no\n"
    "parent to have occurrence in.";
constexpr const char* kTypeChildrenDoc =
    "Every element that may appear directly inside this type, with\n"
    "substitution groups expanded and inherited content included.\n"
    "\n"
    "Each one is a `Child`: the declaration, plus whether it may repeat and\n"
    "whether it may be left out. Those two belong to the pair rather than\n"
    "to the declaration — one global element may be used by several types\n"
    "under different bounds — and they come from the same single pass over\n"
    "the content model that found the children.";
// A first line of the form "name($self, ...)" followed by "--" and a blank line is read by CPython
// as the method's text signature and is not shown as part of the docstring.
constexpr const char* kAcceptsDoc =
    "accepts($self, names, /)\n--\n\n"
    "Whether a sequence of child names satisfies this type's content model.\n"
    "\n"
    "Names may be Clark notation, `(ns, local)` pairs, or bare local names,\n"
    "resolved against this type's children exactly as `type[name]` resolves\n"
    "them. A single `str` is refused rather than read one character at a\n"
    "time.";
constexpr const char* kPairNameDoc = "The name as a `(namespace, local)` pair.";
constexpr const char* kAttributeTypeDoc = "The simple type of this attribute's value.";
constexpr const char* kAttributeDefaultDoc = "The `default` value the schema supplies when the attribute is absent.";
constexpr const char* kAttributeFixedDoc =
    "A schema-declared constant value — the case that can be resolved\n"
    "without seeing an instance document.";
constexpr const char* kUseAttributeDoc =
    "The declaration this use refers to.\n"
    "\n"
    "Several types may use one declaration, each with its own `use` and\n"
    "value constraint.";
constexpr const char* kRequiredDoc =
    "Whether an instance must carry this attribute.\n"
    "\n"
    "The same question as `use == \"required\"`, asked the way it is usually\n"
    "asked.";
constexpr const char* kUseDoc = "`\"required\"`, `\"optional\"` or `\"prohibited\"`.";
constexpr const char* kUseFixedDoc = "The use's own fixed value, falling back to the declaration's.";
constexpr const char* kUseDefaultDoc = "The `default` for this use, which overrides the declaration's.";
constexpr const char* kVersionDoc =
    "The `xs:schema` `version` attribute, verbatim. XML Schema gives it\n"
    "no structure and no meaning, so it is reported, not interpreted.";
constexpr const char* kSourceDoc =
    "The `source` attribute — a URI naming what convention the payload\n"
    "follows, when the schema said.";
constexpr const char* kXmlDoc =
    "The `appinfo` element's children, re-serialized. Element and attribute\n"
    "names are in Clark notation, so no prefix can be lost.";
constexpr const char* kTypeNameDoc = "`(namespace, local)`, or `None` for an anonymous inline type.";
constexpr const char* kIsComplexDoc = "Whether this type may have attributes and child elements.";
constexpr const char* kIsSimpleDoc = "Whether this type has a value space — something `validate` can parse.";
constexpr const char* kTypeAbstractDoc =
    "Whether an instance may not use this type directly, only one derived from it.";
constexpr const char* kBaseDoc = "The type this one derives from, or `None` at `xs:anyType`.";
constexpr const char* kDerivationDoc = "`\"extension\"` or `\"restriction\"`; `None` for simple types.";
constexpr const char* kDerivesFromDoc =
    "derives_from($self, other, /)\n--\n\n"
    "Whether this type is, or derives from, `other`.\n"
    "\n"
    "Always `False` for a type from another `SchemaSet`: a type in one set says\n"
    "nothing about a type in another.";
constexpr const char* kBaseChainDoc = "The base chain, from this type up to `xs:anyType`.";
constexpr const char* kTypeAttributesDoc = "Attribute uses, with inherited attribute groups already flattened in.";
constexpr const char* kContentDoc =
    "`\"empty\"`, `\"simple\"`, `\"element-only\"` or `\"mixed\"`; `None` for a\n"
    "simple type.";
constexpr const char* kContentModelDoc =
    "How the content model was compiled: `\"empty\"`, `\"automaton\"` or\n"
    "`\"all\"`.";
constexpr const char* kVarietyDoc = "`\"atomic\"`, `\"list\"` or `\"union\"`; `None` for a complex type.";
constexpr const char* kPrimitiveDoc = "The primitive this simple type reduces to, e.g. `\"string\"`.";
constexpr const char* kBuiltinDoc = "The built-in this type *is*, if it is one.";
constexpr const char* kItemTypeDoc = "A list type's item type.";
constexpr const char* kMemberTypesDoc = "A union's member types, in the order they are tried.";
constexpr const char* kTypeAppinfoDoc =
    "The `xs:appinfo` blocks, with their XML kept verbatim.\n"
    "\n"
    "Kept as written, because a summary cannot be un-summarised: this is\n"
    "where a schema hides labels, mappings and anything else its authors agreed\n"
    "on.";
constexpr const char* kIsValidDoc =
    "is_valid($self, lexical, /, *, namespaces=None)\n--\n\n"
    "Whether a lexical form is valid against this type.";
constexpr const char* kDeclaredFacetsDoc =
    "The facets *this type* declares, without its base's.\n"
    "\n"
    "What the restriction step wrote, which is what a tool rendering a\n"
    "schema back wants. `facets` is what a validator applies.";
constexpr const char* kFacetsDoc =
    "The facets in force, composed down the whole restriction chain.\n"
    "\n"
    "Not the ones this type declares — those are on\n"
    "`declared_facets`. A restriction inherits everything its base\n"
    "constrained, so a type that says only `maxLength` still has its base's\n"
    "`minLength`, and reporting the declared set alone disagrees with what\n"
    "`validate` does. For a complex type with simple content, the facets of\n"
    "that content's simple type.";
constexpr const char* kValidateDoc =
    "validate($self, lexical, /, *, namespaces=None)\n--\n\n"
    "Validates a lexical form against this type, returning its typed value.\n"
    "\n"
    "`namespaces` maps prefixes to namespace URIs, `\"\"` for the default\n"
    "namespace, for an `xs:QName`, whose value is whatever its prefix is\n"
    "bound to where it was written. A complex type with simple content\n"
    "validates against the simple type of that content.\n"
    "\n"
    "Raises `InvalidValueError`, which is also a `ValueError`, with the\n"
    "reason when the value is not valid.";
constexpr const char* kAttributeQnameDoc = "The name in Clark notation, `{namespace}local`.";
constexpr const char* kTypeQnameDoc =
    "The name in Clark notation, or `None` for an anonymous type.\n"
    "\n"
    "A type declared inline inside an element has no name to report.";
constexpr const char* kUriDoc =
    "Where this document was read from — a path, a URL, or whatever a\n"
    "custom resolver called it.";
constexpr const char* kTargetNamespaceDoc =
    "The namespace its declarations landed in, `None` for a no-namespace\n"
    "schema.";
constexpr const char* kChameleonDoc =
    "True when this document had no `targetNamespace` of its own and was\n"
    "absorbed into its includer's.";

// Maps a kind of global component to the class its handle is made as. The return after the switch
// is reached only for a value outside the three named kinds, and gives Element.
Class class_of(GlobalKind kind) {
    switch (kind) {
    case GlobalKind::Element: return Class::Element;
    case GlobalKind::Type: return Class::Type;
    case GlobalKind::Attribute: return Class::Attribute;
    }
    return Class::Element;
}

// Reads the Handle member by reinterpreting the object; nothing here checks that self really is of
// Record's class, so callers pass only objects of that class.
template <class Record>
const Handle& handle(PyObject* self) {
    return reinterpret_cast<Record*>(self)->handle;
}

// A missing text becomes None; a present one, even an empty string, becomes a str.
PyObject* optional_text(const std::optional<std::string>& text) {
    return text ? new_text(*text) : Py_NewRef(Py_None);
}

// Handles are equal only when they point at the same Schemas object and carry the same id. The
// shared_ptr comparison is by identity, so two sets compiled separately from the same files give
// handles that compare unequal.
template <class Record>
bool handles_equal(PyObject* self, PyObject* other) {
    const Handle& a = handle<Record>(self);
    const Handle& b = handle<Record>(other);
    return a.schemas == b.schemas && a.id == b.id;
}

// The id alone: handles of one component hash alike whichever set they come from.
template <class Record>
Py_hash_t handle_hash(PyObject* self) {
    // Agrees with handles_equal, since equal handles always share their id; handles with one id
    // from different sets hash alike but stay unequal.
    return static_cast<Py_hash_t>(handle<Record>(self).id);
}

// An element declaration as an Element or a Child holds it: the getters they share take one of
// these accessors.
struct DeclRef {
    // A reference to the shared pointer stored in the owning record, so a DeclRef is only good
    // while the object it was taken from is alive.
    const std::shared_ptr<const model::Schemas>& schemas;
    model::ElementId id;
    // Indexes the set's element arena anew on every call; nothing is cached.
    const model::ElementDecl& decl() const { return schemas->elements[id]; }
};
using DeclOf = DeclRef (*)(PyObject*);
// An Element's handle id is the element id itself.
DeclRef element_ref(PyObject* self) {
    const Handle& h = handle<PyElement>(self);
    return {h.schemas, model::ElementId(h.id)};
}
// A Child keeps the element id in its ChildRecord beside the occurrence flags, not in a Handle.
DeclRef child_ref(PyObject* self) {
    const ChildRecord& r = reinterpret_cast<PyChild*>(self)->record;
    return {r.schemas, r.element};
}

const model::AttributeDecl& attribute_decl(const model::Schemas& schemas, model::AttributeId id) {
    return schemas.attributes[id];
}

// `(namespace, local)` with None for no namespace.
PyObject* name_pair(const model::Schemas& schemas, const names::QName& name) {
    // The local part is made first; if the namespace text then fails, Ref drops the local string.
    // PyTuple_Pack takes its own references, so both Refs release theirs on return. An unqualified
    // "price" gives (None, "price").
    Ref local = Ref::steal(new_text(schemas.interner.text(name.local)));
    if (!local) return nullptr;
    Ref ns = name.namespace_ ? Ref::steal(new_text(schemas.interner.text(name.namespace_->id)))
                             : Ref::borrow(Py_None);
    if (!ns) return nullptr;
    return PyTuple_Pack(2, ns.get(), local.get());
}

PyObject* local_text(const model::Schemas& schemas, const names::QName& name) {
    return new_text(schemas.interner.text(name.local));
}

PyObject* namespace_text(const model::Schemas& schemas, const names::QName& name) {
    // No namespace gives None rather than an empty string.
    if (!name.namespace_) Py_RETURN_NONE;
    return new_text(schemas.interner.text(name.namespace_->id));
}

// The text of the constraint when it is of the asked variant, else None.
PyObject* constraint_text(const std::optional<model::ValueConstraint>& constraint, bool fixed) {
    // Answers for one variant only. With a fixed constraint of "5", asking for the default (fixed
    // false) gives None and asking for the fixed value gives "5", so default and fixed never both
    // give text.
    if (!constraint || constraint->is_fixed() != fixed) Py_RETURN_NONE;
    return new_text(constraint->text());
}

// The "optional form" of the reprs: None, or Some("text") with the text quoted.
std::string optional_form(const std::optional<std::string>& text) {
    if (!text) return "None";
    // The text is escaped by escaped_literal before being wrapped; an absent value shows as the
    // bare word None.
    return "Some(" + escaped_literal(*text) + ")";
}

// Each getter below is a template on the accessor, so one body serves both classes: the Element
// table instantiates it with element_ref and the Child table with child_ref.
template <DeclOf Of>
PyObject* element_name(PyObject* self, void*) {
    return entry([&] { return name_pair(*Of(self).schemas, Of(self).decl().name); });
}
template <DeclOf Of>
PyObject* element_local_name(PyObject* self, void*) {
    return entry([&] { return local_text(*Of(self).schemas, Of(self).decl().name); });
}
template <DeclOf Of>
PyObject* element_namespace(PyObject* self, void*) {
    return entry([&] { return namespace_text(*Of(self).schemas, Of(self).decl().name); });
}
template <DeclOf Of>
PyObject* element_type(PyObject* self, void*) {
    return entry([&] {
        return new_component(Of(self).schemas, GlobalKind::Type, Of(self).decl().type.value);
    });
}
template <DeclOf Of>
PyObject* element_nillable(PyObject* self, void*) { return PyBool_FromLong(Of(self).decl().nillable); }
template <DeclOf Of>
PyObject* element_abstract(PyObject* self, void*) { return PyBool_FromLong(Of(self).decl().abstract); }
// Global means the declaration's scope variant holds Scope::Global; any other alternative gives
// False.
template <DeclOf Of>
PyObject* element_is_global(PyObject* self, void*) {
    return PyBool_FromLong(std::holds_alternative<model::Scope::Global>(Of(self).decl().scope.value));
}
template <DeclOf Of>
PyObject* element_substitutes(PyObject* self, void*) {
    // The list is made at its final size and filled in place. If a handle cannot be made, Ref
    // frees the half-filled list; the slots not yet set are still null, which freeing a list
    // allows.
    return entry([&]() -> PyObject* {
        const DeclRef r = Of(self);
        const std::vector<model::ElementId> ids = r.schemas->permitted_substitutes(r.id);
        Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(ids.size())));
        if (!list) return nullptr;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            PyObject* item = new_component(r.schemas, GlobalKind::Element, ids[i].value);
            if (item == nullptr) return nullptr;
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
        }
        return list.release();
    });
}
template <DeclOf Of>
PyObject* element_default(PyObject* self, void*) {
    return entry([&] { return constraint_text(Of(self).decl().value_constraint, false); });
}
template <DeclOf Of>
PyObject* element_fixed(PyObject* self, void*) {
    return entry([&] { return constraint_text(Of(self).decl().value_constraint, true); });
}
template <DeclOf Of>
PyObject* element_doc(PyObject* self, void*) {
    return entry([&] { return annotation_doc(*Of(self).schemas, Of(self).decl().annotation); });
}
template <DeclOf Of>
PyObject* element_appinfo(PyObject* self, void*) {
    return entry([&] { return annotation_appinfo(*Of(self).schemas, Of(self).decl().annotation); });
}
// An element's attributes are those of its declared type, read through attribute_uses, which gives
// an empty list for a simple type.
template <DeclOf Of>
PyObject* element_attributes(PyObject* self, void*) {
    return entry([&] { return attribute_uses(Of(self).schemas, Of(self).decl().type); });
}
// Shows the declaration's name as interner.display renders it, the same text the qname getter
// returns.
PyObject* element_repr(PyObject* self) {
    return entry([&] {
        const Handle& h = handle<PyElement>(self);
        return new_text("<Element " + h.schemas->interner.display(element_ref(self).decl().name) + ">");
    });
}

// What an Element, a Child or a Type shows as its children: the type whose content holds them,
// and the owner text of the KeyError for a name none of them has.
struct Parent {
    // Like DeclRef, a reference into the owning record, valid only while that object lives.
    const std::shared_ptr<const model::Schemas>& schemas;
    model::TypeId type;
    // Builds the text naming the parent in a failed lookup's KeyError. children_item computes it
    // on every subscript, whether the name is found or not, and passes it to pick_child.
    std::string (*owner)(PyObject*);
};
using ParentOf = Parent (*)(PyObject*);

template <DeclOf Of>
std::string decl_owner(PyObject* self) {
    // The owner text of an Element or a Child is its declaration's displayed name.
    const DeclRef r = Of(self);
    return r.schemas->interner.display(r.decl().name);
}
template <DeclOf Of>
Parent decl_parent(PyObject* self) {
    // An element's children are those of its declared type, so subscripting an Element or a Child
    // looks in that type's content.
    const DeclRef r = Of(self);
    return {r.schemas, r.decl().type, &decl_owner<Of>};
}
// A named type shows its displayed name; an anonymous one shows "(anonymous)", as type_repr does.
std::string type_owner(PyObject* self) {
    const Handle& h = handle<PyType_>(self);
    const auto& name = h.schemas->types[model::TypeId(h.id)].name();
    return name ? h.schemas->interner.display(*name) : "(anonymous)";
}
Parent type_parent(PyObject* self) {
    // A Type is its own parent: its children are read from its own id.
    const Handle& h = handle<PyType_>(self);
    return {h.schemas, model::TypeId(h.id), &type_owner};
}

// Builds the child records from the parent's type on every access and turns them into a list
// through child_list.
template <ParentOf In>
PyObject* children_getter(PyObject* self, void*) {
    return entry([&] {
        const Parent p = In(self);
        return child_list(child_records(p.schemas, p.type));
    });
}
// Counts the type's children through Schemas::children, without building the ChildRecords that the
// list, the iterator and the subscript build.
template <ParentOf In>
Py_ssize_t children_len(PyObject* self) {
    return entry([&] {
        const Parent p = In(self);
        return static_cast<Py_ssize_t>(p.schemas->children(p.type).size());
    });
}
// Builds the ChildRecords when the iterator is made and hands them to child_iterator.
template <ParentOf In>
PyObject* children_iter(PyObject* self) {
    return entry([&] {
        const Parent p = In(self);
        return child_iterator(child_records(p.schemas, p.type));
    });
}
// Lookup by name is left to pick_child over the same records the iterator walks; see Parent::owner
// for the error text.
template <ParentOf In>
PyObject* children_item(PyObject* self, PyObject* key) {
    return entry([&] {
        const Parent p = In(self);
        return pick_child(*p.schemas, child_records(p.schemas, p.type), key, p.owner(self));
    });
}

const ChildRecord& child_of(PyObject* self) { return reinterpret_cast<PyChild*>(self)->record; }
// Repeats and optional are stored on the ChildRecord, so reading them does not touch the model.
PyObject* child_repeats(PyObject* self, void*) { return PyBool_FromLong(child_of(self).repeats); }
PyObject* child_optional(PyObject* self, void*) { return PyBool_FromLong(child_of(self).optional); }
// Drops the occurrence flags: the result is an Element handle for the same declaration id in the
// same set.
PyObject* child_element(PyObject* self, void*) {
    return entry([&] {
        const ChildRecord& r = child_of(self);
        return new_component(r.schemas, GlobalKind::Element, r.element.value);
    });
}
// Shows the local name only, then "+" when the child repeats and "?" when it is optional: a
// repeating, optional "item" gives "<Child item+?>", a required single one "<Child item>".
PyObject* child_repr(PyObject* self) {
    return entry([&] {
        const ChildRecord& r = child_of(self);
        std::string text = "<Child " + std::string(r.schemas->interner.text(r.schemas->elements[r.element].name.local));
        if (r.repeats) text += "+";
        if (r.optional) text += "?";
        return new_text(text + ">");
    });
}
// Compares the set's identity, the element and both flags, so one element used under different
// bounds by two types gives two unequal children.
bool children_equal(PyObject* self, PyObject* other) {
    const ChildRecord& a = child_of(self);
    const ChildRecord& b = child_of(other);
    return a.schemas == b.schemas && a.element == b.element && a.repeats == b.repeats && a.optional == b.optional;
}
// Hashes the element id alone; equal children share it, and children that differ only in their
// flags hash alike but stay unequal.
Py_hash_t child_hash(PyObject* self) { return static_cast<Py_hash_t>(child_of(self).element.value); }

// An Attribute's handle id is the attribute id in the set's arena.
const model::AttributeDecl& attribute_of(PyObject* self) {
    const Handle& h = handle<PyAttribute>(self);
    return attribute_decl(*h.schemas, model::AttributeId(h.id));
}
PyObject* attribute_name(PyObject* self, void*) {
    return entry([&] { return name_pair(*handle<PyAttribute>(self).schemas, attribute_of(self).name); });
}
PyObject* attribute_local_name(PyObject* self, void*) {
    return entry([&] { return local_text(*handle<PyAttribute>(self).schemas, attribute_of(self).name); });
}
PyObject* attribute_type(PyObject* self, void*) {
    return entry([&] {
        return new_component(handle<PyAttribute>(self).schemas, GlobalKind::Type, attribute_of(self).type.value);
    });
}
PyObject* attribute_default(PyObject* self, void*) {
    return entry([&] { return constraint_text(attribute_of(self).value_constraint, false); });
}
PyObject* attribute_fixed(PyObject* self, void*) {
    return entry([&] { return constraint_text(attribute_of(self).value_constraint, true); });
}
PyObject* attribute_doc(PyObject* self, void*) {
    return entry([&] { return annotation_doc(*handle<PyAttribute>(self).schemas, attribute_of(self).annotation); });
}
PyObject* attribute_appinfo(PyObject* self, void*) {
    return entry(
        [&] { return annotation_appinfo(*handle<PyAttribute>(self).schemas, attribute_of(self).annotation); });
}
PyObject* attribute_repr(PyObject* self) {
    return entry([&] {
        const Handle& h = handle<PyAttribute>(self);
        return new_text("<Attribute " + h.schemas->interner.display(attribute_of(self).name) + ">");
    });
}

const AttributeUseRecord& use_of(PyObject* self) { return reinterpret_cast<PyAttributeUse*>(self)->record; }
// The declaration this use refers to, looked up by the attribute id stored in the use.
const model::AttributeDecl& use_decl(PyObject* self) {
    const AttributeUseRecord& r = use_of(self);
    return attribute_decl(*r.schemas, r.use.attribute);
}
// Makes an Attribute handle from the use's attribute id, sharing the use's set.
PyObject* use_attribute(PyObject* self, void*) {
    return entry([&] {
        const AttributeUseRecord& r = use_of(self);
        return new_component(r.schemas, GlobalKind::Attribute, r.use.attribute.value);
    });
}
PyObject* use_name(PyObject* self, void*) {
    return entry([&] { return name_pair(*use_of(self).schemas, use_decl(self).name); });
}
PyObject* use_local_name(PyObject* self, void*) {
    return entry([&] { return local_text(*use_of(self).schemas, use_decl(self).name); });
}
PyObject* use_type(PyObject* self, void*) {
    return entry([&] { return new_component(use_of(self).schemas, GlobalKind::Type, use_decl(self).type.value); });
}
// True only for AttributeUseKind::Required; every other kind gives False.
PyObject* use_required(PyObject* self, void*) {
    return PyBool_FromLong(use_of(self).use.use == model::AttributeUseKind::Required);
}
PyObject* use_use(PyObject* self, void*) {
    // The word comes from model::attribute_use_kind_text, the same one use_repr shows.
    return entry([&] { return new_text(model::attribute_use_kind_text(use_of(self).use.use)); });
}
// A use's own constraint wins whatever its variant; only a use without one falls back to the
// declaration's, so a use that says default="1" hides a declared fixed value.
const std::optional<model::ValueConstraint>& effective_constraint(PyObject* self) {
    const AttributeUseRecord& r = use_of(self);
    // Returns a reference to whichever optional it picks, held by the record or by the model, so
    // nothing is copied.
    return r.use.value_constraint ? r.use.value_constraint : use_decl(self).value_constraint;
}
PyObject* use_fixed(PyObject* self, void*) {
    // Goes through effective_constraint, so the use's own constraint is asked first: with a use
    // default="1" over a declared fixed="2", fixed gives None and default gives "1".
    return entry([&] { return constraint_text(effective_constraint(self), true); });
}
PyObject* use_default(PyObject* self, void*) {
    return entry([&] { return constraint_text(effective_constraint(self), false); });
}
// Shows the declaration's local name and the use word, separated by a space.
PyObject* use_repr(PyObject* self) {
    return entry([&] {
        const AttributeUseRecord& r = use_of(self);
        std::string text = "<AttributeUse ";
        text += r.schemas->interner.text(use_decl(self).name.local);
        text += ' ';
        text += model::attribute_use_kind_text(r.use.use);
        text += '>';
        return new_text(text);
    });
}
// Compares the set's identity and the whole AttributeUse value with its own ==.
bool uses_equal(PyObject* self, PyObject* other) {
    const AttributeUseRecord& a = use_of(self);
    const AttributeUseRecord& b = use_of(other);
    return a.schemas == b.schemas && a.use == b.use;
}
// Hashes the referenced attribute's id alone.
Py_hash_t use_hash(PyObject* self) { return static_cast<Py_hash_t>(use_of(self).use.attribute.value); }

const model::TypeDefinition& type_def(PyObject* self) {
    const Handle& h = handle<PyType_>(self);
    return h.schemas->types[model::TypeId(h.id)];
}
// The shared set pointer, passed on to the handles that Type getters make.
const std::shared_ptr<const model::Schemas>& type_set(PyObject* self) { return handle<PyType_>(self).schemas; }

// A Type for an id the set holds, None for one it does not: a set returned with errors may keep
// an unresolved item type or member, and a handle must never index outside its arena.
PyObject* type_or_none(const std::shared_ptr<const model::Schemas>& schemas, model::TypeId id) {
    if (!schemas->types.contains(id)) Py_RETURN_NONE;
    return new_component(schemas, GlobalKind::Type, id.value);
}

// Ids the set does not hold are skipped, so the list can be shorter than ids; that is why it grows
// by append instead of being made at full size. A failed handle or append gives null with the
// error set.
PyObject* type_list(const std::shared_ptr<const model::Schemas>& schemas, const std::vector<model::TypeId>& ids) {
    Ref list = Ref::steal(PyList_New(0));
    if (!list) return nullptr;
    for (const model::TypeId id : ids) {
        if (!schemas->types.contains(id)) continue;
        Ref item = Ref::steal(new_component(schemas, GlobalKind::Type, id.value));
        if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
    }
    return list.release();
}

// An anonymous type gives None; a named one gives its (namespace, local) pair.
PyObject* type_name(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const auto& name = type_def(self).name();
        if (!name) Py_RETURN_NONE;
        return name_pair(*type_set(self), *name);
    });
}
PyObject* type_is_complex(PyObject* self, void*) { return PyBool_FromLong(type_def(self).is_complex()); }
PyObject* type_is_simple(PyObject* self, void*) { return PyBool_FromLong(type_def(self).is_simple()); }
// A simple type always gives False; only a complex type carries the abstract flag.
PyObject* type_abstract(PyObject* self, void*) {
    const model::TypeDefinition& t = type_def(self);
    return PyBool_FromLong(t.is_complex() && t.complex().abstract);
}
// A type recorded as its own base gives None, which is how the top of a chain is reported.
// Otherwise the base goes through type_or_none, so a base the set does not hold also gives None.
PyObject* type_base(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const model::TypeId base = type_def(self).base();
        if (base.value == handle<PyType_>(self).id) Py_RETURN_NONE;
        return type_or_none(type_set(self), base);
    });
}
// Extension or restriction, from the complex part; simple types give None.
PyObject* type_derivation(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const model::TypeDefinition& t = type_def(self);
        if (!t.is_complex()) Py_RETURN_NONE;
        return new_text(model::derivation_method_text(t.complex().derivation));
    });
}
constexpr const char* kDerivesFromNames[] = {"other"};
constexpr Signature kDerivesFromSignature{"derives_from", kDerivesFromNames, 1, 1, 1};
// handle_of accepts only objects whose class is exactly Type, so an Element or any other object is
// refused with a TypeError naming its class.
bool to_type_handle(PyObject* object, const Handle*& out) {
    out = handle_of(object, GlobalKind::Type);
    if (out != nullptr) return true;
    PyErr_Format(PyExc_TypeError, "expected Type, got %s", Py_TYPE(object)->tp_name);
    return false;
}
// A Type from another set gives False at once, compared by the identity of the sets. Otherwise the
// answer is True exactly when other's id appears in this type's base chain.
PyObject* type_derives_from(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&]() -> PyObject* {
        Args parsed;
        if (!parsed.match(kDerivesFromSignature, args, nargs, kwnames)) return nullptr;
        const Handle* other = nullptr;
        if (!parsed.convert<const Handle*>(0, to_type_handle, other)) return nullptr;
        const Handle& h = handle<PyType_>(self);
        if (other->schemas != h.schemas) Py_RETURN_FALSE;
        for (const model::TypeId id : h.schemas->base_chain(model::TypeId(h.id))) {
            if (id.value == other->id) Py_RETURN_TRUE;
        }
        Py_RETURN_FALSE;
    });
}
// Built through type_list, so ids the set does not hold are left out.
PyObject* type_base_chain(PyObject* self, void*) {
    return entry([&] {
        const Handle& h = handle<PyType_>(self);
        return type_list(h.schemas, h.schemas->base_chain(model::TypeId(h.id)));
    });
}
// The attribute uses of this type; a simple type gives an empty list.
PyObject* type_attributes(PyObject* self, void*) {
    return entry([&] { return attribute_uses(type_set(self), model::TypeId(handle<PyType_>(self).id)); });
}
// Simple types give None; the content word comes from the complex part.
PyObject* type_content(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const model::TypeDefinition& t = type_def(self);
        if (!t.is_complex()) Py_RETURN_NONE;
        return new_text(model::content_type_text(t.complex().content_type));
    });
}
// The compiled content models sit in a vector indexed by type id, which may be shorter than the
// type arena or hold empty entries; either case gives None. The word is chosen by the index of the
// model's variant, so kWords must list the words in the order of that variant's alternatives.
PyObject* type_content_model(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const Handle& h = handle<PyType_>(self);
        const auto& content = h.schemas->content;
        if (h.id >= content.size() || !content[h.id]) Py_RETURN_NONE;
        static constexpr const char* kWords[] = {"empty", "automaton", "all"};
        return new_text(kWords[content[h.id]->model.value.index()]);
    });
}
// Complex types give None; the variety comes from the simple part.
PyObject* type_variety(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const model::TypeDefinition& t = type_def(self);
        if (!t.is_simple()) Py_RETURN_NONE;
        return new_text(model::variety_text(t.simple().variety));
    });
}
// No builtin gives None; otherwise the XSD name of the builtin.
PyObject* builtin_word(const std::optional<datatypes::Builtin>& builtin) {
    if (!builtin) Py_RETURN_NONE;
    return new_text(datatypes::xsd_name(*builtin));
}
// Reads the simple part's primitive, while type_builtin reads its builtin; either may be absent
// and then gives None.
PyObject* type_primitive(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const model::TypeDefinition& t = type_def(self);
        if (!t.is_simple()) Py_RETURN_NONE;
        return builtin_word(t.simple().primitive);
    });
}
PyObject* type_builtin(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const model::TypeDefinition& t = type_def(self);
        if (!t.is_simple()) Py_RETURN_NONE;
        return builtin_word(t.simple().builtin);
    });
}
// None when the type is not simple, has no item type, or names one the set does not hold.
PyObject* type_item_type(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const model::TypeDefinition& t = type_def(self);
        if (!t.is_simple() || !t.simple().item_type) Py_RETURN_NONE;
        return type_or_none(type_set(self), *t.simple().item_type);
    });
}
// Unlike the other simple-only getters, a complex type gives an empty list, not None; member ids
// the set does not hold are dropped by type_list.
PyObject* type_member_types(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const model::TypeDefinition& t = type_def(self);
        if (!t.is_simple()) return PyList_New(0);
        return type_list(type_set(self), t.simple().member_types);
    });
}
PyObject* type_doc(PyObject* self, void*) {
    return entry([&] { return annotation_doc(*type_set(self), type_def(self).annotation()); });
}
PyObject* type_appinfo(PyObject* self, void*) {
    return entry([&] { return annotation_appinfo(*type_set(self), type_def(self).annotation()); });
}

// The type whose value space a lexical form is checked against: the content type of a complex
// type with simple content, else the type itself (a complex one then has no value space).
model::TypeId value_type(const model::Schemas& schemas, model::TypeId id) {
    const model::TypeDefinition& t = schemas.types[id];
    if (t.is_complex()) {
        const auto* simple = std::get_if<model::ContentType::Simple>(&t.complex().content_type.value);
        // An unresolved content type falls through to the complex type itself.
        if (simple != nullptr && !simple->type.is_unresolved()) return simple->type;
    }
    return id;
}

// One (prefix, uri) item of the `namespaces` mapping; an empty or None prefix binds the default.
bool to_binding(PyObject* item, datatypes::NamespaceBinding& out) {
    // The item must be a tuple, or a tuple subclass, of exactly two; a list pair or a 3-tuple is
    // refused with TypeError.
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) {
        PyErr_Format(PyExc_TypeError, "expected a (prefix, uri) pair, got %s", Py_TYPE(item)->tp_name);
        return false;
    }
    PyObject* prefix = PyTuple_GET_ITEM(item, 0);
    PyObject* uri = PyTuple_GET_ITEM(item, 1);
    // The prefix may be str or None, the URI only str.
    if (prefix != Py_None && !PyUnicode_Check(prefix)) {
        PyErr_Format(PyExc_TypeError, "expected str or None for a prefix, got %s", Py_TYPE(prefix)->tp_name);
        return false;
    }
    if (!PyUnicode_Check(uri)) {
        PyErr_Format(PyExc_TypeError, "expected str for a namespace URI, got %s", Py_TYPE(uri)->tp_name);
        return false;
    }
    // Reset first so a binding never keeps an earlier prefix. None and the empty string both leave
    // it unset, which binds the default namespace: ("", "urn:x") and (None, "urn:x") give the same
    // binding.
    out.prefix.reset();
    if (prefix != Py_None) {
        std::string text;
        if (!to_text(prefix, text)) return false;
        if (!text.empty()) out.prefix = std::move(text);
    }
    return to_text(uri, out.uri);
}

}  // namespace

// Converts any object with an items() method, such as a dict, into a binding list, in the order
// items() yields its pairs. A null namespaces, meaning the argument was not given, gives an empty
// list.
bool namespace_bindings(PyObject* namespaces, std::vector<datatypes::NamespaceBinding>& out) {
    // Cleared first, so a failure part way leaves only the bindings read before it.
    out.clear();
    if (namespaces == nullptr) return true;
    Ref items = Ref::steal(PyObject_CallMethod(namespaces, "items", nullptr));
    // Any failure of the items() call, whether the method is missing or raised inside, is replaced
    // by one TypeError naming the object's class; if even that name cannot be read, the message
    // ends with an empty name.
    if (!items) {
        PyErr_Clear();
        std::string name;
        Ref type_name = Ref::steal(PyType_GetName(Py_TYPE(namespaces)));
        if (!type_name || !to_text(type_name.get(), name)) {
            PyErr_Clear();
            name.clear();
        }
        PyErr_Format(PyExc_TypeError, "namespaces maps prefixes to namespace URIs, not %s", name.c_str());
        return false;
    }
    Ref iterator = Ref::steal(PyObject_GetIter(items.get()));
    if (!iterator) return false;
    // PyIter_Next gives null both at the end and on an error, so the PyErr_Occurred check after
    // the loop tells the two apart.
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
        datatypes::NamespaceBinding binding;
        if (!to_binding(item.get(), binding)) return false;
        out.push_back(std::move(binding));
    }
    return !PyErr_Occurred();
}

namespace {

// validate and is_valid take the same argument names, lexical then namespaces.
constexpr const char* kValueNames[] = {"lexical", "namespaces"};
constexpr Signature kIsValidSignature{"is_valid", kValueNames, 1, 1, 1};

// The length, in bytes, from which a value is validated with the interpreter lock released.
constexpr std::size_t kLongValue = 1024;

// Validates `lexical` against the type's value type, the way every validation of the set does.
// The validator shares the set's prepared types, so one call prepares at most the type it asks
// about, and the first call on a type pays for it once for the whole set.
template <class Done>
PyObject* run_validator(PyObject* self, const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, Done&& done) {
    // Argument errors are raised here, before any conversion, for both validate and is_valid.
    Args parsed;
    if (!parsed.match(signature, args, nargs, kwnames)) return nullptr;
    // A long value's UTF-8 form is made without the lock, as it is validated; a short one, or
    // one that is not text, is taken as any argument is (and refused the same way).
    StrUtf8 long_text;
    std::string short_text;
    std::string_view lexical;
    PyObject* given = parsed.get(0);
    // Long is judged in code points here but in UTF-8 bytes below. A code point is at least one
    // byte, so a value long here is long below too. A value of 400 three-byte characters (400 code
    // points, 1200 bytes) takes the ordinary conversion, yet is still validated without the lock.
    const bool long_value = PyUnicode_Check(given) && static_cast<std::size_t>(PyUnicode_GET_LENGTH(given)) >= kLongValue;
    // If the unlocked conversion fails with an error set, that error is returned; if it fails
    // without one, the value is converted the ordinary way instead.
    if (long_value && str_utf8_unlocked(given, long_text)) {
        lexical = long_text.text;
    } else {
        if (PyErr_Occurred()) return nullptr;
        if (!parsed.convert<std::string>(0, to_text, short_text)) return nullptr;
        lexical = short_text;
    }
    std::vector<datatypes::NamespaceBinding> bindings;
    // A namespaces argument left out arrives as null and gives no bindings.
    if (!namespace_bindings(parsed.optional(1), bindings)) return nullptr;
    const Handle& h = handle<PyType_>(self);
    const validate::ValueValidator validator = validate::ValueValidator::new_(h.schemas);
    const values::BindingList namespaces{std::span<const datatypes::NamespaceBinding>(bindings)};
    // Checks against value_type, so a complex type with simple content is checked against its
    // content's simple type.
    const model::TypeId type = value_type(*h.schemas, model::TypeId(h.id));
    // A long value against a costly pattern takes seconds: Ctrl-C stops it, and other threads
    // run meanwhile. A short one is checked in less time than the lock takes to change hands.
    SignalChecks signals;
    // The result is an optional so it can be built inside either branch. The Unlocked scope closes
    // before done runs, so done builds Python objects with the lock held again.
    std::optional<validate::Validated> result;
    // Compared in UTF-8 bytes: a 1023-byte value is checked with the lock held, a 1024-byte one
    // without it.
    if (lexical.size() < kLongValue) {
        result.emplace(validator.validate_within(type, lexical, 0, namespaces));
    } else {
        Unlocked unlocked;
        result.emplace(validator.validate_within(type, lexical, 0, namespaces));
    }
    // A signal that arrived during validation is raised now, and the finished result is discarded.
    if (signals.raise_held()) return nullptr;
    return done(*result);
}

constexpr Signature kValidateSignature{"validate", kValueNames, 1, 1, 1};

// A valid value becomes its typed Python value through value_to_py. An invalid one raises the
// class invalid_value_error gives, with the validator's error text, or plain ValueError when that
// class is not available.
PyObject* type_validate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&]() -> PyObject* {
        return run_validator(self, kValidateSignature, args, nargs, kwnames,
                             [](const validate::Validated& result) -> PyObject* {
                                 if (result.ok()) return value_to_py(result.value());
                                 const std::string text = result.error().text();
                                 PyObject* error_class = invalid_value_error();
                                 Ref message = Ref::steal(new_text(text));
                                 if (!message) return nullptr;
                                 PyErr_SetObject(error_class != nullptr ? error_class : PyExc_ValueError,
                                                 message.get());
                                 return nullptr;
                             });
    });
}

// Shares argument checks with validate, so a malformed call still raises; only a value the type
// rejects turns into False.
PyObject* type_is_valid(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&]() -> PyObject* {
        return run_validator(self, kIsValidSignature, args, nargs, kwnames,
                             [](const validate::Validated& result) { return PyBool_FromLong(result.ok()); });
    });
}

// Only the facets the simple type itself carries; a complex type gives None even with simple
// content, unlike facets.
PyObject* type_declared_facets(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const model::TypeDefinition& t = type_def(self);
        if (!t.is_simple()) Py_RETURN_NONE;
        return new_facets(t.simple().facets);
    });
}
// Goes through value_type, so a complex type with simple content reports its content type's
// effective facets. It gives None when that type is not held or is still complex, as for a type
// without simple content.
PyObject* type_facets(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const Handle& h = handle<PyType_>(self);
        const model::TypeId type = value_type(*h.schemas, model::TypeId(h.id));
        if (!h.schemas->types.contains(type) || h.schemas->types[type].is_complex()) Py_RETURN_NONE;
        return new_facets(validate::effective_facets(*h.schemas, type));
    });
}

constexpr const char* kAcceptsNames[] = {"names"};
constexpr Signature kAcceptsSignature{"accepts", kAcceptsNames, 1, 1, 1};
// Reading the names and checking the content model are left to accepts_names, with this type's set
// and id.
PyObject* type_accepts(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&]() -> PyObject* {
        Args parsed;
        if (!parsed.match(kAcceptsSignature, args, nargs, kwnames)) return nullptr;
        const Handle& h = handle<PyType_>(self);
        return accepts_names(h.schemas, model::TypeId(h.id), parsed.get(0));
    });
}

// Each fastcall function is cast through void(*)() to fit the PyCFunction field; METH_FASTCALL |
// METH_KEYWORDS tells CPython which signature to call it with. The array is static and ends with a
// null entry because CPython keeps pointers to it.
PyMethodDef kTypeMethods[] = {
    {"derives_from", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(type_derives_from)),
     METH_FASTCALL | METH_KEYWORDS, kDerivesFromDoc},
    {"accepts", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(type_accepts)),
     METH_FASTCALL | METH_KEYWORDS, kAcceptsDoc},
    {"validate", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(type_validate)),
     METH_FASTCALL | METH_KEYWORDS, kValidateDoc},
    {"is_valid", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(type_is_valid)),
     METH_FASTCALL | METH_KEYWORDS, kIsValidDoc},
    tree_method(Class::Type),
    tree_repr_html_method(Class::Type),
    {nullptr, nullptr, 0, nullptr},
};

// Says complex or simple before the name, e.g. "<Type simple (anonymous)>" for an inline simple
// type.
PyObject* type_repr(PyObject* self) {
    return entry([&] {
        const Handle& h = handle<PyType_>(self);
        const model::TypeDefinition& definition = h.schemas->types[model::TypeId(h.id)];
        std::string text = definition.is_complex() ? "<Type complex " : "<Type simple ";
        text += definition.name() ? h.schemas->interner.display(*definition.name()) : "(anonymous)";
        text += '>';
        return new_text(text);
    });
}

const model::AppInfo& appinfo_of(PyObject* self) { return reinterpret_cast<PyAppInfo*>(self)->appinfo; }
PyObject* appinfo_source(PyObject* self, void*) {
    return entry([&] { return optional_text(appinfo_of(self).source); });
}
PyObject* appinfo_xml(PyObject* self, void*) { return entry([&] { return new_text(appinfo_of(self).xml); }); }
// Gives the source in the optional form and the xml's size in bytes: no source and a 42-byte block
// show as "<AppInfo source=None 42 bytes>".
PyObject* appinfo_repr(PyObject* self) {
    return entry([&] {
        const model::AppInfo& a = appinfo_of(self);
        return new_text("<AppInfo source=" + optional_form(a.source) + " " + std::to_string(a.xml.size()) +
                        " bytes>");
    });
}

// The name as interner.display renders it; unlike element_name, this is one string rather than a
// pair.
template <DeclOf Of>
PyObject* element_qname(PyObject* self, void*) {
    return entry([&] {
        const DeclRef r = Of(self);
        return new_text(r.schemas->interner.display(r.decl().name));
    });
}

PyObject* attribute_qname(PyObject* self, void*) {
    return entry([&] {
        const Handle& h = handle<PyAttribute>(self);
        return new_text(h.schemas->interner.display(h.schemas->attributes[model::AttributeId(h.id)].name));
    });
}

// An anonymous type has no name and gives None.
PyObject* type_qname(PyObject* self, void*) {
    return entry([&]() -> PyObject* {
        const Handle& h = handle<PyType_>(self);
        const auto& name = h.schemas->types[model::TypeId(h.id)].name();
        if (!name) Py_RETURN_NONE;
        return new_text(h.schemas->interner.display(*name));
    });
}

const DocumentRecord& document(PyObject* self) { return reinterpret_cast<PyDocument*>(self)->document; }

PyObject* document_uri(PyObject* self, void*) { return entry([&] { return new_text(document(self).uri); }); }
PyObject* document_target_namespace(PyObject* self, void*) {
    return entry([&] { return optional_text(document(self).target_namespace); });
}
PyObject* document_chameleon(PyObject* self, void*) {
    return PyBool_FromLong(document(self).chameleon);
}
PyObject* document_version(PyObject* self, void*) {
    return entry([&] { return optional_text(document(self).version); });
}
// A document read from "a.xsd" with no target namespace shows as "<Document a.xsd ns=None>".
PyObject* document_repr(PyObject* self) {
    return entry([&] {
        const DocumentRecord& d = document(self);
        return new_text("<Document " + d.uri + " ns=" + optional_form(d.target_namespace) + ">");
    });
}
// Documents compare by content, so two sets built from the same files list equal documents.
bool documents_equal(PyObject* self, PyObject* other) {
    const DocumentRecord& a = document(self);
    const DocumentRecord& b = document(other);
    return a.uri == b.uri && a.target_namespace == b.target_namespace && a.chameleon == b.chameleon &&
           a.version == b.version;
}
// Over the URI and the namespace only: every pair of equal documents agrees on both.
Py_hash_t document_hash(PyObject* self) {
    // The bytes hashed are the URI, a 0xff byte, an eight-byte little-endian flag of 1 or 0 for
    // whether a namespace is present, then, when present, the namespace and another 0xff. The flag
    // keeps a missing namespace apart from an empty one.
    const DocumentRecord& d = document(self);
    std::string bytes = d.uri;
    bytes += '\xff';
    const std::uint64_t present = d.target_namespace ? 1 : 0;
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>((present >> (8 * i)) & 0xff);
    if (d.target_namespace) {
        bytes += *d.target_namespace;
        bytes += '\xff';
    }
    const auto value = static_cast<Py_hash_t>(SipHash13::of(bytes));
    // CPython reads -1 from tp_hash as an error, so that one value is moved to -2.
    return value == -1 ? -2 : value;
}

// Element's getter table; each table ends with the all-null entry CPython stops at.
PyGetSetDef kElementGetters[] = {
    {"name", element_name<element_ref>, nullptr, kElementNameDoc, nullptr},
    {"qname", element_qname<element_ref>, nullptr, kElementQnameDoc, nullptr},
    {"local_name", element_local_name<element_ref>, nullptr, kLocalNameDoc, nullptr},
    {"namespace", element_namespace<element_ref>, nullptr, kNamespaceDoc, nullptr},
    {"type", element_type<element_ref>, nullptr, kElementTypeDoc, nullptr},
    {"nillable", element_nillable<element_ref>, nullptr, kNillableDoc, nullptr},
    {"abstract", element_abstract<element_ref>, nullptr, kAbstractDoc, nullptr},
    {"is_global", element_is_global<element_ref>, nullptr, kIsGlobalDoc, nullptr},
    {"substitutes", element_substitutes<element_ref>, nullptr, kSubstitutesDoc, nullptr},
    {"default", element_default<element_ref>, nullptr, kElementDefaultDoc, nullptr},
    {"fixed", element_fixed<element_ref>, nullptr, kElementFixedDoc, nullptr},
    {"doc", element_doc<element_ref>, nullptr, kDocDoc, nullptr},
    {"appinfo", element_appinfo<element_ref>, nullptr, kAppinfoDoc, nullptr},
    {"children", children_getter<decl_parent<element_ref>>, nullptr, kElementChildrenDoc, nullptr},
    {"attributes", element_attributes<element_ref>, nullptr, kElementAttributesDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
// The same getters as Element, read through child_ref and with Child docstrings, plus repeats,
// optional and element.
PyGetSetDef kChildGetters[] = {
    {"name", element_name<child_ref>, nullptr, kElementNameDoc, nullptr},
    {"qname", element_qname<child_ref>, nullptr, kElementQnameDoc, nullptr},
    {"local_name", element_local_name<child_ref>, nullptr, kLocalNameDoc, nullptr},
    {"namespace", element_namespace<child_ref>, nullptr, kNamespaceDoc, nullptr},
    {"type", element_type<child_ref>, nullptr, kElementTypeDoc, nullptr},
    {"nillable", element_nillable<child_ref>, nullptr, kChildNillableDoc, nullptr},
    {"abstract", element_abstract<child_ref>, nullptr, kChildAbstractDoc, nullptr},
    {"is_global", element_is_global<child_ref>, nullptr, kChildIsGlobalDoc, nullptr},
    {"substitutes", element_substitutes<child_ref>, nullptr, kChildSubstitutesDoc, nullptr},
    {"default", element_default<child_ref>, nullptr, kElementDefaultDoc, nullptr},
    {"fixed", element_fixed<child_ref>, nullptr, kElementFixedDoc, nullptr},
    {"doc", element_doc<child_ref>, nullptr, kDocDoc, nullptr},
    {"appinfo", element_appinfo<child_ref>, nullptr, kAppinfoDoc, nullptr},
    {"children", children_getter<decl_parent<child_ref>>, nullptr, kChildChildrenDoc, nullptr},
    {"attributes", element_attributes<child_ref>, nullptr, kChildAttributesDoc, nullptr},
    {"repeats", child_repeats, nullptr, kRepeatsDoc, nullptr},
    {"optional", child_optional, nullptr, kOptionalDoc, nullptr},
    {"element", child_element, nullptr, kChildElementDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyGetSetDef kAttributeGetters[] = {
    {"name", attribute_name, nullptr, kPairNameDoc, nullptr},
    {"qname", attribute_qname, nullptr, kAttributeQnameDoc, nullptr},
    {"local_name", attribute_local_name, nullptr, kLocalNameDoc, nullptr},
    {"type", attribute_type, nullptr, kAttributeTypeDoc, nullptr},
    {"default", attribute_default, nullptr, kAttributeDefaultDoc, nullptr},
    {"fixed", attribute_fixed, nullptr, kAttributeFixedDoc, nullptr},
    {"doc", attribute_doc, nullptr, kDocDoc, nullptr},
    {"appinfo", attribute_appinfo, nullptr, kAppinfoDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
// Type's getters; its children come from its own content through type_parent.
PyGetSetDef kTypeGetters[] = {
    {"name", type_name, nullptr, kTypeNameDoc, nullptr},
    {"qname", type_qname, nullptr, kTypeQnameDoc, nullptr},
    {"is_complex", type_is_complex, nullptr, kIsComplexDoc, nullptr},
    {"is_simple", type_is_simple, nullptr, kIsSimpleDoc, nullptr},
    {"abstract", type_abstract, nullptr, kTypeAbstractDoc, nullptr},
    {"base", type_base, nullptr, kBaseDoc, nullptr},
    {"derivation", type_derivation, nullptr, kDerivationDoc, nullptr},
    {"base_chain", type_base_chain, nullptr, kBaseChainDoc, nullptr},
    {"attributes", type_attributes, nullptr, kTypeAttributesDoc, nullptr},
    {"children", children_getter<type_parent>, nullptr, kTypeChildrenDoc, nullptr},
    {"content", type_content, nullptr, kContentDoc, nullptr},
    {"content_model", type_content_model, nullptr, kContentModelDoc, nullptr},
    {"variety", type_variety, nullptr, kVarietyDoc, nullptr},
    {"primitive", type_primitive, nullptr, kPrimitiveDoc, nullptr},
    {"builtin", type_builtin, nullptr, kBuiltinDoc, nullptr},
    {"item_type", type_item_type, nullptr, kItemTypeDoc, nullptr},
    {"member_types", type_member_types, nullptr, kMemberTypesDoc, nullptr},
    {"declared_facets", type_declared_facets, nullptr, kDeclaredFacetsDoc, nullptr},
    {"facets", type_facets, nullptr, kFacetsDoc, nullptr},
    {"doc", type_doc, nullptr, kDocDoc, nullptr},
    {"appinfo", type_appinfo, nullptr, kTypeAppinfoDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyGetSetDef kDocumentGetters[] = {
    {"uri", document_uri, nullptr, kUriDoc, nullptr},
    {"target_namespace", document_target_namespace, nullptr, kTargetNamespaceDoc, nullptr},
    {"chameleon", document_chameleon, nullptr, kChameleonDoc, nullptr},
    {"version", document_version, nullptr, kVersionDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
// A methods table holding only the terminator, for Attribute, which has no methods.
PyMethodDef kNoMethods[] = {
    {nullptr, nullptr, 0, nullptr},
};
PyMethodDef kElementMethods[] = {
    tree_method(Class::Element),
    tree_repr_html_method(Class::Element),
    {nullptr, nullptr, 0, nullptr},
};
PyGetSetDef kAttributeUseGetters[] = {
    {"attribute", use_attribute, nullptr, kUseAttributeDoc, nullptr},
    {"name", use_name, nullptr, kPairNameDoc, nullptr},
    {"local_name", use_local_name, nullptr, kLocalNameDoc, nullptr},
    {"type", use_type, nullptr, kAttributeTypeDoc, nullptr},
    {"required", use_required, nullptr, kRequiredDoc, nullptr},
    {"use", use_use, nullptr, kUseDoc, nullptr},
    {"fixed", use_fixed, nullptr, kUseFixedDoc, nullptr},
    {"default", use_default, nullptr, kUseDefaultDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyGetSetDef kAppInfoGetters[] = {
    {"source", appinfo_source, nullptr, kSourceDoc, nullptr},
    {"xml", appinfo_xml, nullptr, kXmlDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The static slot array is built on the first call for each Record and kept for the process, as
// ClassBody requires; the getters, repr and methods passed on a later call for the same Record
// would not be used.
template <class Record>
ClassBody handle_body(PyGetSetDef* getters, reprfunc repr, PyMethodDef* methods) {
    static const PyType_Slot slots[] = {
        {Py_tp_methods, methods},
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&Record::handle>)},
        {Py_tp_getset, getters},
        {Py_tp_repr, reinterpret_cast<void*>(repr)},
        {Py_tp_hash, reinterpret_cast<void*>(handle_hash<Record>)},
        {Py_tp_richcompare, reinterpret_cast<void*>(equality_compare<handles_equal<Record>>)},
    };
    return {sizeof(Record), slots};
}

// A handle that behaves as its children: sized, iterable and subscriptable by child name.
template <class Record, ParentOf In>
ClassBody parent_body(PyGetSetDef* getters, reprfunc repr, PyMethodDef* methods) {
    // The same slots as handle_body, plus __iter__, __len__ and __getitem__ from the children
    // templates instantiated with In.
    static const PyType_Slot slots[] = {
        {Py_tp_methods, methods},
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&Record::handle>)},
        {Py_tp_getset, getters},
        {Py_tp_repr, reinterpret_cast<void*>(repr)},
        {Py_tp_hash, reinterpret_cast<void*>(handle_hash<Record>)},
        {Py_tp_richcompare, reinterpret_cast<void*>(equality_compare<handles_equal<Record>>)},
        {Py_tp_iter, reinterpret_cast<void*>(children_iter<In>)},
        {Py_mp_length, reinterpret_cast<void*>(children_len<In>)},
        {Py_mp_subscript, reinterpret_cast<void*>(children_item<In>)},
    };
    return {sizeof(Record), slots};
}

}  // namespace

// Element's children are those of its declared type, through decl_parent<element_ref>.
ClassBody element_body() {
    return parent_body<PyElement, decl_parent<element_ref>>(kElementGetters, element_repr, kElementMethods);
}
// Attribute is a plain handle with no children protocol and no methods.
ClassBody attribute_body() { return handle_body<PyAttribute>(kAttributeGetters, attribute_repr, kNoMethods); }
// Type's children are its own content, through type_parent.
ClassBody type_body() { return parent_body<PyType_, type_parent>(kTypeGetters, type_repr, kTypeMethods); }

// Renders the child's declaration through element_tree_call; the occurrence flags play no part.
PyObject* child_tree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const ChildRecord& r = reinterpret_cast<PyChild*>(self)->record;
    return element_tree_call(*r.schemas, r.element, args, nargs, kwnames);
}

PyObject* child_repr_html(PyObject* self, PyObject*) {
    const ChildRecord& r = reinterpret_cast<PyChild*>(self)->record;
    return element_repr_html(*r.schemas, r.element);
}

// Child's methods are written out here because they read the element id from the ChildRecord, not
// from a Handle.
PyMethodDef kChildMethods[] = {
    {"tree", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(child_tree)), METH_FASTCALL | METH_KEYWORDS,
     kChildTreeDoc},
    {"_repr_html_", child_repr_html, METH_NOARGS, kChildReprHtmlDoc},
    {nullptr, nullptr, 0, nullptr},
};

// Child gets Element's children protocol through decl_parent<child_ref>, but hashes and compares
// with its flags through child_hash and children_equal.
ClassBody child_body() {
    static const PyType_Slot slots[] = {
        {Py_tp_methods, kChildMethods},
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&PyChild::record>)},
        {Py_tp_getset, kChildGetters},
        {Py_tp_repr, reinterpret_cast<void*>(child_repr)},
        {Py_tp_hash, reinterpret_cast<void*>(child_hash)},
        {Py_tp_richcompare, reinterpret_cast<void*>(equality_compare<children_equal>)},
        {Py_tp_iter, reinterpret_cast<void*>(children_iter<decl_parent<child_ref>>)},
        {Py_mp_length, reinterpret_cast<void*>(children_len<decl_parent<child_ref>>)},
        {Py_mp_subscript, reinterpret_cast<void*>(children_item<decl_parent<child_ref>>)},
    };
    return {sizeof(PyChild), slots};
}

// Document has no methods slot; it compares by content through documents_equal.
ClassBody document_body() {
    static const PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&PyDocument::document>)},
        {Py_tp_getset, kDocumentGetters},
        {Py_tp_repr, reinterpret_cast<void*>(document_repr)},
        {Py_tp_hash, reinterpret_cast<void*>(document_hash)},
        {Py_tp_richcompare, reinterpret_cast<void*>(equality_compare<documents_equal>)},
    };
    return {sizeof(PyDocument), slots};
}

ClassBody attribute_use_body() {
    static const PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&PyAttributeUse::record>)},
        {Py_tp_getset, kAttributeUseGetters},
        {Py_tp_repr, reinterpret_cast<void*>(use_repr)},
        {Py_tp_hash, reinterpret_cast<void*>(use_hash)},
        {Py_tp_richcompare, reinterpret_cast<void*>(equality_compare<uses_equal>)},
    };
    return {sizeof(PyAttributeUse), slots};
}

// No hash or comparison slot, so AppInfo objects keep the identity-based ones inherited from
// object.
ClassBody appinfo_body() {
    static const PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<&PyAppInfo::appinfo>)},
        {Py_tp_getset, kAppInfoGetters},
        {Py_tp_repr, reinterpret_cast<void*>(appinfo_repr)},
    };
    return {sizeof(PyAppInfo), slots};
}

// No annotation, or one the set does not hold, gives an empty list rather than None, through the
// local empty vector. Each AppInfo object is copy-constructed from its entry, so it does not refer
// back to the set.
PyObject* annotation_appinfo(const model::Schemas& schemas, const std::optional<model::AnnotationId>& annotation) {
    const bool present = annotation && schemas.annotations.contains(*annotation);
    const std::vector<model::AppInfo> none;
    const std::vector<model::AppInfo>& entries = present ? schemas.annotations[*annotation].appinfo : none;
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(entries.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PyObject* item = make_instance<&PyAppInfo::appinfo>(Class::AppInfo, entries[i]);
        if (item == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

// None when there is no annotation, the set does not hold it, or it has no documentation. Entries
// are joined with a blank line, so ["a", "b"] gives "a\n\nb".
PyObject* annotation_doc(const model::Schemas& schemas, const std::optional<model::AnnotationId>& annotation) {
    if (!annotation || !schemas.annotations.contains(*annotation)) Py_RETURN_NONE;
    const std::vector<std::string>& entries = schemas.annotations[*annotation].documentation;
    if (entries.empty()) Py_RETURN_NONE;
    std::string text = entries.front();
    for (std::size_t i = 1; i < entries.size(); ++i) {
        text += "\n\n";
        text += entries[i];
    }
    return new_text(text);
}

// A simple type gives an empty list. Each AttributeUse record gets the set pointer and a copy of
// its use, and goes into a list made at full size.
PyObject* attribute_uses(const std::shared_ptr<const model::Schemas>& schemas, model::TypeId type) {
    const model::TypeDefinition& definition = schemas->types[type];
    const std::vector<model::AttributeUse> none;
    const std::vector<model::AttributeUse>& uses =
        definition.is_complex() ? definition.complex().attribute_uses : none;
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(uses.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < uses.size(); ++i) {
        PyObject* item =
            make_instance<&PyAttributeUse::record>(Class::AttributeUse, AttributeUseRecord{schemas, uses[i]});
        if (item == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

// Makes a handle of the class for kind, holding the set pointer and the id; the id is not looked
// up here.
PyObject* new_component(const std::shared_ptr<const model::Schemas>& schemas, GlobalKind kind, std::uint32_t id) {
    switch (kind) {
    case GlobalKind::Element: return make_instance<&PyElement::handle>(Class::Element, Handle{schemas, id});
    case GlobalKind::Type: return make_instance<&PyType_::handle>(Class::Type, Handle{schemas, id});
    case GlobalKind::Attribute:
        return make_instance<&PyAttribute::handle>(Class::Attribute, Handle{schemas, id});
    }
    return nullptr;
}

// Gives the Handle inside object only when its class is exactly the one for kind; these classes
// cannot be subclassed, so no subclass check is needed. If the class cannot be made, the error is
// cleared and the answer is null, the same as a mismatch.
const Handle* handle_of(PyObject* object, GlobalKind kind) {
    PyTypeObject* type = class_type(class_of(kind));
    if (type == nullptr) {
        PyErr_Clear();
        return nullptr;
    }
    if (Py_TYPE(object) != type) return nullptr;
    switch (kind) {
    case GlobalKind::Element: return &handle<PyElement>(object);
    case GlobalKind::Type: return &handle<PyType_>(object);
    case GlobalKind::Attribute: return &handle<PyAttribute>(object);
    }
    return nullptr;
}

// Resolves the namespace id to text now, so the DocumentRecord holds plain strings and no pointer
// to the set.
PyObject* new_document(const model::Schemas& schemas, const model::SourceDocument& source) {
    DocumentRecord record;
    record.uri = source.uri;
    if (source.target_namespace) {
        record.target_namespace = std::string(schemas.interner.text(source.target_namespace->id));
    }
    record.chameleon = source.chameleon;
    record.version = source.version;
    return make_instance<&PyDocument::document>(Class::Document, std::move(record));
}

}  // namespace velmor::python
