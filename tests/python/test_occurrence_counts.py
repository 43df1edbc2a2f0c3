import pytest

import velmor

XS = 'xmlns:xs="http://www.w3.org/2001/XMLSchema"'


def schema_of(content):
    return velmor.SchemaSet.from_string(
        f'<xs:schema {XS}><xs:element name="r"><xs:complexType>{content}</xs:complexType></xs:element></xs:schema>')


def element(min_occurs, max_occurs):
    return f'<xs:sequence><xs:element name="a" minOccurs="{min_occurs}" maxOccurs="{max_occurs}"/></xs:sequence>'


def pairs(max_occurs):
    return (f'<xs:sequence maxOccurs="{max_occurs}"><xs:element name="a"/><xs:element name="b"/>'
            f'</xs:sequence>')


def document(children, times):
    return "<r>" + children * times + "</r>"


# (content, the child run, how many runs are valid, how many are not with the diagnostics they
# draw: one for the first child past the bound, as with small bounds, the children after it
# being the same fault, or one for the content ending early)
CASES = [
    (element(0, n), "<a/>", [0, n], [(n + 1, 1)]) for n in (65, 100, 1_000, 100_000)
] + [
    (element(n, n), "<a/>", [n], [(n - 1, 1), (n + 1, 1)]) for n in (65, 100, 1_000, 100_000)
] + [
    (element(n, "unbounded"), "<a/>", [n, 2 * n], [(n - 1, 1)]) for n in (65, 100, 1_000)
] + [
    (pairs(n), "<a/><b/>", [1, n], [(n + 1, 1)]) for n in (65, 100, 1_000)
] + [
    ('<xs:choice maxOccurs="150"><xs:element name="a"/><xs:element name="b"/></xs:choice>', "<a/><b/>",
     [75], [(76, 1)]),
    ('<xs:sequence><xs:element name="a" minOccurs="100" maxOccurs="100"/><xs:element name="a" minOccurs="0"/>'
     '</xs:sequence>', "<a/>", [100, 101], [(99, 1), (102, 1)]),
    # A counted particle repeated as a whole: the count starts again with each repetition.
    ('<xs:sequence maxOccurs="unbounded"><xs:element name="a" minOccurs="70" maxOccurs="70"/></xs:sequence>',
     "<a/>", [70, 140], [(69, 1), (71, 1), (139, 1)]),
    # Two copies of one counted element meet: 151 is one copy too many and two too few.
    ('<xs:choice minOccurs="2" maxOccurs="2"><xs:element name="a" minOccurs="100" maxOccurs="150"/>'
     '<xs:element name="b" minOccurs="0" maxOccurs="2"/></xs:choice>', "<a/>",
     [100, 150, 200, 300], [(99, 1), (151, 1), (199, 1), (301, 1)]),
    # Counted inside counted is beyond what the counters follow: widened, so never refused.
    ('<xs:sequence maxOccurs="100"><xs:element name="a" maxOccurs="100"/></xs:sequence>', "<a/>",
     [1, 10_000], []),
]


@pytest.mark.parametrize("content, children, valid, invalid", CASES,
                         ids=[f"{i}" for i in range(len(CASES))])
def test_occurrence_counts_are_enforced_exactly(content, children, valid, invalid):
    schemas = schema_of(content)
    for times in valid:
        report = schemas.validate(document(children, times))
        assert report.is_valid, (times, [str(d) for d in report.diagnostics][:3])
    for times, found in invalid:
        report = schemas.validate(document(children, times))
        assert not report.is_valid, times
        assert len(report.diagnostics) == found, [str(d) for d in report.diagnostics]


# A child left out inside a counted term still counts as an occurrence, as a left-out copy of the
# unrolled term does: the same report at 100 as at 3, and the pairs past the bound after it are
# part of that one fault of the content.
@pytest.mark.parametrize("damaged", ["<a/><b/><b/>", "<a/><a/><b/>"])
def test_counts_go_on_after_a_left_out_child_as_unrolled(damaged):
    def messages(n):
        report = schema_of(pairs(n)).validate("<r>" + damaged + "<a/><b/>" * (n - 1) + "</r>")
        return [str(d).split("\n")[0] for d in report.diagnostics]

    assert messages(100) == messages(3)
    assert len(messages(100)) == 1
