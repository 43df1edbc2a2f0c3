"""Schemas that import W3C's schema for schemas (the XML Schema namespace's own document) for its
utility types: the document restates every built-in type, and the built-in ones stand for those,
while the rest of it builds like any other document and can be referred to and validated against."""

import pathlib

import pytest

import velmor

from conftest import ROOT

WORLD = ROOT / "tests" / "data" / "world"
XS = "http://www.w3.org/2001/XMLSchema"
OFFERINGS = (WORLD / "wps" / "offerings.xml").read_text(encoding="utf-8")


@pytest.mark.parametrize("version", ["1.0", "1.1"])
@pytest.mark.parametrize("root", [
    "w3c/XMLSchema.xsd",
    "r1_import_schema_for_schemas.xsd",
    "sfs_use.xsd",
    "wps/wps.xsd",
])
def test_builds_strictly_without_a_diagnostic(root, version):
    schemas, diagnostics = velmor.load(str(WORLD / root), version=version, conformance="strict")
    assert diagnostics == []
    assert schemas.type(f"{{{XS}}}derivationControl").is_simple
    # The built-ins are the ones every set has, not the document's restatements of them.
    for name in ("anySimpleType", "string", "boolean", "NOTATION", "NMTOKENS", "positiveInteger"):
        assert schemas.type(f"{{{XS}}}{name}").builtin is not None
    assert schemas.type(f"{{{XS}}}string").base.qname == f"{{{XS}}}anyAtomicType"
    assert schemas.type(f"{{{XS}}}anyType").doc is None


@pytest.fixture(scope="module")
def sfs_use():
    return velmor.SchemaSet.from_file(WORLD / "sfs_use.xsd")


U = 'xmlns="urn:sfs-use"'
X = f'xmlns:xs="{XS}"'


# Verdicts as lxml gives them for the same schema and instances.
@pytest.mark.parametrize("instance, codes", [
    (f"<rule {U}><item>a</item></rule>", []),
    (f'<rule {U} final=" union " block="extension restriction" maxOccurs="unbounded"><item>a</item>'
     "<item>b</item></rule>", []),
    (f'<rule {U} {X} maxOccurs="7" xmlns:o="urn:o" o:note="x"><xs:annotation><xs:documentation>d'
     "</xs:documentation></xs:annotation><item>a</item></rule>", []),
    (f'<rule {U} final="all"><item>a</item></rule>', ["XSD2004"]),
    (f'<rule {U} block="list bogus"><item>a</item></rule>', ["XSD2004"]),
    (f'<rule {U} maxOccurs="many"><item>a</item></rule>', ["XSD2004"]),
    # xs:openAttrs admits attributes of namespaces other than its own, and of no others.
    (f'<rule {U} note="x"><item>a</item></rule>', ["XSD2005"]),
    (f'<rule {U} {X} xs:note="x"><item>a</item></rule>', ["XSD2005"]),
    (f"<rule {U} {X}><xs:annotation><xs:bogus/></xs:annotation><item>a</item></rule>", ["XSD2002"]),
    (f"<rule {U} {X}><item>a</item><xs:annotation/></rule>", ["XSD2002"]),
])
def test_instances_of_types_taken_from_the_schema_for_schemas(sfs_use, instance, codes):
    report = sfs_use.validate(instance)
    assert [d.code for d in report.diagnostics] == codes
    assert report.is_valid == (codes == [])


@pytest.fixture(scope="module")
def wps():
    return velmor.SchemaSet.from_file(WORLD / "wps" / "wps.xsd")


def second_offering_twice(text):
    first = text.index("  <wps:ProcessOffering")
    second = text.index("  <wps:ProcessOffering", first + 1)
    return text[:second] + text[first:second] + text[second:]


# Each row changes the valid document once: what it replaces, with what, and the codes.
@pytest.mark.parametrize("old, new, codes", [
    (None, None, []),
    ('derivation="restriction"', 'derivation=" extension "', []),
    ('derivation="restriction"', 'derivation="rename"', ["XSD2004"]),
    ('maxOccurs="unbounded"', 'maxOccurs="12"', []),
    ('maxOccurs="unbounded"', 'maxOccurs="lots"', ["XSD2004"]),
    ('outputTransmission="value reference"', 'outputTransmission="value stream"', ["XSD2004"]),
    ('xlink:title="manual"', 'wps:title="manual"', []),
    ('xlink:title="manual"', 'xs:title="manual"', ["XSD2005"]),
    ('xlink:title="manual"', 'title="manual"', ["XSD2005"]),
    ('<wps:Process xml:lang="en">', '<wps:Process xml:lang="en!">', ["XSD2004"]),
    ('<wps:DataType>xs:double', '<wps:DataType>ns:double', ["XSD2004"]),
    ('<bpmn:definitions xmlns:bpmn="urn:example:bpmn"/>', "<wps:Format/>", ["XSD2002"]),
    ("twice", None, ["XSD2014"]),
], ids=["valid", "derivation-collapsed", "derivation-unknown", "maxOccurs-number", "maxOccurs-word",
        "transmission-unknown", "metadata-own-namespace", "metadata-xs-attribute", "metadata-unqualified",
        "lang-bad", "datatype-unbound-prefix", "offering-not-other", "offering-twice"])
def test_a_wps_shaped_service_schema_validates_its_documents(wps, old, new, codes):
    if old is None:
        text = OFFERINGS
    elif old == "twice":
        text = second_offering_twice(OFFERINGS)
    else:
        assert old in OFFERINGS
        text = OFFERINGS.replace(old, new, 1)
    report = wps.validate(text)
    assert [d.code for d in report.diagnostics] == codes
    assert report.is_valid == (codes == [])


def write(directory, name, text):
    path = directory / name
    path.write_text(text, encoding="utf-8")
    return path


# A restatement in the XML Schema namespace, primitive or derived, is the built-in; the same text
# in a namespace of its own is a user type and meets the rules of user types.
RESTATED = """<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="{ns}">
  <xs:simpleType name="string">
    <xs:restriction base="xs:anySimpleType"><xs:whiteSpace value="collapse"/></xs:restriction>
  </xs:simpleType>
  <xs:simpleType name="int">
    <xs:restriction base="xs:long"><xs:maxInclusive value="5"/></xs:restriction>
  </xs:simpleType>
  <xs:simpleType name="small">
    <xs:restriction base="xs:int"><xs:maxInclusive value="5"/></xs:restriction>
  </xs:simpleType>
</xs:schema>"""

USER = f"""<xs:schema xmlns:xs="{XS}" xmlns:r="urn:r">
  <xs:import namespace="{{ns}}" schemaLocation="restated.xsd"/>
  <xs:element name="s" type="xs:string"/>
  <xs:element name="i" type="xs:int"/>
  <xs:element name="small" type="{{prefix}}:small"/>
</xs:schema>"""


@pytest.mark.parametrize("version", ["1.0", "1.1"])
def test_a_restated_built_in_is_the_built_in(tmp_path, version):
    write(tmp_path, "restated.xsd", RESTATED.format(ns=XS))
    main = write(tmp_path, "main.xsd", USER.format(ns=XS, prefix="xs"))
    schemas, diagnostics = velmor.load(str(main), version=version, conformance="strict")
    assert diagnostics == []
    assert schemas.validate("<i>7</i>").is_valid
    assert [d.code for d in schemas.validate("<small>7</small>").diagnostics] == ["XSD2004"]
    assert schemas.validate("<small>5</small>").is_valid
    assert schemas.element("s").type.builtin is not None


@pytest.mark.parametrize("version", ["1.0", "1.1"])
def test_the_same_restatement_in_a_namespace_of_its_own_is_refused(tmp_path, version):
    write(tmp_path, "restated.xsd", RESTATED.format(ns="urn:r"))
    main = write(tmp_path, "main.xsd", USER.format(ns="urn:r", prefix="r"))
    diagnostics = velmor.load(str(main), version=version, conformance="strict")[1]
    assert sorted(d.code for d in diagnostics) == ["XSD1301", "XSD1305"]


def test_a_set_holding_the_schema_for_schemas_reads_back_from_its_bytes(wps):
    data = wps.serialize()
    again = velmor.SchemaSet.deserialize(data)
    assert again.serialize() == data
    assert again.validate(OFFERINGS).is_valid
    assert [d.code for d in again.validate(OFFERINGS.replace('maxOccurs="unbounded"', 'maxOccurs="lots"')).errors] == [
        "XSD2004"]


# The symbol spaces are apart: an element or attribute of the XML Schema namespace named like a
# built-in type is a new declaration, which a reference finds.
def test_declarations_named_like_built_in_types_are_declarations(tmp_path):
    write(tmp_path, "xs.xsd", f'<xs:schema xmlns:xs="{XS}" targetNamespace="{XS}" elementFormDefault="qualified">'
                              '<xs:element name="string" type="xs:int"/><xs:attribute name="ID" type="xs:boolean"/>'
                              "</xs:schema>")
    main = write(tmp_path, "main.xsd", f'<xs:schema xmlns:xs="{XS}"><xs:import namespace="{XS}" schemaLocation="xs.xsd"/>'
                                       '<xs:element name="r"><xs:complexType><xs:sequence><xs:element ref="xs:string"/>'
                                       '</xs:sequence><xs:attribute ref="xs:ID"/></xs:complexType></xs:element>'
                                       "</xs:schema>")
    schemas, diagnostics = velmor.load(str(main), conformance="strict")
    assert diagnostics == []
    assert schemas.validate(f'<r {X} xs:ID="true"><xs:string>5</xs:string></r>').is_valid
    report = schemas.validate(f'<r {X} xs:ID="x"><xs:string>a</xs:string></r>')
    assert [d.code for d in report.diagnostics] == ["XSD2004", "XSD2004"]
