import inspect
import os
import pickle
import struct
import subprocess
import sys

import pytest

import velmor

Diagnostic = velmor.Diagnostic
Span = velmor.Span


def span(uri="a.xsd", line=12, label=None):
    return Span._rebuild(uri, line, label)


def diagnostic(code="XSD1201", severity="error", message="no type `t`", spans=(), help=None):
    return Diagnostic._rebuild(code, severity, message, list(spans), help)


@pytest.mark.parametrize("made, text", [
    (span("a.xsd", 12, "one candidate"), "a.xsd:12 (one candidate)"),
    (span("a.xsd", 12), "a.xsd:12"),
    (span("a.xsd", 0), "a.xsd"),
    (span("a.xsd", 0, "declared here"), "a.xsd (declared here)"),
])
def test_span_text(made, text):
    assert str(made) == text
    assert repr(made) == f"<Span {text}>"


@pytest.mark.parametrize("made, text", [
    (diagnostic(), "error[XSD1201]: no type `t`"),
    (diagnostic(severity="warning", spans=[span()], help="declare it"),
     "warning[XSD1201]: no type `t`\n  --> a.xsd:12\n  help: declare it"),
    (diagnostic(severity="note", spans=[span(label="one"), span("b.xsd", 0, "the other")]),
     "note[XSD1201]: no type `t`\n  --> a.xsd:12 (one)\n  --> b.xsd (the other)"),
])
def test_diagnostic_text(made, text):
    assert str(made) == text
    assert repr(made) == "<Diagnostic XSD1201 no type `t`>"


def test_properties():
    spans = [span(label="one"), span("b.xsd", 3)]
    made = diagnostic(severity="warning", spans=spans, help="declare it")
    assert (made.code, made.severity, made.message, made.help, made.is_error) == (
        "XSD1201", "warning", "no type `t`", "declare it", False)
    first, second = made.spans, made.spans
    assert first == second == spans
    assert all(a is not b for a, b in zip(first, second))
    assert (first[0].uri, first[0].line, first[0].label) == ("a.xsd", 12, "one")
    assert first[1].label is None
    bare = diagnostic()
    assert (bare.spans, bare.help, bare.is_error) == ([], None, True)
    for obj, name in [(made, "code"), (made, "spans"), (first[0], "line")]:
        with pytest.raises(AttributeError):
            setattr(obj, name, None)


BASE = dict(code="XSD1201", severity="error", message="m", spans=[span(label="x")], help="h")


@pytest.mark.parametrize("change, same_hash", [
    ({}, True),
    ({"severity": "warning"}, True),
    ({"code": "XSD1202"}, False),
    ({"message": "n"}, False),
    ({"help": None}, False),
    ({"spans": []}, False),
    ({"spans": [span(label="x"), span()]}, False),
    ({"spans": [span(label="y")]}, False),
    ({"spans": [span(label=None)]}, False),
    ({"spans": [span(line=13, label="x")]}, False),
])
def test_diagnostic_equality_and_hash(change, same_hash):
    a = Diagnostic._rebuild(**BASE)
    b = Diagnostic._rebuild(**{**BASE, **change})
    assert (a == b) == (not change)
    assert (a != b) == bool(change)
    assert (hash(a) == hash(b)) == same_hash


def test_comparisons_with_other_objects():
    made = diagnostic()
    assert made != "error[XSD1201]: no type `t`"
    assert span() != "a.xsd:12"
    assert made == made
    for a, b in [(made, diagnostic()), (span(), span())]:
        with pytest.raises(TypeError):
            a < b


def hash_input_of_span(uri, line, label):
    data = uri.encode() + b"\xff" + struct.pack("<I", line)
    data += struct.pack("<Q", label is not None)
    if label is not None:
        data += label.encode() + b"\xff"
    return data


def test_hashes_are_siphash13_under_the_zero_key():
    # With PYTHONHASHSEED=0 the interpreter hashes bytes with SipHash-1-3 under the zero key, the
    # hash the spans and diagnostics use over their byte form.
    inputs = [
        hash_input_of_span("a.xsd", 12, None),
        hash_input_of_span("dir/ü.xsd", 0, "one candidate"),
        b"XSD1201\xff" + b"no type `t`\xff" + struct.pack("<Q", 1) + b"declare it\xff"
        + hash_input_of_span("a.xsd", 12, "one"),
    ]
    result = subprocess.run(
        [sys.executable, "-c", "import sys; print(*(hash(bytes.fromhex(h)) for h in sys.argv[1:]))",
         *(data.hex() for data in inputs)],
        env={**os.environ, "PYTHONHASHSEED": "0"}, capture_output=True, text=True, check=True)
    expected = [int(value) for value in result.stdout.split()]
    assert [hash(span("a.xsd", 12)), hash(span("dir/ü.xsd", 0, "one candidate")),
            hash(diagnostic(spans=[span(label="one")], help="declare it"))] == expected


def test_pickle_round_trip():
    made = diagnostic(severity="note", spans=[span(label="one"), span("b.xsd", 0)], help="h")
    for obj in (made, diagnostic(), span(label="one"), span(line=0)):
        back = pickle.loads(pickle.dumps(obj))
        assert back == obj and hash(back) == hash(obj) and str(back) == str(obj)
    reduced = made.__reduce__()
    assert reduced[0] == Diagnostic._rebuild
    assert reduced[1] == ("XSD1201", "note", "no type `t`", made.spans, "h")
    assert span(line=0).__reduce__()[1] == ("a.xsd", 0, None)


@pytest.mark.parametrize("kwargs, error, text", [
    (dict(code="xsd1201"), ValueError, 'no diagnostic has the code "xsd1201"'),
    (dict(code='X"\\\t\n\0\x07é'), ValueError, 'no diagnostic has the code "X\\"\\\\\\t\\n\\0\\u{7}é"'),
    (dict(severity="fatal"), ValueError, 'no severity "fatal"'),
    (dict(severity="Error"), ValueError, 'no severity "Error"'),
    (dict(code="XSD9999", severity="fatal"), ValueError, 'no diagnostic has the code "XSD9999"'),
    (dict(code=1201), TypeError, "argument 'code': must be str, not int"),
    (dict(message=None), TypeError, "argument 'message': must be str, not NoneType"),
    (dict(spans="a.xsd"), TypeError, "argument 'spans': must be a sequence of Span, not str"),
    (dict(spans=None), TypeError, "argument 'spans': must be a sequence of Span, not NoneType"),
    (dict(spans=[span(), "a.xsd"]), TypeError, "argument 'spans': item 1 must be Span, not str"),
    (dict(help=3), TypeError, "argument 'help': must be str, not int"),
])
def test_rebuild_refusals(kwargs, error, text):
    with pytest.raises(error) as raised:
        Diagnostic._rebuild(**{**BASE, **kwargs})
    assert str(raised.value) == text


@pytest.mark.parametrize("args, error", [
    (("a.xsd", -1, None), OverflowError),
    (("a.xsd", 2**32, None), OverflowError),
    (("a.xsd", "1", None), TypeError),
    ((b"a.xsd", 1, None), TypeError),
    (("a.xsd", 1, 2), TypeError),
])
def test_span_rebuild_refusals(args, error):
    with pytest.raises(error):
        Span._rebuild(*args)


def test_rebuild_takes_tuples_and_the_largest_line():
    made = Diagnostic._rebuild("XSD2018", "warning", "m", (span(line=2**32 - 1),), None)
    assert made.spans[0].line == 2**32 - 1


def test_signatures_and_docstrings():
    assert str(inspect.signature(Diagnostic._rebuild)) == "(code, severity, message, spans, help)"
    assert str(inspect.signature(Span._rebuild)) == "(uri, line, label)"
    assert str(inspect.signature(diagnostic().__reduce__)) == "()"
    assert Diagnostic._rebuild.__doc__ == "What `__reduce__` hands `pickle` to call."
    assert Span.__reduce__.__doc__ == "Pickles as its fields."
    assert Diagnostic.code.__doc__ == 'The stable code, e.g. `"XSD1201"`.'
    assert Span.label.__doc__ == (
        'What this place *is*, when a diagnostic names more than one — "one\n'
        'candidate" and "the other", say.')


def test_diagnostics_of_a_build(data):
    _, found = velmor.load(data / "warnings_only.xsd")
    [only] = found
    assert (only.code, only.severity, only.is_error) == ("XSD1104", "warning", False)
    assert only.message == "`xs:defaultOpenContent` is an XSD 1.1 construct and is ignored"
    assert [(s.uri, s.line, s.label) for s in only.spans] == [
        (str((data / "warnings_only.xsd").resolve()), 4, None)]
