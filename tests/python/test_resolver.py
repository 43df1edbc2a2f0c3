import pathlib
import weakref

import pytest

import velmor

SchemaSet = velmor.SchemaSet
DATA = pathlib.Path(__file__).resolve().parent.parent / "data" / "python"
DOCUMENTS = {name: (DATA / name).read_bytes() for name in ("order.xsd", "order-lines.xsd", "common.xsd")}
NAMELESS = b'<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:element/></xs:schema>'


class Recording:
    """Serves DOCUMENTS by location, or the answer `answers` gives for a location, and records
    every call. An exception as the answer is raised."""

    def __init__(self, answers=None):
        self.answers = answers or {}
        self.calls = []

    def __call__(self, location, base):
        self.calls.append((location, base))
        answer = self.answers.get(location, DOCUMENTS.get(location))
        if isinstance(answer, BaseException):
            raise answer
        return answer


def test_a_dict_serving_resolver():
    resolver = Recording()
    assert isinstance(SchemaSet.from_file("order.xsd", resolver=resolver), SchemaSet)
    assert resolver.calls == [("order.xsd", None), ("order-lines.xsd", "order.xsd"), ("common.xsd", "order.xsd")]
    assert velmor.load("order.xsd", resolver=DOCUMENTS.get)[1] == []


def test_text_sources_call_the_resolver_only_for_their_locations():
    resolver = Recording()
    SchemaSet.from_string(DOCUMENTS["order.xsd"].decode(), uri="mem:order.xsd", resolver=resolver)
    assert resolver.calls == [("order-lines.xsd", "mem:order.xsd"), ("common.xsd", "mem:order.xsd")]


class Outer:
    class Failure(Exception):
        pass


class Unprintable(Exception):
    def __str__(self):
        raise RuntimeError("no")


@pytest.mark.parametrize("answer, uri, text", [
    (NAMELESS, "main.xsd", None),
    (bytearray(NAMELESS), "main.xsd", None),
    (list(NAMELESS), "main.xsd", None),
    (NAMELESS.decode(), "main.xsd", None),
    (("file:///a.xsd", NAMELESS), "file:///a.xsd", None),
    (("mem:a.xsd", NAMELESS.decode()), "mem:a.xsd", None),
    ((b"mem:a.xsd", NAMELESS), None, "TypeError: must be str, not bytes"),
    (("mem:a.xsd", NAMELESS, None), None, "a resolver tuple must be (uri, document)"),
    ((NAMELESS,), None, "a resolver tuple must be (uri, document)"),
    (None, None, "a resolver must return bytes, str, or (uri, bytes)"),
    (42, None, "a resolver must return bytes, str, or (uri, bytes)"),
    ([60, 300], None, "a resolver must return bytes, str, or (uri, bytes)"),
    (("mem:a.xsd", 42), None, "a resolver must return bytes, str, or (uri, bytes)"),
    (KeyError("main.xsd"), None, "KeyError: 'main.xsd'"),
    (Outer.Failure("gone"), None, "Outer.Failure: gone"),
    (Unprintable(), None, "Unprintable: <exception str() failed>"),
])
def test_answers_of_a_resolver(answer, uri, text):
    _, found = velmor.load("main.xsd", resolver=Recording({"main.xsd": answer}))
    if text is None:
        # The document was read: its one fault is reported under the URI the resolver gave.
        assert [(d.code, d.spans[0].uri) for d in found] == [("XSD1004", uri)]
    else:
        assert [(d.code, d.severity, d.message) for d in found] == [("XSD1101", "error", text)]


def test_the_first_ordinary_exception_is_the_cause():
    first, second = LookupError("lines"), OSError("common")
    resolver = Recording({"order-lines.xsd": first, "common.xsd": second})
    with pytest.raises(velmor.SchemaError) as raised:
        SchemaSet.from_file("order.xsd", resolver=resolver)
    assert raised.value.__cause__ is first
    assert [d.message for d in raised.value.diagnostics] == [
        "LookupError: lines", "OSError: common",
        "no element named `{urn:example:common}party`", "no element named `{urn:example:order}line`"]
    assert len(resolver.calls) == 3


def test_a_callable_is_not_required():
    with pytest.raises(velmor.SchemaError) as raised:
        SchemaSet.from_file("order.xsd", resolver=42)
    assert type(raised.value.__cause__) is TypeError
    assert [d.message for d in raised.value.diagnostics] == ["TypeError: 'int' object is not callable"]


def test_a_lax_build_drops_what_the_resolver_raised():
    resolver = Recording({"common.xsd": LookupError("common")})
    assert isinstance(SchemaSet.from_file("order.xsd", resolver=resolver, conformance="lax"), SchemaSet)
    _, found = velmor.load("order.xsd", resolver=resolver)
    assert [(d.severity, d.message) for d in found] == [
        ("warning", "LookupError: common"), ("warning", "no element named `{urn:example:common}party`")]


@pytest.mark.parametrize("build", [
    lambda resolver: SchemaSet.from_file("order.xsd", resolver=resolver),
    lambda resolver: velmor.load("order.xsd", resolver=resolver),
    lambda resolver: velmor.load_string(DOCUMENTS["order.xsd"].decode(), uri="order.xsd", resolver=resolver),
])
def test_an_interrupt_stops_the_resolver_and_reaches_the_caller(build):
    interrupt = KeyboardInterrupt()
    resolver = Recording({"order-lines.xsd": interrupt})
    with pytest.raises(KeyboardInterrupt) as raised:
        build(resolver)
    assert raised.value is interrupt
    # The import after the interrupted include was resolved without calling the resolver.
    assert resolver.calls[-1] == ("order-lines.xsd", "order.xsd")


def test_the_interrupt_outranks_an_earlier_exception():
    resolver = Recording({"order-lines.xsd": LookupError("lines"), "common.xsd": SystemExit(3)})
    with pytest.raises(SystemExit) as raised:
        SchemaSet.from_file("order.xsd", resolver=resolver)
    assert raised.value.code == 3


def test_the_build_lets_go_of_its_resolver():
    # The builder drops the resolver with the lock released; the reference still has to go.
    resolver = Recording()
    gone = weakref.ref(resolver)
    velmor.load("order.xsd", resolver=resolver)
    del resolver
    assert gone() is None
