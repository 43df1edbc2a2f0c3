"""How a complex type's content follows from its base's: the content an extension inherits, and
the kinds of content an extension or a restriction may derive, under XSD 1.0 and 1.1."""
import pytest

import velmor

HEAD = ('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:t="urn:t" targetNamespace="urn:t" '
        'elementFormDefault="qualified"{}>')

SIMPLE = ('<xs:complexType name="S"><xs:simpleContent><xs:extension base="xs:string">'
          '<xs:attribute name="ref" type="xs:string"/></xs:extension></xs:simpleContent></xs:complexType>')
ELEMENTS = '<xs:complexType name="B"><xs:sequence><xs:element name="a"/></xs:sequence></xs:complexType>'
MIXED = ('<xs:complexType name="M" mixed="true"><xs:sequence><xs:element name="a" minOccurs="0"/>'
         '</xs:sequence></xs:complexType>')


def extension(base, inside="", mixed=False, content="complexContent"):
    flag = ' mixed="true"' if mixed else ""
    return (f'<xs:complexType name="D"{flag}><xs:{content}><xs:extension base="{base}">{inside}'
            f'</xs:extension></xs:{content}></xs:complexType><xs:element name="r" type="t:D"/>')


def restriction(base, inside="", mixed=False, content="complexContent"):
    flag = ' mixed="true"' if mixed else ""
    return (f'<xs:complexType name="D"{flag}><xs:{content}><xs:restriction base="{base}">{inside}'
            f'</xs:restriction></xs:{content}></xs:complexType><xs:element name="r" type="t:D"/>')


def doc(content="", attributes=""):
    return f'<r xmlns="urn:t"{attributes}>{content}</r>'


SEQ_B = '<xs:sequence><xs:element name="b"/></xs:sequence>'
ALL_AB = '<xs:complexType name="A"><xs:all><xs:element name="a"/><xs:element name="b"/></xs:all></xs:complexType>'

# (case, schema body, schema attributes, {version: either the documents with their verdicts, or
# the code and a piece of the message of the error the schema draws})
CASES = [
    # complexContent adding nothing to simple content: its content type is the base's under
    # 1.0; under 1.1 it is empty, which cannot extend simple content.
    ("empty extension of simple content", SIMPLE + extension("t:S"), "", {
        "1.0": [(doc("Dresden hbf to Arnsdorf", ' ref="x"'), True), (doc("Dresden hbf"), True),
                (doc("<b/>"), False)],
        "1.1": ("XSD1309", "`{urn:t}D` does not extend its base `{urn:t}S`: empty content cannot extend simple"),
    }),
    ("simple content through an empty extension", SIMPLE
     + '<xs:complexType name="E"><xs:complexContent><xs:extension base="t:S"/></xs:complexContent></xs:complexType>'
     '<xs:complexType name="F"><xs:simpleContent><xs:extension base="t:E"/></xs:simpleContent></xs:complexType>'
     '<xs:element name="r" type="t:F"/>', "", {"1.0": [(doc("text", ' ref="x"'), True), (doc("<a/>"), False)]}),
    ("empty extension of element-only content", ELEMENTS + extension("t:B"), "", {
        v: [(doc("<a/>"), True), (doc(), False), (doc("text<a/>"), False)] for v in ("1.0", "1.1")}),
    ("mixed text-only extension of mixed content", MIXED + extension("t:M"), "", {
        "1.0": [(doc("text<a/>more"), True), (doc("text"), True)],
        "1.1": [(doc("text<a/>more"), True)],
    }),
    ("simpleContent extension of element-only content", ELEMENTS + extension("t:B", content="simpleContent"), "", {
        v: ("XSD1309", "simple content cannot extend element-only content") for v in ("1.0", "1.1")}),
    ("simpleContent extension of anyType", extension("xs:anyType", content="simpleContent"), "", {
        v: ("XSD1309", "simple content cannot extend mixed content") for v in ("1.0", "1.1")}),
    ("elements added to simple content", SIMPLE + extension("t:S", SEQ_B), "", {
        v: ("XSD1309", "element-only content cannot extend simple content") for v in ("1.0", "1.1")}),
    ("mixed extension of element-only content", ELEMENTS + extension("t:B", SEQ_B, mixed=True), "", {
        v: ("XSD1309", "mixed content cannot extend element-only content") for v in ("1.0", "1.1")}),
    ("mixed text-only extension of element-only content", ELEMENTS + extension("t:B", mixed=True), "", {
        v: ("XSD1309", "mixed content cannot extend element-only content") for v in ("1.0", "1.1")}),
    ("element-only extension of mixed content", MIXED + extension("t:M", SEQ_B), "", {
        v: ("XSD1309", "element-only content cannot extend mixed content") for v in ("1.0", "1.1")}),
    ("complexContent extension of a simple type", extension("xs:string"), "", {
        v: ("XSD1309", "`xs:complexContent` cannot extend a simple type") for v in ("1.0", "1.1")}),
    ("mixed restriction of element-only content",
     ELEMENTS + restriction("t:B", '<xs:sequence><xs:element name="a"/></xs:sequence>', mixed=True), "", {
        v: ("XSD1310", "does not restrict its base `{urn:t}B`: mixed content cannot restrict element-only")
        for v in ("1.0", "1.1")}),
    ("simpleContent restriction of a simple type", restriction("xs:string", content="simpleContent"), "", {
        v: ("XSD1310", "a complex type cannot restrict a simple type") for v in ("1.0", "1.1")}),
    ("simpleContent restriction of anyType", restriction("xs:anyType", content="simpleContent"), "", {
        v: ("XSD1310", "simple content restricting mixed content needs an `xs:simpleType`") for v in ("1.0", "1.1")}),
    ("simple restriction of emptiable mixed content",
     MIXED + restriction("t:M", '<xs:simpleType><xs:restriction base="xs:int"/></xs:simpleType>',
                         content="simpleContent"), "", {
        v: [(doc("12"), True), (doc("x"), False)] for v in ("1.0", "1.1")}),
    ("simple content that is not derived from the base's",
     SIMPLE + restriction("t:S", '<xs:simpleType><xs:list itemType="xs:int"/></xs:simpleType>',
                          content="simpleContent"), "", {
        v: ("XSD1310", "its simple content (an anonymous type) is not derived from the base's `{http://www.w3.org/2001/XMLSchema}string`")
        for v in ("1.0", "1.1")}),
    ("simple content restricting anySimpleType content",
     '<xs:complexType name="S"><xs:simpleContent><xs:extension base="xs:anySimpleType"/></xs:simpleContent>'
     '</xs:complexType>' + restriction("t:S", content="simpleContent"), "", {
        "1.0": [(doc("anything"), True)],
        "1.1": ("XSD1310", "simple content cannot restrict `xs:anySimpleType`")}),
    ("empty restriction of simple content", SIMPLE + restriction("t:S"), "", {
        v: ("XSD1310", "empty content cannot restrict simple content") for v in ("1.0", "1.1")}),
    ("empty restriction of empty content",
     '<xs:complexType name="E"/>' + restriction("t:E", "<xs:sequence/>"), "", {
        v: [(doc(), True), (doc("<a/>"), False)] for v in ("1.0", "1.1")}),
    ("element-only restriction of anyType", restriction("xs:anyType", SEQ_B), "", {
        v: [(doc("<b/>"), True)] for v in ("1.0", "1.1")}),
    # An xs:all is a type's whole content; 1.1 lets an xs:all extend an xs:all, as one group.
    ("an xs:all extended by an xs:all", ALL_AB + extension("t:A", '<xs:all><xs:element name="c"/></xs:all>'), "", {
        "1.0": ("XSD1309", "its `xs:all` cannot follow the base's content"),
        "1.1": [(doc("<b/><c/><a/>"), True), (doc("<c/><a/><b/>"), True), (doc("<a/><b/>"), False)],
    }),
    ("a sequence extending an xs:all", ALL_AB + extension("t:A", SEQ_B), "", {
        v: ("XSD1309", "its content cannot follow an `xs:all`") for v in ("1.0", "1.1")}),
    ("an xs:all extending empty content",
     '<xs:complexType name="E"><xs:sequence/></xs:complexType>'
     + extension("t:E", '<xs:all><xs:element name="c"/><xs:element name="d"/></xs:all>'), "", {
        v: [(doc("<d/><c/>"), True)] for v in ("1.0", "1.1")}),
    # Open content is inherited by an extension, and merged with its own.
    ("open content inherited",
     '<xs:complexType name="O"><xs:openContent><xs:any namespace="##other" processContents="skip"/>'
     '</xs:openContent><xs:sequence><xs:element name="a"/></xs:sequence></xs:complexType>'
     + extension("t:O", SEQ_B), "", {
        "1.1": [(doc('<a/><x:z xmlns:x="urn:x"/><b/>'), True), (doc('<a/><b/><c/>'), False)]}),
    ("open content merged",
     '<xs:complexType name="O"><xs:openContent><xs:any namespace="urn:x" processContents="skip"/>'
     '</xs:openContent><xs:sequence><xs:element name="a"/></xs:sequence></xs:complexType>'
     + extension("t:O", '<xs:openContent><xs:any namespace="urn:y" processContents="skip"/></xs:openContent>'
                 + SEQ_B), "", {
        "1.1": [(doc('<a/><x:z xmlns:x="urn:x"/><y:z xmlns:y="urn:y"/><b/>'), True),
                (doc('<a/><w:z xmlns:w="urn:w"/><b/>'), False)]}),
    ("suffix open content extending interleaved",
     '<xs:complexType name="O"><xs:openContent><xs:any namespace="##other" processContents="skip"/>'
     '</xs:openContent><xs:sequence><xs:element name="a"/></xs:sequence></xs:complexType>'
     + extension("t:O", '<xs:openContent mode="suffix"><xs:any processContents="skip"/></xs:openContent>' + SEQ_B),
     "", {"1.1": ("XSD1309", "suffix open content cannot extend interleaved open content")}),
    # The default open content needs content that is not empty, which an extension may take
    # from its base.
    ("default open content",
     '<xs:defaultOpenContent><xs:any namespace="urn:x" processContents="skip"/></xs:defaultOpenContent>'
     + ELEMENTS + extension("t:B") + '<xs:complexType name="N"><xs:sequence/></xs:complexType>'
     '<xs:element name="n" type="t:N"/>', "", {
        "1.1": [(doc('<a/><x:z xmlns:x="urn:x"/>'), True), ('<n xmlns="urn:t"/>', True),
                ('<n xmlns="urn:t"><x:z xmlns:x="urn:x"/></n>', False)]}),
    # Simple content has no element children to open, even where the default applies to empty
    # content; an empty type then gets it.
    ("default open content beside simple content",
     '<xs:defaultOpenContent appliesToEmpty="true"><xs:any namespace="urn:x" processContents="skip"/>'
     '</xs:defaultOpenContent>' + SIMPLE + '<xs:element name="r" type="t:S"/><xs:complexType name="N"/>'
     '<xs:element name="n" type="t:N"/>', "", {
        "1.1": [(doc("2009-12-12"), True), (doc('2009-12-12<x:z xmlns:x="urn:x"/>'), False),
                ('<n xmlns="urn:t"><x:z xmlns:x="urn:x"/></n>', True)]}),
    # A type may opt out of the schema's default attributes.
    ("defaultAttributesApply",
     '<xs:attributeGroup name="g"><xs:attribute name="need" use="required"/></xs:attributeGroup>'
     '<xs:complexType name="D" defaultAttributesApply="false"><xs:sequence/></xs:complexType>'
     '<xs:complexType name="N"><xs:sequence/></xs:complexType>'
     '<xs:element name="r" type="t:D"/><xs:element name="n" type="t:N"/>', ' defaultAttributes="t:g"', {
        "1.1": [(doc(), True), ('<n xmlns="urn:t"/>', False), ('<n xmlns="urn:t" need="1"/>', True)]}),
]


def build(body, attributes, version):
    return velmor.load_string(HEAD.format(attributes) + body + "</xs:schema>", version=version,
                              conformance="strict")


@pytest.mark.parametrize("case, body, attributes, expected", CASES, ids=[c[0] for c in CASES])
def test_content_follows_the_base(case, body, attributes, expected):
    for version, outcome in expected.items():
        schemas, diagnostics = build(body, attributes, version)
        errors = [d for d in diagnostics if d.severity == "error"]
        if isinstance(outcome, tuple):
            code, words = outcome
            assert [(d.code, words in d.message) for d in errors] == [(code, True)], (version, errors)
            assert errors[0].help.startswith("by ") and errors[0].spans[0].line == 1
            continue
        assert errors == [], (version, errors)
        # The settled content survives the byte form.
        again = velmor.SchemaSet.deserialize(schemas.serialize())
        for text, valid in outcome:
            assert schemas.validate(text).is_valid == valid, (version, text, str(schemas.validate(text)))
            assert again.validate(text).is_valid == valid, (version, text)
