import datetime
import decimal
import math
import pathlib

import pytest

import velmor
from velmor import SchemaSet

from conftest import UBL_INVOICE, seen_while_the_lock_is_free

DATA = pathlib.Path(__file__).resolve().parent.parent / "data" / "python"
XS = "{http://www.w3.org/2001/XMLSchema}"
XML = "{http://www.w3.org/XML/1998/namespace}"


@pytest.fixture(scope="module")
def schemas():
    return SchemaSet.from_file(DATA / "components.xsd")


@pytest.mark.parametrize("name, expected", [
    ("report", dict(name=("urn:c", "report"), qname="{urn:c}report", local_name="report",
                    namespace="urn:c", nillable=True, abstract=False, is_global=True,
                    default=None, fixed=None, doc="a\n\nb")),
    ("label", dict(nillable=False, default="none", fixed=None, doc=None, appinfo=[],
                   attributes=[])),
    ("unit", dict(default=None, fixed="kg")),
    ("shape", dict(abstract=True)),
    ("free", dict(name=("urn:c", "free"), namespace="urn:c")),
])
def test_element_properties(schemas, name, expected):
    element = schemas["{urn:c}" + name]
    for prop, value in expected.items():
        assert getattr(element, prop) == value, prop


def test_element_type_and_repr(schemas):
    report, label = schemas["{urn:c}report"], schemas["{urn:c}label"]
    assert repr(report) == "<Element {urn:c}report>"
    assert isinstance(label.type, velmor.Type)
    assert label.type == schemas.type(XS + "string")
    assert repr(label.type) == "<Type simple " + XS + "string>"
    assert repr(report.type) == "<Type complex (anonymous)>"
    assert report.type.qname is None


def test_substitutes_follow_the_group(schemas):
    shape, circle, label = (schemas["{urn:c}" + n] for n in ("shape", "circle", "label"))
    assert [e.qname for e in shape.substitutes] == ["{urn:c}circle", "{urn:c}square"]
    assert shape not in shape.substitutes
    assert label.substitutes == [label]
    assert circle.substitutes == [circle]


def test_appinfo_blocks(schemas):
    first, second = schemas["{urn:c}report"].appinfo
    assert isinstance(first, velmor.AppInfo)
    assert first.source == "urn:tool" and "{urn:tool}hint" in first.xml
    assert second.source is None and second.xml == "plain"
    assert repr(second) == "<AppInfo source=None 5 bytes>"
    assert repr(first) == '<AppInfo source=Some("urn:tool") %d bytes>' % len(first.xml.encode())
    again = schemas["{urn:c}report"].appinfo[1]
    assert again is not second and again != second


@pytest.mark.parametrize("local, use, required, default, fixed, rep", [
    ("sku", "required", True, None, None, "<AttributeUse sku required>"),
    # The use's own constraint, the declaration's fixed value in another lexical form, is the
    # one it reports.
    ("level", "optional", False, None, "01", "<AttributeUse level optional>"),
    # Without a constraint of its own the use takes the declaration's.
    ("code", "optional", False, None, "x", "<AttributeUse code optional>"),
    ("gone", "prohibited", False, None, None, "<AttributeUse gone prohibited>"),
])
def test_attribute_uses(schemas, local, use, required, default, fixed, rep):
    uses = {u.local_name: u for u in schemas["{urn:c}report"].attributes}
    found = uses[local]
    assert isinstance(found, velmor.AttributeUse)
    assert (found.use, found.required, found.default, found.fixed, repr(found)) == (
        use, required, default, fixed, rep)
    assert found.name == found.attribute.name
    assert found.type == found.attribute.type


def test_attribute_use_equality(schemas):
    in_report = [u for u in schemas["{urn:c}report"].attributes if u.local_name == "level"][0]
    again = [u for u in schemas["{urn:c}report"].attributes if u.local_name == "level"][0]
    assert in_report == again and hash(in_report) == hash(again)
    assert in_report.attribute == schemas.attribute("{urn:c}level")
    in_holder = schemas.type("{urn:c}holder").attributes[0]
    assert in_holder.attribute == in_report.attribute
    assert in_holder != in_report and hash(in_holder) == hash(in_report)
    with pytest.raises(TypeError):
        in_report < again


def test_attribute_properties(schemas):
    level = schemas.attribute("{urn:c}level")
    assert (level.name, level.qname, level.local_name) == (("urn:c", "level"), "{urn:c}level", "level")
    assert (level.default, level.fixed, level.doc, level.appinfo) == (None, "1", "the level", [])
    assert level.type == schemas.type(XS + "int")
    assert repr(level) == "<Attribute {urn:c}level>"
    assert not hasattr(level, "namespace")
    lang = schemas.attribute(XML + "lang")
    assert lang.qname == XML + "lang" and isinstance(lang.type, velmor.Type)


def test_documents(schemas):
    main, included = schemas.documents
    assert main.uri.endswith("components.xsd") and main.version == '1.2 "draft"'
    assert (included.target_namespace, included.chameleon, included.version) == ("urn:c", True, None)
    assert repr(main) == "<Document %s ns=Some(\"urn:c\")>" % main.uri
    other = SchemaSet.from_file(DATA / "components.xsd").documents
    assert other[0] == main and hash(other[0]) == hash(main) and other[1] != main
    assert len({main, other[0]}) == 1
    with pytest.raises(TypeError):
        main < other[0]


def test_document_without_namespace(data):
    document = SchemaSet.from_file(data / "names-none.xsd").documents[0]
    assert document.target_namespace is None and repr(document).endswith(" ns=None>")


def test_handles_are_equal_per_set_and_hash_by_id(schemas):
    a, b = schemas["{urn:c}report"], schemas.element("urn:c", "report")
    assert a == b and hash(a) == hash(b) and len({a, b}) == 1
    copy = SchemaSet.deserialize(schemas.serialize())
    assert copy["{urn:c}report"] != a


@pytest.mark.parametrize("owner, prop, doc_start", [
    (velmor.Element, "nillable", "Whether an instance may be empty by saying `xsi:nil=\"true\"`.\n\nNil"),
    (velmor.Element, "substitutes", "Every element that may appear where this one is permitted"),
    (velmor.Element, "attributes", "The attributes this element may carry"),
    (velmor.Attribute, "fixed", "A schema-declared constant value — the case"),
    (velmor.AttributeUse, "use", "`\"required\"`, `\"optional\"` or `\"prohibited\"`."),
    (velmor.AttributeUse, "required", "Whether an instance must carry this attribute.\n\nThe same"),
    (velmor.Document, "version", "The `xs:schema` `version` attribute, verbatim."),
    (velmor.AppInfo, "xml", "The `appinfo` element's children, re-serialized."),
])
def test_property_docstrings(owner, prop, doc_start):
    assert getattr(owner, prop).__doc__.startswith(doc_start)


def type_of(schemas, name):
    return schemas.type(name if name.startswith("{") else "{urn:c}" + name)


@pytest.mark.parametrize("name, expected", [
    ("sku", dict(name=("urn:c", "sku"), is_simple=True, is_complex=False, abstract=False,
                 variety="atomic", builtin=None, derivation=None,
                 content=None, content_model=None, attributes=[], member_types=[],
                 item_type=None, doc="one\n\ntwo", appinfo=[])),
    (XS + "string", dict(builtin="string", primitive="string", doc=None)),
    ("ints", dict(variety="list", primitive=None)),
    ("either", dict(variety="union")),
    ("price", dict(is_complex=True, content="simple", derivation="extension", variety=None,
                   primitive=None, builtin=None, abstract=False)),
    ("holder", dict(content="empty", content_model="empty", derivation="restriction")),
    ("base", dict(abstract=True, content="element-only")),
    (XS + "anyType", dict(base=None, name=("http://www.w3.org/2001/XMLSchema", "anyType"))),
])
def test_type_properties(schemas, name, expected):
    found = type_of(schemas, name)
    for prop, value in expected.items():
        assert getattr(found, prop) == value, prop


@pytest.mark.parametrize("order", [("T", "U"), ("U", "T")])
def test_primitive_follows_the_base_chain_whatever_the_order(order):
    steps = {"T": "<xs:simpleType name='T'><xs:restriction base='t:U'/></xs:simpleType>",
             "U": "<xs:simpleType name='U'><xs:restriction base='xs:QName'/></xs:simpleType>"}
    built = SchemaSet.from_string(
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' targetNamespace='urn:t'>"
        + "".join(steps[name] for name in order)
        + "<xs:element name='e' type='t:T' default='xs:string'/></xs:schema>")
    assert built.type("{urn:t}T").primitive == "QName"


def test_type_links(schemas):
    sku, short3, string = (type_of(schemas, n) for n in ("sku", "short3", XS + "string"))
    assert sku.base == short3 and short3.base == string
    assert sku.base_chain[:3] == [sku, short3, string]
    assert sku.base_chain[-1] == type_of(schemas, XS + "anyType")
    any_type = type_of(schemas, XS + "anyType")
    assert any_type.base_chain == [any_type] and any_type.derives_from(any_type)
    assert type_of(schemas, "ints").item_type == type_of(schemas, XS + "int")
    assert [t.qname for t in type_of(schemas, "either").member_types] == [XS + "date", XS + "int"]
    assert [u.local_name for u in type_of(schemas, "price").attributes] == ["currency"]
    assert repr(sku) == "<Type simple {urn:c}sku>"


@pytest.mark.parametrize("name, other, expected", [
    ("sku", "short3", True),
    ("sku", "sku", True),
    ("sku", XS + "anyType", True),
    ("short3", "sku", False),
    ("derived", "base", True),
    ("base", "derived", False),
])
def test_derives_from(schemas, name, other, expected):
    assert type_of(schemas, name).derives_from(type_of(schemas, other)) is expected


def test_derives_from_across_sets_and_bad_arguments(schemas):
    other = SchemaSet.from_file(DATA / "components.xsd")
    sku = type_of(schemas, "sku")
    assert sku.derives_from(type_of(other, "sku")) is False
    assert sku != type_of(other, "sku") and hash(sku) == hash(type_of(other, "sku"))
    with pytest.raises(TypeError, match="other"):
        sku.derives_from("sku")
    with pytest.raises(TypeError):
        sku < sku
    assert velmor.Type.derives_from.__text_signature__ == "($self, other, /)"


@pytest.mark.parametrize("name, lexical, namespaces, expected", [
    (XS + "integer", " 5 ", None, True),
    (XS + "integer", "abc", None, False),
    ("short3", "abc", None, True),
    ("sku", "abc", None, False),           # its own maxLength on top of its base's
    ("sku", "", None, False),              # the base's minLength still holds
    ("ints", "1 2  3", None, True),
    ("ints", "1 x", None, False),
    ("either", "2024-01-31", None, True),
    ("either", "x", None, False),
    ("price", "12.50", None, True),        # the simple content's type
    ("price", "twelve", None, False),
    ("base", "a", None, False),            # element content has no value space
    (XS + "QName", "x:local", {"x": "urn:u"}, True),
    (XS + "QName", "x:local", None, False),
    (XS + "QName", "x:local", {"y": "urn:u"}, False),
    (XS + "QName", "local", {"": "urn:u"}, True),
    (XS + "QName", "local", {None: "urn:u"}, True),
])
def test_is_valid(schemas, name, lexical, namespaces, expected):
    assert type_of(schemas, name).is_valid(lexical, namespaces=namespaces) is expected


@pytest.mark.parametrize("check, expected", [
    (lambda t, v: t.is_valid(v), True),
    (lambda t, v: t.validate(v), [1] * 200_000),
], ids=["is_valid", "validate"])
def test_a_long_value_is_validated_with_the_lock_given_up(schemas, check, expected):
    # Another thread sees the call under way only if it gives the interpreter lock up.
    value = "1 " * 200_000
    validating = [False]
    with seen_while_the_lock_is_free(lambda: validating[0]) as seen:
        validating[0] = True
        result = check(type_of(schemas, "ints"), value)
        validating[0] = False
    assert True in seen
    assert result == expected


@pytest.mark.parametrize("value", [
    "\u00e9" * 2000, "\u20ac" * 2000, "\U0001f600" * 2000, "a\u00e9\u20ac\U0001f600" * 500, "x" * 2000,
], ids=["latin-1", "bmp", "astral", "mixed", "ascii"])
def test_a_long_value_of_any_width_is_read_whole(schemas, value):
    # A long value's UTF-8 form is made without the lock, apart from CPython's.
    string = type_of(schemas, XS + "string")
    assert string.validate(value) == value
    assert string.is_valid(value)


@pytest.mark.parametrize("value", ["\udc80", "\u00e9" * 2000 + "\udc80", "\U0001f600" * 2000 + "\udc80"],
                         ids=["short", "long", "long astral"])
def test_a_value_with_a_lone_surrogate_is_refused_as_text(schemas, value):
    with pytest.raises(UnicodeEncodeError):
        type_of(schemas, XS + "string").is_valid(value)


@pytest.mark.parametrize("call, text", [
    (lambda t: t.is_valid("a", namespaces=[("x", "urn:u")]),
     "namespaces maps prefixes to namespace URIs, not list"),
    (lambda t: t.is_valid("a", namespaces=5), "namespaces maps prefixes to namespace URIs, not int"),
    (lambda t: t.is_valid("a", namespaces={"x": 5}), None),
    (lambda t: t.is_valid("a", namespaces={5: "urn:u"}), None),
    (lambda t: t.is_valid(5), "lexical"),
    (lambda t: t.is_valid("a", {}), None),
    (lambda t: t.is_valid(), None),
])
def test_is_valid_argument_errors(schemas, call, text):
    with pytest.raises(TypeError) as raised:
        call(schemas.type(XS + "QName"))
    if text is not None:
        assert text in str(raised.value)


def test_is_valid_signature():
    assert velmor.Type.is_valid.__text_signature__ == "($self, lexical, /, *, namespaces=None)"
    assert velmor.Type.is_valid.__doc__.endswith("Whether a lexical form is valid against this type.")


@pytest.mark.parametrize("name, prop, text", [
    ("sku", "facets", "<Facets min_length=1 max_length=2>"),
    ("sku", "declared_facets", "<Facets max_length=2>"),
    ("code3", "declared_facets", "<Facets white_space=collapse enumeration=3 value(s) patterns=1 step(s)>"),
    ("code2", "facets", "<Facets white_space=collapse enumeration=3 value(s) patterns=2 step(s)>"),
    ("small", "declared_facets",
     "<Facets min_inclusive=0 max_exclusive=1.0 total_digits=4 fraction_digits=2>"),
    ("price", "facets", "<Facets (none)>"),
    ("code2", "declared_facets", "<Facets patterns=1 step(s)>"),
    (XS + "string", "declared_facets", "<Facets (none)>"),
])
def test_facets_repr(schemas, name, prop, text):
    assert repr(getattr(type_of(schemas, name), prop)) == text


def test_facets_properties(schemas):
    code2 = type_of(schemas, "code2").facets
    assert code2.patterns == [["[A-Z]+"], ["A.", "C."]]
    assert code2.enumeration == ["AB", "CD", "EF"] and code2.white_space == "collapse"
    assert code2.length is None and code2.max_inclusive is None
    small = type_of(schemas, "small").facets
    assert (small.min_inclusive, small.max_exclusive, small.total_digits, small.fraction_digits) == (
        "0", "1.0", 4, 2)
    assert type_of(schemas, "sku").facets.white_space is None  # not stated by any step
    none = type_of(schemas, XS + "string").declared_facets
    assert none.patterns == [] and none.enumeration is None and none.white_space is None
    assert type_of(schemas, "price").declared_facets is None
    assert type_of(schemas, "base").facets is None


def test_facets_equality_and_no_hash(schemas):
    sku = type_of(schemas, "sku")
    assert sku.facets == sku.facets and sku.facets != sku.declared_facets
    # Bounds compare as written: 1.0 and 1.00 are one value but two texts.
    assert type_of(schemas, "small").facets != type_of(schemas, "small2").facets
    assert (sku.facets == {}) is False and sku.facets != {}
    with pytest.raises(TypeError):
        hash(sku.facets)
    with pytest.raises(TypeError):
        sku.facets < sku.facets


UTC = datetime.timezone.utc


@pytest.mark.parametrize("name, lexical, expected", [
    (XS + "integer", " 5 ", 5),
    (XS + "integer", str(2 ** 100), 2 ** 100),
    (XS + "integer", str(-2 ** 120), -2 ** 120),
    ("upto3", "3", 3),
    (XS + "boolean", "1", True),
    (XS + "string", " a b ", " a b "),
    (XS + "decimal", "1.50", decimal.Decimal("1.5")),
    ("price", "12.50", decimal.Decimal("12.5")),
    (XS + "float", "0.1", 0.1),
    (XS + "double", "1e3", 1000.0),
    (XS + "hexBinary", "0aFF", b"\x0a\xff"),
    (XS + "base64Binary", "AQI=", b"\x01\x02"),
    (XS + "anyURI", "http://x/ y", "http://x/ y"),
    (XS + "date", "2024-01-31", datetime.date(2024, 1, 31)),
    (XS + "date", "2024-01-31+02:00", "2024-01-31+02:00"),
    (XS + "dateTime", "2024-01-31T10:20:30.5",
     datetime.datetime(2024, 1, 31, 10, 20, 30, 500000)),
    (XS + "dateTime", "2024-01-31T10:20:30+05:30",
     datetime.datetime(2024, 1, 31, 10, 20, 30,
                       tzinfo=datetime.timezone(datetime.timedelta(minutes=330)))),
    (XS + "time", "10:20:30.123456", datetime.time(10, 20, 30, 123456)),
    (XS + "time", "10:20:30.1234567", "10:20:30.1234567"),
    (XS + "dayTimeDuration", "P1DT2H3M4.5S", datetime.timedelta(days=1, seconds=7384, microseconds=500000)),
    (XS + "dayTimeDuration", "-PT1.000001S", datetime.timedelta(microseconds=-1000001)),
    (XS + "gYear", "2024", "2024"),
    (XS + "NMTOKENS", " a  b ", ["a", "b"]),
    ("ints", "1 2", [1, 2]),
    ("either", "7", 7),
    (XS + "QName", "local", "local"),
])
def test_validate_values(schemas, name, lexical, expected):
    value = type_of(schemas, name).validate(lexical)
    assert value == expected and type(value) is type(expected)


def test_validate_special_values(schemas):
    assert math.isinf(schemas.type(XS + "float").validate("INF"))
    assert math.isnan(schemas.type(XS + "double").validate("NaN"))
    aware = schemas.type(XS + "dateTime").validate("2024-01-31T10:20:30Z")
    assert aware.tzinfo is UTC


@pytest.mark.parametrize("name, lexical, namespaces, expected", [
    (XS + "QName", "x:local", {"x": "urn:u"}, "{urn:u}local"),
    (XS + "QName", "local", {"": "urn:u"}, "{urn:u}local"),
    (XS + "QName", "local", {None: "urn:u"}, "{urn:u}local"),
    (XS + "QName", "local", {"x": "urn:u"}, "local"),
])
def test_validate_qnames(schemas, name, lexical, namespaces, expected):
    assert schemas.type(name).validate(lexical, namespaces=namespaces) == expected


@pytest.mark.parametrize("name, lexical, start", [
    ("upto3", "5", "maxInclusive"),
    (XS + "integer", "abc", "`abc` is not a valid xs:integer"),
    ("sku", "abc", "maxLength"),
    ("either", "x", "no member type accepts this value (2 tried)"),
    ("base", "a", "a complex type has no value space"),
    (XS + "QName", "x:local", ""),
])
def test_validate_refusals(schemas, name, lexical, start):
    with pytest.raises(velmor.InvalidValueError) as raised:
        type_of(schemas, name).validate(lexical)
    assert str(raised.value).startswith(start)
    with pytest.raises(ValueError):
        type_of(schemas, name).validate(lexical)
    assert type_of(schemas, name).is_valid(lexical) is False


def test_validate_signature_and_arguments(schemas):
    assert velmor.Type.validate.__text_signature__ == "($self, lexical, /, *, namespaces=None)"
    assert velmor.Type.validate.__doc__.splitlines()[0] == (
        "Validates a lexical form against this type, returning its typed value.")
    string = schemas.type(XS + "string")
    with pytest.raises(TypeError, match="lexical"):
        string.validate(b"x")
    with pytest.raises(TypeError):
        string.validate("x", {})
    with pytest.raises(TypeError, match="not list"):
        string.validate("x", namespaces=[])


@pytest.mark.parametrize("call, keyword", [
    (lambda t: t.validate(lexical="5"), "lexical"),
    (lambda t: t.is_valid(lexical="5"), "lexical"),
    (lambda t: t.derives_from(other=t), "other"),
    (lambda t: t.accepts(names=[]), "names"),
])
def test_positional_only_parameters_refuse_their_names(schemas, call, keyword):
    # Their text signatures put them before `/`: a keyword naming one is a keyword the
    # function does not take.
    with pytest.raises(TypeError) as raised:
        call(schemas.type(XS + "int"))
    assert str(raised.value).endswith(f"() got an unexpected keyword argument '{keyword}'")


CBC = "{urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2}"


def test_ubl_amount_down_to_its_value():
    schemas, _ = velmor.load(UBL_INVOICE)
    amount = schemas[CBC + "PayableAmount"]
    assert amount.type == schemas.types[CBC + "PayableAmountType"]
    assert amount.type.content == "simple" and amount.type.derives_from(schemas.type(XS + "decimal"))
    assert [t.qname for t in amount.type.base_chain][-3:] == [
        XS + "anyAtomicType", XS + "anySimpleType", XS + "anyType"]
    assert [(u.local_name, u.use, u.required) for u in amount.attributes] == [
        ("currencyID", "required", True), ("currencyCodeListVersionID", "optional", False)]
    assert amount.attributes[0].type.is_simple
    assert amount.type.validate("12.50") == decimal.Decimal("12.50")
    assert amount.type.is_valid("twelve") is False
    invoice = next(schemas[k] for k in schemas.keys() if k.endswith("}Invoice"))
    assert invoice.substitutes == [invoice] and invoice.type.content == "element-only"
    assert all(schemas[k].type.is_simple != schemas[k].type.is_complex for k in schemas.keys())
