"""The XML conformance runner picks the tests its README names and reads a catalogue of parts the
way the shared suite writes it."""

import pathlib
import sys
import xml.etree.ElementTree as ET

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
import xmlconf_suite  # noqa: E402


@pytest.mark.parametrize("attributes, chosen, version", [
    ('TYPE="not-wf" ENTITIES="none"', True, "1.0"),
    ('TYPE="valid"', True, "1.0"),
    ('TYPE="invalid" EDITION="1 2 3 4 5" VERSION="1.0 1.1"', True, "1.0"),
    ('TYPE="error"', False, "1.0"),
    ('TYPE="valid" ENTITIES="general"', False, "1.0"),
    ('TYPE="valid" NAMESPACE="no"', False, "1.0"),
    ('TYPE="valid" EDITION="1 2 3 4"', False, "1.0"),
    # The XML 1.1 tests are chosen by the same rule and counted apart.
    ('TYPE="valid" RECOMMENDATION="NS1.1"', True, "1.1"),
    ('TYPE="valid" RECOMMENDATION="XML1.1"', True, "1.1"),
    ('TYPE="not-wf" VERSION="1.1"', True, "1.1"),
    ('TYPE="valid" VERSION="1.1" ENTITIES="both"', False, "1.1"),
    ('TYPE="error" RECOMMENDATION="XML1.1"', False, "1.1"),
    # VERSION decides before RECOMMENDATION: this is a test of XML 1.0's earlier editions.
    ('TYPE="not-wf" RECOMMENDATION="XML1.1" VERSION="1.0" EDITION="1 2 3 4"', False, "1.0"),
    ('TYPE="not-wf" RECOMMENDATION="XML1.1" VERSION="1.1" EDITION="1 2 3 4"', True, "1.1"),
])
def test_selection_rule(attributes, chosen, version):
    test = ET.fromstring(f"<TEST {attributes}/>")
    assert xmlconf_suite.selected(test) is chosen
    assert xmlconf_suite.xml_version(test) == version


def test_parts_and_their_tests(tmp_path):
    (tmp_path / "one").mkdir()
    (tmp_path / "xmlconf.xml").write_text(
        '<!DOCTYPE TESTSUITE [\n<!ENTITY first SYSTEM "one/cat.xml">\n<!ENTITY ibm-xml1.1-more SYSTEM "one/cat.xml">\n]>\n'
        '<TESTSUITE><TESTCASES xml:base="one/">&first;&ibm-xml1.1-more;</TESTCASES></TESTSUITE>', encoding="utf-8")
    # A part's catalogue may be TEST elements without a root.
    (tmp_path / "one" / "cat.xml").write_text(
        '<?xml version="1.0"?>\n<TEST TYPE="not-wf" ID="n" URI="n.xml"/>\n'
        '<TEST TYPE="valid" ID="v" URI="sub/v.xml"/>\n<TEST TYPE="error" ID="e" URI="e.xml"/>\n',
        encoding="utf-8")
    parts = xmlconf_suite.parts(tmp_path)
    # A name is read whole, dots included.
    assert [(name, folder) for name, folder, _ in parts] == [("first", tmp_path / "one"), ("ibm-xml1.1-more", tmp_path / "one")]
    tests = list(xmlconf_suite.tests_of(*parts[0]))
    assert [(t["name"], t["expected"], t["version"], pathlib.Path(t["file"]).relative_to(tmp_path).as_posix())
            for t in tests] == [("n", "refused", "1.0", "one/n.xml"), ("v", "accepted", "1.0", "one/sub/v.xml")]
