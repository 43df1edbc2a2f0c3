import gc
import pathlib

import pytest

import velmor

from conftest import UBL_INVOICE

SchemaSet = velmor.SchemaSet
DATA = pathlib.Path(__file__).resolve().parent.parent / "data" / "python"
XS = "{http://www.w3.org/2001/XMLSchema}"
XML = "{http://www.w3.org/XML/1998/namespace}"
PREDECLARED = (XS, XML, "{http://www.w3.org/2001/XMLSchema-instance}")
# Sorted by UTF-8 bytes: "{" after ASCII letters and "_", and before every non-ASCII letter.
NAMES = ["Zed", "x", "{urn:a}_under", "{urn:a}order", "{urn:a}x", "été"]


@pytest.fixture(scope="module")
def schemas():
    return SchemaSet.from_file(DATA / "names.xsd")


@pytest.fixture(scope="module")
def empty():
    return SchemaSet.from_file(DATA / "no-globals.xsd")


def test_mapping_protocol_in_name_order(schemas):
    assert len(schemas) == 6
    assert schemas.keys() == NAMES and list(schemas) == NAMES
    assert [e.qname for e in schemas.values()] == NAMES
    assert [(n, e.qname) for n, e in schemas.items()] == [(n, n) for n in NAMES]
    as_dict = dict(schemas)
    assert list(as_dict) == NAMES and all(type(e) is velmor.Element for e in as_dict.values())


@pytest.mark.parametrize("name, qname", [
    ("x", "x"), ("{}x", "x"), (("", "x"), "x"), ((None, "x"), "x"),
    ("{urn:a}x", "{urn:a}x"), (("urn:a", "x"), "{urn:a}x"), (("urn:a", "_under"), "{urn:a}_under"),
])
def test_every_name_form(schemas, name, qname):
    assert name in schemas
    assert schemas[name].qname == qname
    assert schemas.get(name) == schemas[name] == schemas.get(name=name, default=0)
    assert schemas.element(name) == schemas[name] == schemas.elements[name]


@pytest.mark.parametrize("name, text", [
    ("nope", "'nope' is not an element this schema declares"),
    ("{urn:nowhere}x", "'{urn:nowhere}x' is not an element this schema declares"),
    ("xs:string", "'xs:string' is not an element this schema declares"),
    ("{urn:a}t", "'{urn:a}t' is not an element but a type; use schemas.types[...]"),
    ("{urn:a}att", "'{urn:a}att' is not an element but an attribute; use schemas.attributes[...]"),
    (XS + "string", f"'{XS}string' is not an element this schema declares"),
    (42, "42 is not an element this schema declares"),
    (("urn:a", "x", "y"), "('urn:a', 'x', 'y') is not an element this schema declares"),
    ("{urn:a", "'{urn:a' is not an element this schema declares"),
    (("urn:a", 5), "('urn:a', 5) is not an element this schema declares"),
])
def test_names_that_are_not_elements(schemas, name, text):
    assert name not in schemas
    assert schemas.get(name) is None and schemas.get(name, "d") == "d"
    with pytest.raises(KeyError) as raised:
        schemas[name]
    assert raised.value.args == (text,)


def test_a_name_whose_repr_fails_is_that_name(schemas):
    class Odd:
        def __repr__(self):
            raise RuntimeError

    with pytest.raises(KeyError) as raised:
        schemas.types[Odd()]
    assert raised.value.args == ("that name is not a type this schema declares",)


@pytest.mark.parametrize("call, error, text", [
    (lambda s: s.element(42), TypeError, "a name is '{ns}local', 'local' or (namespace, local), not int"),
    (lambda s: s.type(b"x"), TypeError, "a name is '{ns}local', 'local' or (namespace, local), not bytes"),
    (lambda s: s.element(("urn:a", "x", "y")), ValueError, "a name tuple must be (namespace, local)"),
    (lambda s: s.attribute(("urn:a",)), ValueError, "a name tuple must be (namespace, local)"),
    (lambda s: s.element("{urn:a"), ValueError, "unterminated '{' in Clark notation"),
    (lambda s: s.element(("urn:a", 5)), TypeError, None),
    (lambda s: s.element((5, "x")), TypeError, None),
    (lambda s: s.element("urn:a", 5), TypeError, None),
    (lambda s: s.element(5, "x"), TypeError, None),
    (lambda s: s.element(namespace="urn:a"), TypeError, None),
    (lambda s: s.element("a", "b", "c"), TypeError, None),
])
def test_direct_lookup_errors(schemas, call, error, text):
    with pytest.raises(error) as raised:
        call(schemas)
    if text is not None:
        assert str(raised.value) == text


@pytest.mark.parametrize("call, qname", [
    (lambda s: s.element("urn:a", "x"), "{urn:a}x"),
    (lambda s: s.element("", "x"), "x"),
    (lambda s: s.element(None, "x"), "x"),
    (lambda s: s.element("{urn:a}x", "y"), None),
    (lambda s: s.element("{urn:a}x", None), "{urn:a}x"),
    (lambda s: s.type("urn:a", "x"), "{urn:a}x"),
    (lambda s: s.type("{urn:a}order"), None),
    (lambda s: s.type(XS + "string"), XS + "string"),
    (lambda s: s.type(None, "string"), None),
    (lambda s: s.attribute(XML + "lang"), XML + "lang"),
    (lambda s: s.attribute(("urn:a", "att")), "{urn:a}att"),
    (lambda s: s.attribute("never-interned"), None),
])
def test_direct_lookups_see_every_global(schemas, call, qname):
    found = call(schemas)
    # A handle is sized by its children, so one without children is falsy: test for None.
    assert (None if found is None else found.qname) == qname


def test_counts_documents_and_repr(schemas, empty):
    assert list(schemas.counts) == ["annotations", "attribute_groups", "attributes", "elements",
                                    "identity_constraints", "model_groups", "particles", "types"]
    assert schemas.counts["types"] >= 51 + len(schemas.types) and schemas.counts["elements"] == 7
    assert [(d.uri.rsplit("/", 1)[-1], d.target_namespace, d.chameleon)
            for d in schemas.documents] == [("names.xsd", "urn:a", False),
                                            ("names-none.xsd", None, False)]
    assert repr(schemas) == "<SchemaSet 2 documents, 6 elements, 2 types>"
    assert repr(empty) == "<SchemaSet 1 document, 0 elements, 0 types>"
    assert len(empty) == 0 and empty.keys() == [] and list(empty) == []
    assert len(empty.types) == 0 and empty.counts["types"] >= 51


@pytest.mark.parametrize("view, names", [
    ("elements", NAMES),
    ("types", ["{urn:a}t", "{urn:a}x"]),
    ("attributes", ["{urn:a}att"]),
])
def test_views_list_their_kind_in_name_order(schemas, view, names):
    components = getattr(schemas, view)
    assert type(components) is velmor.NamedComponents and getattr(schemas, view) is not components
    assert len(components) == len(names) and components.keys() == names
    assert [c.qname for c in components] == names == [c.qname for c in components.values()]
    assert [(n, c.qname) for n, c in components.items()] == [(n, n) for n in names]
    assert repr(components) == repr(components.values())
    for position, name in enumerate(names):
        assert components[position] == components[name] == components[position - len(names)]
        assert components[position] in components and name in components
        assert components.get(name) == components[name]


@pytest.mark.parametrize("view, key, error, text", [
    ("elements", 6, IndexError, "an element index out of range"),
    ("elements", -7, IndexError, "an element index out of range"),
    ("types", 2, IndexError, "a type index out of range"),
    ("attributes", -2, IndexError, "an attribute index out of range"),
    ("elements", 1.0, KeyError, "1.0 is not an element this schema declares"),
    ("elements", 2 ** 80, KeyError, f"{2 ** 80} is not an element this schema declares"),
    ("elements", slice(0, 2), KeyError, "slice(0, 2, None) is not an element this schema declares"),
    ("types", "{urn:a}order", KeyError, "'{urn:a}order' is not a type but an element; use schemas[...]"),
    ("types", XS + "string", KeyError, f"'{XS}string' is not a type this schema declares"),
    ("attributes", "{urn:a}x", KeyError, "'{urn:a}x' is not an attribute but an element; use schemas[...]"),
    ("attributes", XML + "lang", KeyError, f"'{XML}lang' is not an attribute this schema declares"),
    ("elements", "{urn:a}t", KeyError, "'{urn:a}t' is not an element but a type; use schemas.types[...]"),
    ("types", "{urn:a}att", KeyError, "'{urn:a}att' is not a type but an attribute; use schemas.attributes[...]"),
    ("types", ("a", "b", "c"), KeyError, "('a', 'b', 'c') is not a type this schema declares"),
])
def test_view_lookup_errors(schemas, view, key, error, text):
    components = getattr(schemas, view)
    with pytest.raises(error) as raised:
        components[key]
    assert raised.value.args == (text,)
    if error is KeyError:
        assert key not in components and components.get(key, "d") == "d"


def test_positions_and_empty_views(schemas, empty):
    assert schemas.elements[True] == schemas.elements[1]
    assert schemas.elements[False].qname == "Zed"

    class Position:
        def __index__(self):
            return -1

    assert schemas.elements[Position()].qname == "été"
    with pytest.raises(IndexError) as raised:
        empty.types[0]
    assert str(raised.value) == "a type index out of range"
    assert list(empty.elements) == [] and repr(empty.attributes) == "[]"


def test_view_membership_of_handles(schemas):
    other = SchemaSet.from_file(DATA / "names.xsd")
    element = schemas.elements["{urn:a}x"]
    assert element in schemas.elements and element not in other.elements
    assert element not in schemas.types and schemas.types["{urn:a}x"] not in schemas.elements
    assert element not in schemas  # only names are keys of the set
    assert schemas.type(XS + "string") not in schemas.types
    assert schemas.attribute(XML + "lang") not in schemas.attributes
    assert schemas.attributes.get(XML + "lang") is None
    assert 42 not in schemas.elements and ("a",) not in schemas.types


def test_handles_compare_by_set_and_id(schemas):
    a, b = schemas["x"], schemas.element(None, "x")
    assert a == b and hash(a) == hash(b) and a is not b
    assert a != schemas["{urn:a}x"] and len({a, b, schemas["Zed"]}) == 2
    assert a.__eq__(schemas.types["{urn:a}x"]) is NotImplemented
    with pytest.raises(TypeError):
        a < b


def test_name_iterator_is_a_snapshot_that_counts_down(schemas):
    names = iter(schemas)
    assert type(names) is velmor.NameIterator and iter(names) is names
    lengths = [len(names)]
    for expected in NAMES:
        assert next(names) == expected
        lengths.append(len(names))
    assert lengths == [6, 5, 4, 3, 2, 1, 0]
    for _ in range(3):
        with pytest.raises(StopIteration):
            next(names)
        assert len(names) == 0


@pytest.mark.parametrize("owner, member, signature", [
    (SchemaSet, "get", "($self, name, default=None)"),
    (SchemaSet, "keys", "($self)"),
    (SchemaSet, "values", "($self)"),
    (SchemaSet, "items", "($self)"),
    (SchemaSet, "element", "($self, namespace, local=None, /)"),
    (SchemaSet, "type", "($self, namespace, local=None, /)"),
    (SchemaSet, "attribute", "($self, namespace, local=None, /)"),
    (velmor.NamedComponents, "get", "($self, name, default=None)"),
    (velmor.NamedComponents, "keys", "($self)"),
    (velmor.NamedComponents, "values", "($self)"),
    (velmor.NamedComponents, "items", "($self)"),
])
def test_text_signatures(owner, member, signature):
    assert getattr(owner, member).__text_signature__ == signature


@pytest.mark.parametrize("prop, doc_start", [
    ("elements", "Every global element declaration, in name order and by name.\n"),
    ("types", "Every global type definition *this schema* declares, in name order and\n"),
    ("attributes", "Every global attribute declaration *this schema* declares, in name\n"),
    ("documents", "The documents this schema set was built from."),
    ("counts", "Component tallies — types, elements, particles and the rest — for\n"),
])
def test_property_docstrings(prop, doc_start):
    assert getattr(SchemaSet, prop).__doc__.startswith(doc_start)


def test_ubl_names_resolve_through_every_form():
    schemas, _ = velmor.load(UBL_INVOICE)
    keys = schemas.keys()
    assert len(keys) == len(schemas) > 2000 and keys == sorted(keys, key=lambda k: k.encode())
    assert all(name in schemas and schemas[name].qname == name for name in keys)
    for view in (schemas.types, schemas.attributes):
        assert all(not name.startswith(PREDECLARED) for name in view.keys())
    invoice = next(name for name in keys if name.endswith("}Invoice"))
    pair = tuple(invoice[1:].split("}"))
    assert schemas.element(*pair) == schemas[pair] == schemas.elements[invoice] == schemas[invoice]


def test_views_iterators_and_handles_outlive_their_set():
    schemas = SchemaSet.from_file(DATA / "names.xsd")
    kept = (schemas["x"], schemas.types, iter(schemas), schemas.documents)
    del schemas
    gc.collect()
    element, types, names, documents = kept
    assert element.qname == "x" and types.keys() == ["{urn:a}t", "{urn:a}x"]
    assert next(names) == "Zed" and documents[1].target_namespace is None
