import pathlib

import pytest

import velmor
from velmor import SchemaSet

from conftest import UBL_INVOICE

DATA = pathlib.Path(__file__).resolve().parent.parent / "data" / "python"
XS = "{http://www.w3.org/2001/XMLSchema}"


@pytest.fixture(scope="module")
def schemas():
    return SchemaSet.from_file(DATA / "components.xsd")


def test_children_of_an_element_its_type_and_a_child(schemas):
    report = schemas["{urn:c}report"]
    # The abstract head stands for its members, which repeat and may be left out.
    assert [repr(c) for c in report.children] == ["<Child note?>", "<Child circle+?>", "<Child square+?>"]
    assert report.children == report.type.children == list(report) == list(report.type)
    assert len(report) == len(report.type) == 3
    derived = schemas.type("{urn:c}derived")
    assert [(c.local_name, c.repeats, c.optional) for c in derived] == [("a", False, False), ("b", False, False)]
    label = schemas["{urn:c}label"]
    assert len(label) == 0 and list(label) == [] and label.children == []


def test_child_lookup_by_each_form_of_name(schemas):
    report = schemas["{urn:c}report"]
    note = report["note"]
    assert isinstance(note, velmor.Child)
    assert note == report[("urn:c", "note")] == report["{urn:c}note"] == report.children[0]
    assert report.type["note"] == note
    circle = report["circle"]
    assert circle.element == schemas["{urn:c}circle"]
    assert circle != schemas["{urn:c}circle"] and schemas["{urn:c}circle"] != circle
    assert hash(circle) == hash(circle.element)
    assert len({report["note"], report["note"], circle}) == 2


@pytest.mark.parametrize("owner, key, message", [
    ("report", "nope", "{urn:c}report has no child 'nope'"),
    ("report", 42, "{urn:c}report has no child 42"),
    ("report", "{urn:other}note", "{urn:c}report has no child '{urn:other}note'"),
    ("label", "x", "{urn:c}label has no child 'x'"),
])
def test_missing_children(schemas, owner, key, message):
    with pytest.raises(KeyError) as caught:
        schemas["{urn:c}" + owner][key]
    assert caught.value.args == (message,)


def test_anonymous_type_owner_and_children_of_a_child(schemas):
    with pytest.raises(KeyError) as caught:
        schemas["{urn:c}report"].type["x"]
    assert caught.value.args == ("(anonymous) has no child 'x'",)
    note = schemas["{urn:c}report"]["note"]
    assert len(note) == 0 and note.children == []
    with pytest.raises(KeyError) as caught:
        note["x"]
    assert caught.value.args == ("{urn:c}note has no child 'x'",)


def test_child_properties(schemas):
    report = schemas["{urn:c}report"]
    note, circle = report["note"], report["circle"]
    assert note.name == ("urn:c", "note") and note.qname == "{urn:c}note" and note.namespace == "urn:c"
    assert note.type == schemas.type(XS + "string")
    assert (note.repeats, note.optional, note.is_global) == (False, True, False)
    assert (circle.repeats, circle.optional, circle.is_global) == (True, True, True)
    assert circle.substitutes == [schemas["{urn:c}circle"]]
    assert (note.nillable, note.abstract, note.default, note.fixed, note.doc, note.appinfo) == (
        False, False, None, None, None, [])
    assert note.attributes == []
    with pytest.raises(TypeError):
        note < circle


@pytest.mark.parametrize("prop, doc_start", [
    ("nillable", "Whether an instance may say `xsi:nil=\"true\"` here."),
    ("repeats", "Whether it may appear here more than once"),
    ("element", "The declaration on its own"),
    ("children", "The elements that may appear inside this child, in turn."),
])
def test_child_docstrings(prop, doc_start):
    assert getattr(velmor.Child, prop).__doc__.startswith(doc_start)


def test_child_iterator(schemas):
    it = iter(schemas.type("{urn:c}derived"))
    assert type(it) is velmor.ChildIterator and iter(it) is it
    assert len(it) == 2
    assert next(it).local_name == "a" and len(it) == 1
    assert next(it).local_name == "b"
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(it)
        assert len(it) == 0


@pytest.mark.parametrize("type_name, names, expected", [
    ("{urn:c}derived", ["a", "b"], True),
    ("{urn:c}derived", ("{urn:c}a", ("urn:c", "b")), True),
    ("{urn:c}derived", ["b", "a"], False),
    ("{urn:c}derived", ["a"], False),
    ("{urn:c}derived", [], False),
    ("{urn:c}derived", ["zzz"], False),
    ("{urn:c}derived", ["a", "b", "a"], False),
    ("{urn:c}price", [], True),
    ("{urn:c}price", ["a"], False),
    ("{urn:c}holder", [], True),
    (XS + "string", [], False),
])
def test_accepts(schemas, type_name, names, expected):
    assert schemas.type(type_name).accepts(names) is expected


# Names the set never interned: answered as validating those children answers.
@pytest.mark.parametrize("names, document, expected", [
    (["zz"], "<r><zz/></r>", True),
    (["{urn:e}zz", ("urn:x", "y")], "<r><e:zz xmlns:e='urn:e'/><x:y xmlns:x='urn:x'/></r>", True),
    ([], "<r/>", False),
])
def test_accepts_names_the_set_never_interned(names, document, expected):
    any_child = SchemaSet.from_string(
        '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:element name="r"><xs:complexType>'
        '<xs:sequence><xs:any processContents="lax" maxOccurs="2"/></xs:sequence>'
        '</xs:complexType></xs:element></xs:schema>')
    assert any_child["r"].type.accepts(names) is expected
    assert any_child.validate(document).is_valid is expected


def test_accepts_through_substitutes(schemas):
    report = schemas["{urn:c}report"].type
    assert report.accepts(["note", "circle", "square", "circle"]) is True
    assert report.accepts(["note"]) is False
    assert report.accepts(iter(["circle"])) is True


@pytest.mark.parametrize("argument, error, text", [
    ("ab", TypeError, "accepts() takes a sequence of names, not a single string"),
    (b"ab", TypeError, "accepts() takes a sequence of names, not a single string"),
    (5, TypeError, None),
    (["zzz", 42], TypeError, "a name is '{ns}local', 'local' or (namespace, local), not int"),
])
def test_accepts_refuses(schemas, argument, error, text):
    with pytest.raises(error) as caught:
        schemas.type("{urn:c}derived").accepts(argument)
    if text is not None:
        assert str(caught.value) == text


def test_accepts_signature():
    assert velmor.Type.accepts.__text_signature__ == "($self, names, /)"




def test_ubl_invoice_walked_by_child_names():
    schemas, _ = velmor.load(UBL_INVOICE)
    invoice = next(schemas[k] for k in schemas.keys() if k.endswith("}Invoice"))
    assert repr(invoice["ID"]) == "<Child ID>" and repr(invoice["InvoiceLine"]) == "<Child InvoiceLine+>"
    name = invoice["InvoiceLine"]["Item"]["Name"]
    assert name.optional and name.type.content == "simple"
    assert name.element == schemas[name.qname]
    required = ["ID", "IssueDate", "AccountingSupplierParty", "AccountingCustomerParty", "LegalMonetaryTotal",
                "InvoiceLine"]
    assert invoice.type.accepts(required) is True
    assert invoice.type.accepts(required[:-1]) is False
    assert invoice.type.accepts(["IssueDate", "ID"]) is False
