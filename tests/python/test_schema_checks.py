"""Schema-component checks, one small schema per rule: the faulty one draws one error of its
code at the line that holds the fault, with a help text; the control beside it builds clean.
Each body starts on line 2 of its document."""

import pytest

import velmor

from conftest import PATTERN_QUOTE_IDS, PATTERN_QUOTES

XS = "{http://www.w3.org/2001/XMLSchema}"
HEAD = ('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:t" xmlns:t="urn:t"'
        ' xmlns:vc="http://www.w3.org/2007/XMLSchema-versioning">\n')


def schema(body):
    return HEAD + body + "\n</xs:schema>"


def errors(body, version, conformance="strict"):
    return [d for d in velmor.load_string(schema(body), version=version, conformance=conformance)[1]
            if d.severity == "error"]


ST = '<xs:simpleType name="{}"><xs:restriction base="{}">{}</xs:restriction></xs:simpleType>'
CT_ATTRS = '<xs:complexType name="c">{}</xs:complexType>'

# (rule, faulty body, control body, code, line of the fault, versions the fault is one under)
CASES = [
    ("fixed facet binds derived types",
     ST.format("a", "xs:string", '<xs:maxLength value="5" fixed="true"/>') + "\n" +
     ST.format("b", "t:a", '<xs:maxLength value="4"/>'),
     ST.format("a", "xs:string", '<xs:maxLength value="5" fixed="true"/>') + "\n" +
     ST.format("b", "t:a", '<xs:maxLength value="5"/>'),
     "XSD1307", 3, ("1.0", "1.1")),
    ("length against inherited bounds",
     ST.format("a", "xs:string", '<xs:length value="5"/>') + "\n" + ST.format("b", "t:a", '<xs:maxLength value="4"/>'),
     ST.format("a", "xs:string", '<xs:length value="5"/>') + "\n" + ST.format("b", "t:a", '<xs:pattern value="a*"/>'),
     "XSD1307", 3, ("1.0", "1.1")),
    ("whiteSpace may not loosen",
     ST.format("a", "xs:token", '<xs:whiteSpace value="preserve"/>'),
     ST.format("a", "xs:normalizedString", '<xs:whiteSpace value="collapse"/>'),
     "XSD1307", 2, ("1.0", "1.1")),
    ("built-in fractionDigits is fixed",
     ST.format("a", "xs:integer", '<xs:fractionDigits value="2"/>'),
     ST.format("a", "xs:integer", '<xs:fractionDigits value="0"/>'),
     "XSD1307", 2, ("1.0", "1.1")),
    ("built-in bounds leave no value",
     ST.format("a", "xs:positiveInteger", '<xs:maxExclusive value="1"/>'),
     ST.format("a", "xs:positiveInteger", '<xs:maxExclusive value="2"/>'),
     "XSD1307", 2, ("1.0", "1.1")),
    ("built-in list minimum length",
     ST.format("a", "xs:NMTOKENS", '<xs:maxLength value="0"/>'),
     ST.format("a", "xs:NMTOKENS", '<xs:maxLength value="1"/>'),
     "XSD1307", 2, ("1.0", "1.1")),
    ("required attribute with a default",
     '<xs:attributeGroup name="g">\n<xs:attribute name="a" use="required" default="x"/></xs:attributeGroup>',
     '<xs:attributeGroup name="g">\n<xs:attribute name="a" use="optional" default="x"/></xs:attributeGroup>',
     "XSD1308", 3, ("1.0", "1.1")),
    ("prohibited attribute with a fixed value",
     '<xs:attributeGroup name="g">\n<xs:attribute name="a" use="prohibited" fixed="x"/></xs:attributeGroup>',
     '<xs:attributeGroup name="g">\n<xs:attribute name="a" use="prohibited"/></xs:attributeGroup>',
     "XSD1308", 3, ("1.1",)),
    ("attribute with type and an inline type",
     '<xs:attribute name="a" type="xs:int">\n<xs:simpleType><xs:restriction base="xs:int"/></xs:simpleType>'
     '</xs:attribute>',
     '<xs:attribute name="a">\n<xs:simpleType><xs:restriction base="xs:int"/></xs:simpleType></xs:attribute>',
     "XSD1005", 3, ("1.0", "1.1")),
    ("use contradicts the declaration's fixed value",
     '<xs:attribute name="a" type="xs:int" fixed="1"/>\n' + CT_ATTRS.format('<xs:attribute ref="t:a" fixed="2"/>'),
     '<xs:attribute name="a" type="xs:int" fixed="1"/>\n' + CT_ATTRS.format('<xs:attribute ref="t:a" fixed="01"/>'),
     "XSD1308", 3, ("1.0", "1.1")),
    ("two ID attributes on one type",
     CT_ATTRS.format('\n<xs:attribute name="a" type="xs:ID"/><xs:attribute name="b" type="xs:ID"/>'),
     CT_ATTRS.format('\n<xs:attribute name="a" type="xs:ID"/><xs:attribute name="b" type="xs:IDREF"/>'),
     "XSD1303", 2, ("1.0",)),
    ("element of type ID with a value",
     '<xs:element name="e" type="xs:ID" default="a"/>',
     '<xs:element name="e" type="xs:NCName" default="a"/>',
     "XSD1308", 2, ("1.0",)),
    ("attribute named xmlns",
     '<xs:attribute name="xmlns"/>',
     '<xs:attribute name="xmlnz"/>',
     "XSD1005", 2, ("1.0", "1.1")),
    ("attribute of a complex type",
     '<xs:complexType name="c"/>\n<xs:attribute name="a" type="t:c"/>',
     '<xs:simpleType name="c"><xs:restriction base="xs:int"/></xs:simpleType>\n<xs:attribute name="a" type="t:c"/>',
     "XSD1301", 3, ("1.0", "1.1")),
    ("simple type restricting a complex type",
     '<xs:complexType name="c"/>\n' + ST.format("s", "t:c", ""),
     '<xs:complexType name="c"/>\n' + ST.format("s", "xs:int", ""),
     "XSD1301", 3, ("1.0", "1.1")),
    ("simple type restricting anySimpleType",
     ST.format("s", "xs:anySimpleType", ""),
     ST.format("s", "xs:string", ""),
     "XSD1301", 2, ("1.0", "1.1")),
    ("list of a list",
     '<xs:simpleType name="s"><xs:list itemType="xs:IDREFS"/></xs:simpleType>',
     '<xs:simpleType name="s"><xs:list itemType="xs:IDREF"/></xs:simpleType>',
     "XSD1301", 2, ("1.0", "1.1")),
    ("list of a union of lists",
     '<xs:simpleType name="u"><xs:union memberTypes="xs:int xs:IDREFS"/></xs:simpleType>\n'
     '<xs:simpleType name="s"><xs:list itemType="t:u"/></xs:simpleType>',
     '<xs:simpleType name="u"><xs:union memberTypes="xs:int xs:IDREF"/></xs:simpleType>\n'
     '<xs:simpleType name="s"><xs:list itemType="t:u"/></xs:simpleType>',
     "XSD1301", 3, ("1.0", "1.1")),
    ("member type not derived from the head's",
     '<xs:element name="h" type="xs:int"/>\n<xs:element name="m" type="xs:string" substitutionGroup="t:h"/>',
     '<xs:element name="h" type="xs:decimal"/>\n<xs:element name="m" type="xs:int" substitutionGroup="t:h"/>',
     "XSD1303", 3, ("1.0", "1.1")),
    ("head's final excludes the member's derivation",
     '<xs:element name="h" type="xs:decimal" final="restriction"/>\n'
     '<xs:element name="m" type="xs:int" substitutionGroup="t:h"/>',
     '<xs:element name="h" type="xs:decimal" final="extension"/>\n'
     '<xs:element name="m" type="xs:int" substitutionGroup="t:h"/>',
     "XSD1309", 3, ("1.0", "1.1")),
    ("substitution groups in a ring",
     '<xs:element name="a" substitutionGroup="t:b"/>\n<xs:element name="b" substitutionGroup="t:a"/>',
     '<xs:element name="a" substitutionGroup="t:b"/>\n<xs:element name="b"/>',
     "XSD1203", 3, ("1.0", "1.1")),
    ("keyref refers to a keyref",
     '<xs:element name="e"><xs:complexType><xs:attribute name="a"/></xs:complexType>\n'
     '<xs:keyref name="k" refer="t:k"><xs:selector xpath="."/><xs:field xpath="@a"/></xs:keyref></xs:element>',
     '<xs:element name="e"><xs:complexType><xs:attribute name="a"/></xs:complexType>\n'
     '<xs:key name="u"><xs:selector xpath="."/><xs:field xpath="@a"/></xs:key>'
     '<xs:keyref name="k" refer="t:u"><xs:selector xpath="."/><xs:field xpath="@a"/></xs:keyref></xs:element>',
     "XSD1303", 3, ("1.0", "1.1")),
    ("keyref with more fields than its key",
     '<xs:element name="e"><xs:complexType><xs:attribute name="a"/></xs:complexType>\n'
     '<xs:key name="u"><xs:selector xpath="."/><xs:field xpath="@a"/></xs:key>'
     '<xs:keyref name="k" refer="t:u"><xs:selector xpath="."/><xs:field xpath="@a"/><xs:field xpath="@a"/>'
     '</xs:keyref></xs:element>',
     '<xs:element name="e"><xs:complexType><xs:attribute name="a"/></xs:complexType>\n'
     '<xs:key name="u"><xs:selector xpath="."/><xs:field xpath="@a"/></xs:key>'
     '<xs:keyref name="k" refer="t:u"><xs:selector xpath="."/><xs:field xpath="@a"/></xs:keyref></xs:element>',
     "XSD1303", 3, ("1.0", "1.1")),
    ("keyref without refer",
     '<xs:element name="e">\n<xs:keyref name="k"><xs:selector xpath="."/><xs:field xpath="@a"/></xs:keyref>'
     '</xs:element>',
     '<xs:element name="e">\n<xs:unique name="k"><xs:selector xpath="."/><xs:field xpath="@a"/></xs:unique>'
     '</xs:element>',
     "XSD1004", 3, ("1.0", "1.1")),
    ("field without xpath",
     '<xs:element name="e"><xs:unique name="k"><xs:selector xpath="."/>\n<xs:field/></xs:unique></xs:element>',
     '<xs:element name="e"><xs:unique name="k"><xs:selector xpath="."/>\n<xs:field xpath="."/></xs:unique>'
     '</xs:element>',
     "XSD1004", 3, ("1.0", "1.1")),
    ("import of the document's own namespace",
     '<xs:import namespace="urn:t"/>',
     '<xs:import namespace="urn:other"/>',
     "XSD1103", 2, ("1.0", "1.1")),
    ("open content under 1.0",
     '<xs:complexType name="c">\n<xs:openContent><xs:any/></xs:openContent><xs:sequence/></xs:complexType>',
     '<xs:complexType name="c">\n<xs:sequence/></xs:complexType>',
     "XSD1003", 3, ("1.0",)),
    ("notNamespace under 1.0",
     '<xs:complexType name="c">\n<xs:anyAttribute notNamespace="urn:x"/></xs:complexType>',
     '<xs:complexType name="c">\n<xs:anyAttribute namespace="urn:x"/></xs:complexType>',
     "XSD1005", 3, ("1.0",)),
    ("the assertion facet under 1.0",
     ST.format("s", "xs:int", '\n<xs:assertion test="$value gt 0"/>'),
     ST.format("s", "xs:int", '\n<xs:assertion test="$value gt 0" vc:facetAvailable="xs:assertion"/>'),
     "XSD1003", 3, ("1.0",)),
    ("local attribute with neither name nor ref",
     CT_ATTRS.format('\n<xs:attribute type="xs:string" use="required"/>'),
     CT_ATTRS.format('\n<xs:attribute name="a" type="xs:string" use="required"/>'),
     "XSD1004", 3, ("1.0", "1.1")),
    ("attribute of a group with neither name nor ref",
     '<xs:attributeGroup name="g">\n<xs:attribute type="xs:int"/></xs:attributeGroup>',
     '<xs:attributeGroup name="g">\n<xs:attribute name="a" type="xs:int"/></xs:attributeGroup>',
     "XSD1004", 3, ("1.0", "1.1")),
    ("group that contains itself",
     '<xs:group name="g"><xs:sequence><xs:element name="a"/><xs:group ref="t:g" minOccurs="0"/></xs:sequence>'
     '</xs:group>',
     '<xs:group name="g"><xs:sequence><xs:element name="a" maxOccurs="unbounded"/></xs:sequence></xs:group>',
     "XSD1203", 2, ("1.0", "1.1")),
    ("groups that contain one another",
     '<xs:group name="g"><xs:choice><xs:element name="a"/><xs:group ref="t:h"/></xs:choice></xs:group>\n'
     '<xs:group name="h"><xs:sequence><xs:element name="b"/><xs:group ref="t:g"/></xs:sequence></xs:group>',
     '<xs:group name="g"><xs:choice><xs:element name="a"/><xs:group ref="t:h"/></xs:choice></xs:group>\n'
     '<xs:group name="h"><xs:sequence><xs:element name="b"/><xs:group ref="t:k"/></xs:sequence></xs:group>'
     '<xs:group name="k"><xs:sequence><xs:element name="c"/></xs:sequence></xs:group>',
     "XSD1203", 2, ("1.0", "1.1")),
    ("NOTATION enumeration of an undeclared notation",
     '<xs:notation name="png" public="image/png"/>\n' + ST.format("n", "xs:NOTATION", '<xs:enumeration value="t:jpeg"/>'),
     '<xs:notation name="png" public="image/png"/>\n' + ST.format("n", "xs:NOTATION", '<xs:enumeration value="t:png"/>'),
     "XSD1306", 3, ("1.0", "1.1")),
    ("attribute group that references itself",
     '<xs:attributeGroup name="g"><xs:attribute name="a"/><xs:attributeGroup ref="t:g"/></xs:attributeGroup>',
     '<xs:attributeGroup name="g"><xs:attribute name="a"/></xs:attributeGroup>',
     "XSD1203", 2, ("1.0",)),
    ("xs:all that never occurs",
     '<xs:complexType name="c">\n<xs:all minOccurs="0" maxOccurs="0"><xs:element name="a"/></xs:all></xs:complexType>',
     '<xs:complexType name="c">\n<xs:all minOccurs="0"><xs:element name="a"/></xs:all></xs:complexType>',
     "XSD1302", 3, ("1.0",)),
    ("facet wider than the inherited one, at the facet",
     ST.format("a", "xs:string", '<xs:maxLength value="10"/>') + '\n<xs:simpleType name="b"><xs:restriction base="t:a">'
     '\n<xs:minLength value="1"/>\n<xs:maxLength value="15"/></xs:restriction></xs:simpleType>',
     ST.format("a", "xs:string", '<xs:maxLength value="10"/>') + '\n<xs:simpleType name="b"><xs:restriction base="t:a">'
     '\n<xs:minLength value="1"/>\n<xs:maxLength value="5"/></xs:restriction></xs:simpleType>',
     "XSD1307", 5, ("1.0", "1.1")),
    ("enumeration value not of the base, at its element",
     ST.format("a", "xs:int", '\n<xs:enumeration value="1"/>\n<xs:enumeration value="x"/>'),
     ST.format("a", "xs:int", '\n<xs:enumeration value="1"/>\n<xs:enumeration value="2"/>'),
     "XSD1306", 4, ("1.0", "1.1")),
    ("two lower bounds in one step, at the second",
     ST.format("a", "xs:int", '\n<xs:minInclusive value="1"/>\n<xs:minExclusive value="0"/>'),
     ST.format("a", "xs:int", '\n<xs:minInclusive value="1"/>\n<xs:maxExclusive value="9"/>'),
     "XSD1307", 4, ("1.0", "1.1")),
    ("field path with an empty step, at the field",
     '<xs:element name="e"><xs:complexType><xs:attribute name="x"/></xs:complexType>\n<xs:unique name="u">'
     '<xs:selector xpath="."/>\n<xs:field xpath="@x"/>\n<xs:field xpath="a//b"/></xs:unique></xs:element>',
     '<xs:element name="e"><xs:complexType><xs:attribute name="x"/></xs:complexType>\n<xs:unique name="u">'
     '<xs:selector xpath="."/>\n<xs:field xpath="@x"/>\n<xs:field xpath="a/b"/></xs:unique></xs:element>',
     "XSD1005", 5, ("1.0", "1.1")),
    ("selector path ending in a step separator, at the selector",
     '<xs:element name="e">\n<xs:unique name="u">\n<xs:selector xpath="a//"/><xs:field xpath="@x"/></xs:unique>'
     '</xs:element>',
     '<xs:element name="e">\n<xs:unique name="u">\n<xs:selector xpath="a"/><xs:field xpath="@x"/></xs:unique>'
     '</xs:element>',
     "XSD1005", 4, ("1.0", "1.1")),
    ("misspelt top-level element",
     '<xs:cmoplexType name="c"/>',
     '<xs:complexType name="c"/>',
     "XSD1003", 2, ("1.0", "1.1")),
]


@pytest.mark.parametrize("version", ["1.0", "1.1"])
@pytest.mark.parametrize("rule, bad, good, code, line, versions", CASES, ids=[c[0] for c in CASES])
def test_a_fault_is_one_error_at_its_line_and_the_control_builds(rule, bad, good, code, line, versions, version):
    assert errors(good, version) == []
    found = errors(bad, version)
    if version not in versions:
        assert found == []
        return
    assert [(d.code, d.spans[0].line) for d in found] == [(code, line)], [str(d) for d in found]
    assert found[0].help


def test_a_1_1_construct_under_1_0_is_a_warning_when_lax():
    body = '<xs:complexType name="c"><xs:openContent><xs:any/></xs:openContent><xs:sequence/></xs:complexType>'
    found = velmor.load_string(schema(body), version="1.0", conformance="lax")[1]
    assert [(d.severity, d.code) for d in found] == [("warning", "XSD1003")]
    assert 'version="1.1"' in found[0].help


def test_a_member_without_a_type_takes_its_heads():
    body = '<xs:element name="h" type="xs:int"/><xs:element name="m" substitutionGroup="t:h"/>'
    schemas = velmor.SchemaSet.from_string(schema(body))
    assert schemas["{urn:t}m"].type == schemas.type(XS + "int")


def test_a_ring_of_groups_is_one_error_naming_its_groups():
    body = "".join(f'<xs:group name="{g}"><xs:sequence><xs:element name="{g}x"/><xs:group ref="t:{h}" minOccurs="0"/>'
                   '</xs:sequence></xs:group>' for g, h in (("g", "h"), ("h", "k"), ("k", "g")))
    for version in ("1.0", "1.1"):
        [found] = errors(body, version)
        assert found.code == "XSD1203"
        assert all(f"`{{urn:t}}{g}`" in found.message for g in "ghk"), found.message


# What XSD 1.1 accepts and 1.0 refuses (rows above) means for documents: attribute groups in a
# ring each have the attributes of all of them; an `xs:all` that never occurs leaves no content.
ONLY_1_1 = (
    '<xs:attributeGroup name="g"><xs:attribute name="a"/><xs:attributeGroup ref="t:h"/></xs:attributeGroup>'
    '<xs:attributeGroup name="h"><xs:attribute name="b"/><xs:attributeGroup ref="t:g"/></xs:attributeGroup>'
    '<xs:element name="viaG"><xs:complexType><xs:attributeGroup ref="t:g"/></xs:complexType></xs:element>'
    '<xs:element name="viaH"><xs:complexType><xs:attributeGroup ref="t:h"/></xs:complexType></xs:element>'
    '<xs:element name="never"><xs:complexType><xs:all minOccurs="0" maxOccurs="0"><xs:element name="a"/>'
    '</xs:all></xs:complexType></xs:element>')


@pytest.mark.parametrize("document, valid", [
    ('<t:viaG xmlns:t="urn:t" a="1" b="2"/>', True),
    ('<t:viaH xmlns:t="urn:t" a="1"/>', True),
    ('<t:viaH xmlns:t="urn:t" c="1"/>', False),
    ('<t:never xmlns:t="urn:t"/>', True),
    ('<t:never xmlns:t="urn:t"><a/></t:never>', False),
])
def test_documents_of_what_only_1_1_accepts(document, valid):
    schemas = velmor.SchemaSet.from_string(schema(ONLY_1_1), version="1.1")
    report = schemas.validate(document)
    assert report.is_valid == valid, [str(d) for d in report.diagnostics]


def test_misspelt_facet_gets_did_you_mean():
    [found] = errors(ST.format("s", "xs:string", '<xs:maxLenght value="3"/>'), "1.0")
    assert found.code == "XSD1003" and found.help == "did you mean `xs:maxLength`?"


# Findings that once came without help: each now says what is allowed where it points.
@pytest.mark.parametrize("body, code, help", [
    ('<xs:attribute type="xs:int"/>', "XSD1004", "add `name`"),
    ('<xs:element name="e" type="xs:int" nillable="maybe"/>', "XSD1005", "`nillable` takes"),
    ('<xs:element name="1e"/>', "XSD1005", "`name` takes an NCName"),
    ('<xs:group name="g"><xs:sequence><xs:element name="e" maxOccurs="many"/></xs:sequence></xs:group>',
     "XSD1005", "`maxOccurs` takes a non-negative integer or `unbounded`"),
    ('<xs:group name="g"><xs:sequence><xs:element name="e" minOccurs="2" maxOccurs="1"/></xs:sequence>'
     '</xs:group>', "XSD1302", "`minOccurs` may not be the larger"),
    ('<xs:complexType name="c"><xs:sequence/><xs:annotation/></xs:complexType>', "XSD1008", "move the `xs:annotation`"),
    (ST.format("s", "xs:string", '<xs:length value="-1"/>'), "XSD1005", "`xs:length` takes a non-negative"),
    (ST.format("s", "xs:int", '<xs:minInclusive value="1"/><xs:minExclusive value="0"/>'), "XSD1307",
     "either inclusive or exclusive"),
    ('<xs:simpleType name="s"/>', "XSD1009", "add `xs:restriction`, `xs:list` or `xs:union`"),
    ('<xs:element name="e"><xs:cmoplexType/></xs:element>', "XSD1003", "did you mean `xs:complexType`?"),
    ('<xs:element name="e"><xs:complexType><xs:sequence/></xs:complexType>'
     '<xs:key name="k"><xs:selector xpath="a//"/><xs:field xpath="@b"/></xs:key></xs:element>',
     "XSD1005", "a selector is a path of element steps"),
])
def test_every_finding_says_what_is_allowed(body, code, help):
    found = errors(body, "1.1")
    assert [d.code for d in found] == [code], [str(d) for d in found]
    assert help in found[0].help


def test_an_all_group_inside_a_sequence_is_one_finding():
    body = '<xs:complexType name="c"><xs:sequence><xs:all><xs:element name="a"/></xs:all></xs:sequence></xs:complexType>'
    for version in ("1.0", "1.1"):
        found = velmor.load_string(schema(body), version=version, conformance="strict")[1]
        assert [(d.severity, d.code) for d in found] == [("error", "XSD1302")], [str(d) for d in found]


def write(folder, name, text):
    path = folder / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")
    return path


XML_NS = "http://www.w3.org/XML/1998/namespace"
XML_XSD = ('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="%s">'
           '<xs:attribute name="lang" type="xs:language"/>'
           '<xs:attributeGroup name="specialAttrs"><xs:attribute ref="xml:lang"/></xs:attributeGroup>'
           '</xs:schema>' % XML_NS)


def importer(namespace, extra=""):
    return ('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="%s">'
            '<xs:import namespace="%s" schemaLocation="xml.xsd"/>%s</xs:schema>' % (namespace, XML_NS, extra))


def test_the_xml_namespace_is_built_in_and_a_copy_of_a_document_is_that_document(tmp_path):
    write(tmp_path, "a/xml.xsd", XML_XSD)
    write(tmp_path, "b/xml.xsd", XML_XSD)
    write(tmp_path, "a/one.xsd", importer("urn:one"))
    write(tmp_path, "b/two.xsd", importer("urn:two"))
    main = write(tmp_path, "main.xsd",
                 '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:m">'
                 '<xs:import namespace="urn:one" schemaLocation="a/one.xsd"/>'
                 '<xs:import namespace="urn:two" schemaLocation="b/two.xsd"/>'
                 f'<xs:import namespace="{XML_NS}" schemaLocation="http://www.w3.org/2001/xml.xsd"/>'
                 '</xs:schema>')
    for version in ("1.0", "1.1"):
        assert velmor.load(str(main), version=version, conformance="strict")[1] == []


def test_the_xml_namespaces_attribute_group_is_built_in_too():
    schemas = velmor.SchemaSet.from_string(
        '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">'
        f'<xs:import namespace="{XML_NS}" schemaLocation="http://www.w3.org/2001/xml.xsd"/>'
        '<xs:element name="r"><xs:complexType><xs:attributeGroup ref="xml:specialAttrs"/></xs:complexType>'
        '</xs:element></xs:schema>')
    assert schemas.validate('<r xml:base="a" xml:lang="en" xml:space="preserve" xml:id="i"/>').is_valid
    assert [e.code for e in schemas.validate('<r xml:lang="e n" other="1"/>').errors] == ["XSD2004", "XSD2005"]
    # A set that never names the group holds nothing of it, not even its name.
    plain = velmor.SchemaSet.from_string('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">'
                                         '<xs:element name="r"/></xs:schema>')
    assert plain.counts["attribute_groups"] == 0 and b"specialAttrs" not in plain.serialize()


def test_a_reference_needs_an_import_of_its_namespace(tmp_path):
    write(tmp_path, "other.xsd", '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:o">'
                                 '<xs:simpleType name="s"><xs:restriction base="xs:int"/></xs:simpleType>'
                                 '</xs:schema>')
    write(tmp_path, "middle.xsd", '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:m">'
                                  '<xs:import namespace="urn:o" schemaLocation="other.xsd"/></xs:schema>')
    top = ('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:t" xmlns:o="urn:o">\n'
           '<xs:import namespace="urn:m" schemaLocation="middle.xsd"/>%s\n'
           '<xs:element name="e" type="o:s"/></xs:schema>')
    bad = write(tmp_path, "bad.xsd", top % "")
    good = write(tmp_path, "good.xsd", top % '<xs:import namespace="urn:o"/>')
    assert velmor.load(str(good), conformance="strict")[1] == []
    [found] = velmor.load(str(bad), conformance="strict")[1]
    assert (found.severity, found.code, found.spans[0].line) == ("error", "XSD1201", 3) and found.help
    [found] = velmor.load(str(bad), conformance="lax")[1]
    assert found.severity == "warning"


XS_XSI = 'xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"'


# What a reference needs imported: the XML Schema namespace never, the instance namespace not
# under 1.1, the XML namespace always (its attributes are built in, but a reference to them still
# needs the import), and no namespace only an import without `namespace` (`namespace=""` is not
# one). Each row with its control, which differs only by the import.
@pytest.mark.parametrize("version, body, found", [
    ("1.1", '<xs:element name="article"><xs:complexType>'
            '<xs:attribute ref="xsi:noNamespaceSchemaLocation"/></xs:complexType></xs:element>', []),
    ("1.1", '<xs:element name="root"><xs:complexType><xs:attribute ref="xsi:type" use="required"/>'
            '</xs:complexType></xs:element>', []),
    ("1.0", '<xs:element name="article"><xs:complexType>'
            '<xs:attribute ref="xsi:noNamespaceSchemaLocation"/></xs:complexType></xs:element>', ["XSD1201"]),
    ("1.0", '<xs:element name="t"><xs:complexType><xs:attribute ref="xml:space"/></xs:complexType></xs:element>',
     ["XSD1201"]),
    ("1.1", '<xs:element name="t"><xs:complexType><xs:attribute ref="xml:lang"/></xs:complexType></xs:element>',
     ["XSD1201"]),
    ("1.0", f'<xs:import namespace="{XML_NS}"/>'
            '<xs:element name="t"><xs:complexType><xs:attribute ref="xml:space"/></xs:complexType></xs:element>', []),
])
def test_which_namespaces_a_reference_needs_imported(version, body, found):
    schema = f'<xs:schema {XS_XSI} xmlns:xml="{XML_NS}">{body}</xs:schema>'
    assert [d.code for d in velmor.load_string(schema, version=version, conformance="strict")[1]] == found


def test_an_instance_attribute_referred_to_without_an_import_validates_under_1_1():
    schemas = velmor.SchemaSet.from_string(
        f'<xs:schema {XS_XSI}><xs:element name="article"><xs:complexType>'
        '<xs:attribute ref="xsi:noNamespaceSchemaLocation" use="optional"/></xs:complexType></xs:element>'
        '</xs:schema>', version="1.1")
    assert schemas.validate(f'<article {XS_XSI} xsi:noNamespaceSchemaLocation="a.xsd"/>').is_valid


@pytest.mark.parametrize("importing, found", [
    ('<xs:import namespace=""/>', ["XSD1201"]),
    ("<xs:import/>", []),
])
def test_only_an_import_without_namespace_brings_in_no_namespace(tmp_path, importing, found):
    write(tmp_path, "groups.xsd", '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:group name="entry.mdl">'
                                  '<xs:sequence><xs:element name="p" type="xs:string"/></xs:sequence></xs:group>'
                                  '</xs:schema>')
    write(tmp_path, "entry.xsd", '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:r6">'
                                 f'{importing}<xs:element name="entry"><xs:complexType><xs:group ref="entry.mdl"/>'
                                 '</xs:complexType></xs:element></xs:schema>')
    root = write(tmp_path, "root.xsd", '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">'
                                       '<xs:import namespace="urn:r6" schemaLocation="entry.xsd"/>'
                                       '<xs:include schemaLocation="groups.xsd"/></xs:schema>')
    assert [d.code for d in velmor.load(str(root), conformance="strict")[1]] == found


@pytest.mark.parametrize("location", ["b.xsd ", " b.xsd", "\tb.xsd\n "])
def test_a_schema_location_is_read_with_its_white_space_collapsed(tmp_path, location):
    write(tmp_path, "b.xsd", '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:r7">'
                             '<xs:simpleType name="Code"><xs:restriction base="xs:token"/></xs:simpleType>'
                             '</xs:schema>')
    for composing in ("include", "redefine"):
        main = write(tmp_path, "a.xsd", '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:r7" '
                                        f'xmlns:t="urn:r7"><xs:{composing} schemaLocation="{location}"/>'
                                        '<xs:element name="code" type="t:Code"/></xs:schema>')
        assert velmor.load(str(main), conformance="strict")[1] == [], composing


REDEFINED = ('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:t" xmlns:t="urn:t">'
             '<xs:simpleType name="s"><xs:restriction base="xs:int"/></xs:simpleType>'
             '<xs:attributeGroup name="g"><xs:attribute name="a" use="required"/></xs:attributeGroup>'
             '<xs:group name="p"><xs:sequence><xs:element name="x"/></xs:sequence></xs:group>'
             '</xs:schema>')


@pytest.mark.parametrize("bad, good", [
    (ST.format("s", "xs:int", ""), ST.format("s", "t:s", '<xs:maxInclusive value="9"/>')),
    ('<xs:attributeGroup name="g"><xs:attribute name="a" use="required"/><xs:attribute name="b"/>'
     '</xs:attributeGroup>',
     '<xs:attributeGroup name="g"><xs:attribute name="a" use="required" type="xs:int"/></xs:attributeGroup>'),
    ('<xs:group name="p"><xs:sequence><xs:group ref="t:p"/><xs:group ref="t:p"/></xs:sequence></xs:group>',
     '<xs:group name="p"><xs:sequence><xs:group ref="t:p"/><xs:element name="y"/></xs:sequence></xs:group>'),
    ('<xs:group name="q"><xs:sequence/></xs:group>',
     '<xs:group name="p"><xs:sequence><xs:group ref="t:p"/></xs:sequence></xs:group>'),
    ('<xs:group name="p"><xs:sequence><xs:element name="y"/></xs:sequence></xs:group>',
     '<xs:group name="p"><xs:sequence><xs:element name="x" type="xs:int"/></xs:sequence></xs:group>'),
], ids=["type not derived from the original", "attribute group adds an attribute",
        "group refers to itself twice", "no such original", "group does not restrict the original"])
def test_redefine(tmp_path, bad, good):
    write(tmp_path, "base.xsd", REDEFINED)
    text = ('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:t" xmlns:t="urn:t">\n'
            '<xs:redefine schemaLocation="base.xsd">\n%s\n</xs:redefine></xs:schema>')
    assert velmor.load(str(write(tmp_path, "good.xsd", text % good)), conformance="strict")[1] == []
    [found] = velmor.load(str(write(tmp_path, "bad.xsd", text % bad)), conformance="strict")[1]
    assert (found.code, found.spans[0].line) == ("XSD1202", 3) and found.help


UNION_LIMIT = 64
UNION_SCHEMA = '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">{}</xs:schema>'


def _union_chain(length, top="", bottom="xs:int"):
    """u0 takes integers (or `bottom`); each u<i> takes booleans or u<i-1>, one level further down."""
    types = f'<xs:simpleType name="u0"><xs:union memberTypes="{bottom}"/></xs:simpleType>' + "".join(
        f'<xs:simpleType name="u{i}"><xs:union memberTypes="xs:boolean u{i - 1}"/></xs:simpleType>'
        for i in range(1, length))
    return types + top + f'<xs:element name="r" type="{"t" if top else "u" + str(length - 1)}"/>'


def _inline_unions(depth):
    return ('<xs:element name="r">' + '<xs:simpleType><xs:union memberTypes="xs:boolean">' * depth +
            '<xs:simpleType><xs:restriction base="xs:int"/></xs:simpleType>' +
            '</xs:union></xs:simpleType>' * depth + '</xs:element>')


def _too_deep(name):
    return ("error", "XSD1203", f"simple type `{name}` nests unions and lists deeper than the limit of 64 levels")


@pytest.mark.parametrize("body, found", [
    # The deepest member sits 64 levels below the element's type: every level is read.
    (_union_chain(UNION_LIMIT), []),
    (_inline_unions(UNION_LIMIT), []),
    # A list's item type is a level too, and a restriction of a union reads through its members.
    (_union_chain(UNION_LIMIT - 1, '<xs:simpleType name="t"><xs:list itemType="u62"/></xs:simpleType>'), []),
    (_union_chain(UNION_LIMIT, '<xs:simpleType name="t"><xs:restriction base="u63"/></xs:simpleType>'), []),
    # One level more is refused where it first passes the limit, and only there.
    (_union_chain(UNION_LIMIT + 1), [_too_deep("u64")]),
    # A built-in list at the bottom is a level of its own.
    (_union_chain(UNION_LIMIT, bottom="xs:NMTOKENS"), [_too_deep("u63")]),
    (_union_chain(5000), [_too_deep("u64")]),
    (_inline_unions(UNION_LIMIT + 1), [_too_deep("<anonymous>")]),
    (_union_chain(UNION_LIMIT, '<xs:simpleType name="t"><xs:list itemType="u63"/></xs:simpleType>'),
     [_too_deep("t")]),
    (_union_chain(UNION_LIMIT + 1, '<xs:simpleType name="t"><xs:restriction base="u64"/></xs:simpleType>'),
     [_too_deep("u64"), _too_deep("t")]),
])
def test_unions_nested_past_the_limit_are_refused_at_build(body, found):
    schemas, diagnostics = velmor.load_string(UNION_SCHEMA.format(body))
    assert [(d.severity, d.code, d.message) for d in diagnostics] == found
    if not found:
        # Every level is followed: the integer is read at the bottom, the text refused by all.
        values = ("12 34", "x") if "xs:list" in body else ("12", "x")
        assert [schemas.validate(f"<r>{value}</r>").is_valid for value in values] == [True, False]


# A default a pattern refuses is reported with the patterns as the schema wrote them, never the
# engine's translation: the patterns of one step joined by " | ", and of the steps a type's
# derivation adds, the base-most one the value fails.
@pytest.mark.parametrize("base, derived, value, quoted", PATTERN_QUOTES, ids=PATTERN_QUOTE_IDS)
def test_a_default_a_pattern_refuses_quotes_the_patterns_as_written(base, derived, value, quoted):
    facets = [("".join(f'<xs:pattern value="{p}"/>' for p in step)) for step in (base, derived)]
    body = (ST.format("b", "xs:string", facets[0]) + "\n" + ST.format("d", "t:b", facets[1]) + "\n" +
            f'<xs:element name="e" type="t:d" default="{value}"/>')
    for version in ("1.0", "1.1"):
        assert [(d.code, d.message) for d in errors(body, version)] == [
            ("XSD1308", f"element `default` value `{value}` is not valid for {{urn:t}}d: pattern: `{value}` does not match {quoted}")]


# The counts of a keyref's fields and its key's agree with their nouns.
@pytest.mark.parametrize("keyref_fields, key_fields, message", [
    (2, 1, "the keyref has 2 fields, and `{urn:t}u` it refers to has 1 field"),
    (1, 2, "the keyref has 1 field, and `{urn:t}u` it refers to has 2 fields"),
    (3, 2, "the keyref has 3 fields, and `{urn:t}u` it refers to has 2 fields"),
])
def test_a_keyref_and_its_key_of_unlike_field_counts(keyref_fields, key_fields, message):
    def fields(count):
        return '<xs:field xpath="@a"/>' * count
    body = ('<xs:element name="e"><xs:complexType><xs:attribute name="a"/></xs:complexType>\n'
            f'<xs:key name="u"><xs:selector xpath="."/>{fields(key_fields)}</xs:key>'
            f'<xs:keyref name="k" refer="t:u"><xs:selector xpath="."/>{fields(keyref_fields)}</xs:keyref></xs:element>')
    assert [(d.code, d.message) for d in errors(body, "1.0")] == [("XSD1303", message)]
