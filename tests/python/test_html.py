from html.parser import HTMLParser

import pytest

from velmor import Diagnostic, SchemaSet, Span, ValidationReport

MONO = ("font-family:var(--jp-code-font-family,ui-monospace,SFMono-Regular,Menlo,monospace);"
        "font-size:var(--jp-code-font-size,13px);line-height:1.5")
FAINT = "color:var(--jp-content-font-color3,rgba(0,0,0,.38))"
MUTED = "color:var(--jp-content-font-color2,rgba(0,0,0,.54))"
NAME = "color:var(--jp-mirror-editor-def-color,#00f)"
CELL = "padding:.1em .7em .1em 0;vertical-align:top;"
ERROR, WARNING = "var(--jp-error-color1,#d32f2f)", "var(--jp-warn-color1,#f57c00)"
SUCCESS = "var(--jp-success-color1,#388e3c)"

HOSTILE = """<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"
    targetNamespace="urn:&lt;script&gt;&amp;&quot;q&quot;" xmlns:t="urn:&lt;script&gt;&amp;&quot;q&quot;">
  <xs:simpleType name="Enum">
    <xs:annotation><xs:documentation>&lt;script&gt;alert("x")&lt;/script&gt;</xs:documentation></xs:annotation>
    <xs:restriction base="xs:string">
      <xs:enumeration value="&lt;script&gt;alert(1)&lt;/script&gt;"/>
      <xs:enumeration value="a&amp;b &quot;c&quot;"/>
    </xs:restriction>
  </xs:simpleType>
  <xs:simpleType name="Hostile">
    <xs:restriction base="xs:string">
      <xs:pattern value="&lt;b&gt;|&amp;"/>
    </xs:restriction>
  </xs:simpleType>
  <xs:element name="scr" type="t:Enum"/>
  <xs:element name="wrap">
    <xs:complexType>
      <xs:sequence><xs:element ref="t:scr"/><xs:element name="h" type="t:Hostile"/></xs:sequence>
      <xs:attribute name="at" type="t:Hostile"/>
    </xs:complexType>
  </xs:element>
</xs:schema>"""

VOID = {"br", "hr", "img", "input", "meta", "link"}


class Node:
    def __init__(self, tag, attrs):
        self.tag, self.attrs, self.children = tag, dict(attrs), []

    def text(self):
        return "".join(c if isinstance(c, str) else c.text() for c in self.children)

    def find_all(self, tag):
        for child in self.children:
            if isinstance(child, Node):
                if child.tag == tag:
                    yield child
                yield from child.find_all(tag)


class Strict(HTMLParser):
    """Builds a tree and refuses any tag left open or closed out of order."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = [Node("#root", [])]

    def handle_starttag(self, tag, attrs):
        assert tag not in VOID and tag != "script", tag
        node = Node(tag, attrs)
        self.stack[-1].children.append(node)
        self.stack.append(node)

    def handle_endtag(self, tag):
        assert len(self.stack) > 1 and self.stack[-1].tag == tag, (tag, self.stack[-1].tag)
        self.stack.pop()

    def handle_data(self, data):
        self.stack[-1].children.append(data)


def parse(html):
    parser = Strict()
    parser.feed(html)
    parser.close()
    assert len(parser.stack) == 1, "unclosed " + parser.stack[-1].tag
    return parser.stack[0]


def schema(body, tns=None, uri="<string>"):
    target = f' targetNamespace="{tns}"' if tns else ""
    return SchemaSet.from_string(
        f'<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"{target}>{body}</xs:schema>', uri=uri)


def elements(count):
    return "".join(f'<xs:element name="e{i:02}"/>' for i in range(count))


@pytest.fixture(scope="module")
def hostile():
    return SchemaSet.from_string(HOSTILE, uri='dir/<script>&"x".xsd')


def test_schema_set_summary_and_rows():
    html = schema('<xs:element name="only"/>')._repr_html_()
    assert html.startswith(f'<div style="{MONO}"><b>SchemaSet</b> <span style="{FAINT}">'
                           '1 document, 1 element, 0 types</span></div>')
    root = parse(html)
    (row,) = next(root.find_all("table")).find_all("tr")
    assert [cell.text() for cell in row.find_all("td")] == ["<string>", "(no namespace)"]
    line = root.children[-1]
    assert line.tag == "div" and line.text() == "elements: only"


@pytest.mark.parametrize("count, names, note", [
    (30, [f"e{i:02}" for i in range(25)], " … and 5 more"),
    (25, [f"e{i:02}" for i in range(25)], ""),
    (2, ["e00", "e01"], ""),
])
def test_elements_line_is_cut_after_25(count, names, note):
    html = schema(elements(count), tns="urn:n")._repr_html_()
    line = parse(html).children[-1]
    spans = [child for child in line.children if isinstance(child, Node)]
    shown = [s.text() for s in spans if s.attrs["style"] == NAME]
    assert shown == names
    assert line.text() == "elements: " + ", ".join(names) + note
    assert html.endswith("</div>") and (" more</span></div>" in html) == bool(note)


def test_no_elements_no_line_and_plurals():
    html = schema('<xs:simpleType name="T"><xs:restriction base="xs:int"/></xs:simpleType>')._repr_html_()
    root = parse(html)
    assert [child.tag for child in root.children] == ["div", "table"]
    assert "1 document, 0 elements, 1 type<" in html


def test_same_local_name_in_two_namespaces(tmp_path):
    (tmp_path / "b.xsd").write_text('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                                    'targetNamespace="urn:b"><xs:element name="x"/></xs:schema>')
    (tmp_path / "a.xsd").write_text('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                                    'targetNamespace="urn:a"><xs:import namespace="urn:b" schemaLocation="b.xsd"/>'
                                    '<xs:element name="x"/></xs:schema>')
    root = parse(SchemaSet.from_file(tmp_path / "a.xsd")._repr_html_())
    assert root.children[-1].text() == "elements: x, x"
    assert [row.text() for row in root.find_all("tr")] == [str(tmp_path / "a.xsd") + "urn:a",
                                                          str(tmp_path / "b.xsd") + "urn:b"]


def test_hostile_texts_render_as_text(hostile):
    ns = '{urn:<script>&"q"}'
    texts = {
        "set": hostile._repr_html_(),
        "element": hostile[ns + "wrap"]._repr_html_(),
        "type facets": hostile.type(ns + "Hostile").facets._repr_html_(),
        "element facets": hostile[ns + "scr"].type.facets._repr_html_(),
        "tree": hostile[ns + "wrap"].tree()._repr_html_(),
        "type": hostile[ns + "wrap"].type._repr_html_(),
        # A start tag the end tag does not match: the message quotes both tags.
        "report": hostile.validate('<t:scr xmlns:t="urn:&lt;script&gt;&amp;&quot;q&quot;">'
                                   '<script></t:scr>')._repr_html_(),
    }
    for name, html in texts.items():
        parse(html)  # no script element, every tag balanced
        assert "<script" not in html, name
    assert 'urn:&lt;script&gt;&amp;"q"' in texts["set"]
    assert 'dir/&lt;script&gt;&amp;"x".xsd' in texts["set"]
    facets = parse(texts["element facets"])
    assert [row.text() for row in facets.find_all("tr")] == [
        'enumeration<script>alert(1)</script> | a&b "c"']
    assert "&lt;script&gt;alert(1)&lt;/script&gt; | a&amp;b \"c\"" in texts["element facets"]
    assert [row.text() for row in parse(texts["type facets"]).find_all("tr")] == ["pattern<b>|&"]
    assert ': {urn:&lt;script&gt;&amp;"q"}Hostile</span>' in texts["tree"]
    for name in ("tree", "element", "type"):
        assert 'scr: {urn:<script>&"q"}Enum' in parse(texts[name]).text()
    report = parse(texts["report"])
    # The element checks may add rows of their own; the reader's row quotes the tag as text.
    assert any("`<script>`" in row.text() for row in report.find_all("tr"))
    assert "`&lt;script&gt;`" in texts["report"]


def test_facets_rows():
    s = schema('<xs:simpleType name="A"><xs:restriction base="xs:string"><xs:length value="3"/>'
               '<xs:enumeration value="a"/><xs:enumeration value="b"/></xs:restriction></xs:simpleType>'
               '<xs:simpleType name="P"><xs:restriction base="xs:string"><xs:pattern value="a+"/>'
               '<xs:pattern value="b+"/></xs:restriction></xs:simpleType>'
               '<xs:simpleType name="Q"><xs:restriction base="P"><xs:pattern value="c"/>'
               '<xs:maxLength value="9"/><xs:whiteSpace value="collapse"/></xs:restriction></xs:simpleType>'
               '<xs:simpleType name="N"><xs:restriction base="xs:decimal"><xs:minInclusive value="1.50"/>'
               '<xs:totalDigits value="4"/></xs:restriction></xs:simpleType>')

    def row(name, value):
        return f'<tr><td style="{CELL}{MUTED}">{name}</td><td style="{CELL}{NAME}">{value}</td></tr>'

    def table(rows):
        return f'<table style="{MONO};border-collapse:collapse"><tbody>{rows}</tbody></table>'

    assert s.type("A").facets._repr_html_() == table(row("length", "3") + row("enumeration", "a | b"))
    assert s.type("Q").facets._repr_html_() == table(
        row("maxLength", "9") + row("whiteSpace", "collapse") + row("pattern", "a+ | b+") + row("pattern (2)", "c"))
    assert s.type("Q").declared_facets._repr_html_() == table(
        row("maxLength", "9") + row("whiteSpace", "collapse") + row("pattern", "c"))
    assert s.type("N").declared_facets._repr_html_() == table(row("minInclusive", "1.50") + row("totalDigits", "4"))
    assert s.type("{http://www.w3.org/2001/XMLSchema}anySimpleType").declared_facets._repr_html_() == (
        f'<div style="{MONO};{FAINT}">no facets</div>')


def test_diagnostic_html():
    d = Diagnostic._rebuild("XSD1201", "error", "no type <t> & more", [Span._rebuild("a.xsd", 3, None)], "declare it")
    assert d._repr_html_() == (
        f'<div style="{MONO}"><span style="color:{ERROR};font-weight:600">error</span> '
        f'<span style="{FAINT}">[XSD1201]</span> no type &lt;t&gt; &amp; more'
        f'<div style="padding-left:1.2em;{MUTED}">→ {str(d.spans[0])}</div>'
        '<div style="padding-left:1.2em;color:var(--jp-info-color1,#1976d2)">help: declare it</div></div>')
    w = Diagnostic._rebuild("XSD1201", "warning", "m", [Span._rebuild("a.xsd", 1, "one <&>"),
                                                         Span._rebuild("b.xsd", 2, None)], None)
    html = w._repr_html_()
    assert f"color:{WARNING};font-weight:600" in html and "help:" not in html
    root = parse(html)
    assert [node.text() for node in root.find_all("div")][1:] == [
        "→ " + str(w.spans[0]) + "  one <&>", "→ " + str(w.spans[1])]
    assert [em.text() for em in root.find_all("em")] == ["one <&>"]


def diagnostic(severity="error", message="m", spans=()):
    return Diagnostic._rebuild("XSD1201", severity, message, list(spans), None)


@pytest.mark.parametrize("valid, severities, verdict, colour, counts", [
    (True, [], "valid", SUCCESS, ""),
    (False, ["error"], "invalid", ERROR, " — 1 error"),
    (False, ["error"] * 3, "invalid", ERROR, " — 3 errors"),
    (False, ["error"] * 3 + ["warning"] * 2, "invalid", ERROR, " — 3 errors, 2 others"),
    (True, ["warning", "note"], "valid", SUCCESS, " — 2 others"),
    (True, ["note"], "valid", SUCCESS, " — 1 other"),
    (True, ["error"], "valid", SUCCESS, " — 1 error"),
])
def test_report_head(valid, severities, verdict, colour, counts):
    report = ValidationReport._rebuild(valid, [diagnostic(s) for s in severities])
    html = report._repr_html_()
    assert html.startswith(f'<div style="{MONO}"><span style="color:{colour};font-weight:600">{verdict}</span>'
                           f'<span style="{FAINT}">{counts}</span></div>'
                           f'<table style="{MONO};border-collapse:collapse"><tbody>')
    assert len(list(parse(html).find_all("tr"))) == len(severities)


@pytest.mark.parametrize("count, note", [(45, "… and 5 more"), (40, None)])
def test_report_is_cut_after_40_rows(count, note):
    html = ValidationReport._rebuild(False, [diagnostic() for _ in range(count)])._repr_html_()
    root = parse(html)
    assert len(list(root.find_all("tr"))) == 40
    assert (root.children[-1].text() if root.children[-1].tag == "div" and len(root.children) == 3 else None) == note
    if note:
        assert html.endswith(f'<div style="{MONO};{FAINT}">… and 5 more</div>')


def test_report_rows_show_the_first_span_only():
    spans = [Span._rebuild("doc.xml", 4, "first"), Span._rebuild("doc.xml", 9, None)]
    report = ValidationReport._rebuild(False, [diagnostic("error", "<bad> & worse", spans),
                                               diagnostic("note", "n")])
    html = report._repr_html_()
    first, second = parse(html).find_all("tr")
    assert [cell.text() for cell in first.find_all("td")] == ["error", "XSD1201", "<bad> & worse", str(spans[0])]
    assert [cell.text() for cell in second.find_all("td")] == ["note", "XSD1201", "n", ""]
    assert "&lt;bad&gt; &amp; worse" in html
    assert f'<td style="{CELL}color:var(--jp-info-color1,#1976d2);font-weight:600">note</td>' in html
    assert f'<td style="{CELL}"></td>' not in html and f'<td style="{CELL}{MUTED}"></td></tr>' in html


def test_component_html_is_structured():
    s = schema('<xs:element name="r"><xs:complexType><xs:sequence><xs:element name="a">'
               '<xs:complexType><xs:sequence><xs:element name="b"><xs:complexType><xs:sequence>'
               '<xs:element name="c"/></xs:sequence></xs:complexType></xs:element></xs:sequence>'
               '<xs:attribute name="at"/></xs:complexType></xs:element></xs:sequence>'
               '</xs:complexType></xs:element>')
    root = parse(s["r"]._repr_html_())
    (block,) = root.children
    assert block.tag == "div" and block.attrs["style"] == MONO
    details = list(block.find_all("details"))
    assert [d.attrs.get("open", "closed") for d in details] == [None, None]
    assert [next(d.find_all("summary")).text() for d in details] == ["r", "a"]
    assert "@at?" in details[1].text() and "b" in details[1].text() and "c" not in details[1].text()
