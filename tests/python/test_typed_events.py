import decimal
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time
import _thread

import pytest

import velmor

from conftest import seen_while_the_lock_is_free

XSD = """<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="price">
    <xs:complexType><xs:simpleContent><xs:extension base="xs:decimal">
      <xs:attribute name="count" type="xs:int"/>
      <xs:attribute name="currency" type="xs:string" default="EUR"/>
    </xs:extension></xs:simpleContent></xs:complexType>
  </xs:element>
  <xs:element name="list"><xs:complexType><xs:sequence>
    <xs:element name="item" type="xs:int" maxOccurs="unbounded"/>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>"""

NOT_READY = ("the report is ready once every event has been read; to know whether a "
             "document is valid before reading it, call validate()")


@pytest.fixture(scope="module")
def schemas():
    return velmor.SchemaSet.from_string(XSD)


def items(n):
    return "<list>" + "<item>7</item>" * n + "</list>"


def slow(n=5):
    # A long comment keeps the worker busy before its first message.
    return "<list><!--" + "x" * (40_000_000) + "-->" + "<item>7</item>" * n + "</list>"


def summary(events):
    return [(e.kind, e.local_name, e.lexical, e.line) for e in events]


def threads():
    return len(os.listdir("/proc/self/task"))


def settle(baseline, limit=60.0):
    """Waits for the worker threads to end. The count may end below the baseline: a thread of the
    test run (pytest's hang watchdog of the test before) can still be ending when it is taken."""
    deadline = time.monotonic() + limit
    while threads() > baseline and time.monotonic() < deadline:
        time.sleep(0.02)
    return threads()


# read_typed and the event objects.

def test_a_simple_element_gives_start_text_end(schemas):
    events, report = schemas.read_typed('<price count="3">12.50</price>')
    assert report.is_valid
    start, text, end = events
    assert [e.kind for e in events] == ["start", "text", "end"]
    assert start.name == (None, "price") and start.local_name == "price"
    assert start.declaration == schemas["price"]
    assert start.type is not None and not start.type_from_instance and not start.nil
    count, currency = start.attributes
    assert (count.name, count.lexical, count.value, count.from_schema) == ((None, "count"), "3", 3, False)
    assert (currency.lexical, currency.value, currency.from_schema) == ("EUR", "EUR", True)
    assert repr(count) == '<AttributeValue count="3">'
    assert repr(currency) == '<AttributeValue currency="EUR" (from schema)>'
    assert start.value is None and start.lexical is None
    assert (text.name, text.local_name, text.declaration, text.attributes) == (None, None, None, [])
    assert text.lexical == "12.50" and text.value == decimal.Decimal("12.50")
    assert repr(text) == "<PsviEvent text  line 1>"
    assert repr(start) == "<PsviEvent start price line 1>"
    assert (end.type, end.value, end.lexical, end.attributes) == (None, None, None, [])
    assert end.name == (None, "price") and end.declaration == schemas["price"]


def test_stored_values_are_the_same_object_and_the_rest_is_new(schemas):
    events, _ = schemas.read_typed('<price count="3">12.50</price>')
    start, text, _ = events
    assert text.value is text.value
    first, second = start.attributes, start.attributes
    assert first is not second and first[0] is not second[0] and first[0] != second[0]
    assert first[0].value is second[0].value
    assert first[0].lexical == second[0].lexical
    assert start.name is not start.name


def test_an_attribute_that_does_not_validate_keeps_its_text(schemas):
    events, report = schemas.read_typed('<price count="x\ty">1</price>')
    assert not report.is_valid
    count = events[0].attributes[0]
    assert (count.value, count.lexical) == (None, "x y")


@pytest.mark.parametrize("lexical, shown", [
    ("a&quot;b\\c", r'"a\"b\\c"'),
    ("a&#9;b&#13;", r'"a\tb\r"'),
    ("e\u0301", r'"e\u{301}"'),
    ("\u200b", r'"\u{200b}"'),
    ("é", '"é"'),
])
def test_attribute_repr_quotes_the_text(schemas, lexical, shown):
    events, _ = schemas.read_typed(f'<price count="{lexical}">1</price>')
    assert repr(events[0].attributes[0]) == f"<AttributeValue count={shown}>"


def test_classes_are_closed(schemas):
    events, _ = schemas.read_typed("<price>1</price>")
    for obj in (events[0], events[0].attributes[0]):
        cls = type(obj)
        assert cls.__module__ == "velmor"
        with pytest.raises(TypeError):
            cls()
        with pytest.raises(AttributeError):
            obj.kind = "x"
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})


@pytest.mark.parametrize("xml", ["not xml", "", "<price>1</price><price>2</price>", b"<a>\xff</a>"])
def test_broken_documents_are_answers(schemas, xml):
    events, report = schemas.read_typed(xml)
    assert isinstance(events, list) and len(events) <= 3
    assert not report.is_valid and report.diagnostics


def test_arguments(schemas):
    with pytest.raises(TypeError, match="argument 'uri'"):
        schemas.read_typed("<a/>", uri=3)
    with pytest.raises(TypeError, match="argument 'uri'"):
        schemas.iter_typed("<a/>", uri=3)
    _, report = schemas.read_typed(b"<a>\xff</a>", uri="d.xml")
    assert [(d.code, d.spans[0].uri) for d in report.diagnostics] == [("XSD1007", "d.xml")]
    assert schemas.read_typed.__text_signature__ == "($self, xml, *, uri=None, max_diagnostics=1000)"
    assert schemas.iter_typed.__text_signature__ == "($self, xml, *, uri=None, max_diagnostics=1000)"


# iter_typed and PsviEvents.

# The worker hands events over this many at a time.
BATCH = 256

RUN_XSD = """<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="run"><xs:complexType><xs:sequence>
    <xs:element name="e" minOccurs="0" maxOccurs="unbounded"><xs:complexType/></xs:element>
    <xs:element name="v" type="xs:int" minOccurs="0"/>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>"""

# A comment long enough that the worker is still reading it when the reader has used up what
# came before it.
STALL = "<!--" + "x" * 20_000_000 + "-->"


@pytest.fixture(scope="module")
def runs():
    return velmor.SchemaSet.from_string(RUN_XSD)


def run(total, stalls=()):
    """A valid document of exactly `total` events (2, or 4 and more): the root's start and end, two for
    each empty `e`, and three for a `v` when the count is odd. The worker meets STALL right after
    each event whose number is in `stalls` (an `e`'s start or end)."""
    parts, count = ["<run>"], 1
    pairs, odd = divmod(total - 2, 2)
    if odd:
        pairs -= 1
    for _ in range(pairs):
        for tag in ("<e>", "</e>"):
            parts.append(tag)
            count += 1
            if count in stalls:
                parts.append(STALL)
    parts.append("<v>1</v></run>" if odd else "</run>")
    return "".join(parts)


@pytest.mark.parametrize("total", [2, 5, BATCH - 1, BATCH, BATCH + 1, 2 * BATCH, 2 * BATCH + 1])
def test_iter_typed_hands_out_what_read_typed_returns(runs, total):
    xml = run(total)
    expected, report = runs.read_typed(xml)
    assert len(expected) == total and report.is_valid
    assert summary(runs.iter_typed(xml)) == summary(expected)


def test_events_come_a_batch_at_a_time(runs):
    # The reader gives the interpreter lock up only when it has used every event it holds and
    # waits for the next batch. A stall inside the second and third batches keeps it waiting
    # there, so the events read by then are the batch boundaries, and nothing else is.
    total = 2 * BATCH + 100
    xml = run(total, stalls={BATCH // 2, BATCH, BATCH + BATCH // 2, 2 * BATCH})
    events = runs.iter_typed(xml)
    read = [0]
    with seen_while_the_lock_is_free(lambda: read[0]) as seen:
        for _ in events:
            read[0] += 1
    assert read[0] == total and events.report.is_valid
    assert {BATCH, 2 * BATCH} <= seen <= {0, BATCH, 2 * BATCH, total}


def test_states_repr_and_report(schemas):
    it = schemas.iter_typed(items(300))
    assert iter(it) is it
    assert repr(it) == "<PsviEvents reading>"
    with pytest.raises(RuntimeError) as raised:
        it.report
    assert str(raised.value) == NOT_READY
    for _ in it:
        pass
    assert repr(it) == "<PsviEvents finished, valid>"
    assert it.report.is_valid and it.report is not it.report
    with pytest.raises(StopIteration):
        next(it)

    bad = schemas.iter_typed("<list><item>7</item>&foo;</list>")
    list(bad)
    assert repr(bad) == "<PsviEvents finished, invalid>"
    assert not bad.report.is_valid and bad.report.diagnostics


def test_next_and_a_for_loop_share_one_position(schemas):
    it = schemas.iter_typed(items(200))
    first = next(it)
    rest = list(it)
    assert summary([first] + rest) == summary(schemas.read_typed(items(200))[0])


def test_bytes_that_are_not_text_finish_at_once(schemas):
    it = schemas.iter_typed(b"<a>\xff</a>")
    assert repr(it) == "<PsviEvents finished, invalid>"
    with pytest.raises(StopIteration):
        next(it)
    assert [d.code for d in it.report.diagnostics] == ["XSD1007"]


def test_a_second_reader_is_refused_while_one_waits(schemas):
    # The waiter runs until it gives the interpreter lock up of its own accord, which it does
    # only to wait for the worker (busy with a long comment) inside `next`.
    it = schemas.iter_typed(slow())
    reading = threading.Event()
    got = []

    def read():
        reading.set()
        got.append(list(it))

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        waiter = threading.Thread(target=read)
        waiter.start()
        assert reading.wait(timeout=60)
        with pytest.raises(ValueError) as raised:
            next(it)
    finally:
        sys.setswitchinterval(interval)
        waiter.join(timeout=60)
    assert str(raised.value) == "these events are already being read in another thread"
    assert not waiter.is_alive() and len(got[0]) == 2 + 3 * 5
    assert it.report.is_valid


def test_the_worker_thread_is_named(schemas):
    it = schemas.iter_typed(slow())
    names = set()
    deadline = time.monotonic() + 10
    while "velmor-iter-typ" not in names and time.monotonic() < deadline:
        for task in os.listdir("/proc/self/task"):
            try:
                with open(f"/proc/self/task/{task}/comm") as f:
                    names.add(f.read().strip())
            except OSError:
                pass
    assert "velmor-iter-typ" in names
    list(it)


def test_a_thousand_iterators_dropped_half_read_leave_no_thread(schemas):
    baseline = threads()
    python_threads = threading.active_count()
    xml = items(1000)
    for i in range(1000):
        it = schemas.iter_typed(xml)
        for _, _ in zip(range(i % 700), it):
            pass
        del it
    assert settle(baseline) <= baseline
    assert threading.active_count() == python_threads


@pytest.fixture
def interruptible():
    """Python's own SIGINT handler for the length of a test: a shell starts a job in the
    background with SIGINT ignored, and then `interrupt_main` does nothing."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


def test_keyboard_interrupt_during_iteration(schemas, interruptible):
    baseline = threads()
    it = schemas.iter_typed(slow(2000))
    timer = threading.Timer(0.01, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        for _ in it:
            pass
        deadline = time.monotonic() + 60  # the interrupt may land after the last event
        while time.monotonic() < deadline:
            time.sleep(0.001)
    timer.join()
    # Wherever the interrupt landed, the iterator still ends properly.
    list(it)
    assert it.report.is_valid
    del it
    assert settle(baseline) <= baseline


def test_interpreter_shutdown_with_live_iterators(tmp_path):
    script = textwrap.dedent(f"""
        import threading, velmor
        schemas = velmor.SchemaSet.from_string({XSD!r})
        half = schemas.iter_typed("<list>" + "<item>7</item>" * 5000 + "</list>")
        next(half, None)
        waiting = schemas.iter_typed("<list><!--" + "x" * 40_000_000 + "--><item>1</item></list>")
        threading.Thread(target=lambda: list(waiting), daemon=True).start()
        untouched = schemas.iter_typed("<list>" + "<item>7</item>" * 5000 + "</list>")
        print("done")
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert (result.returncode, result.stdout, result.stderr) == (0, "done\n", "")


def test_threads_sharing_an_iterator_get_each_event_once(schemas):
    xml = "<list>\n" + "<item>7</item>\n" * 1500 + "</list>"
    it = schemas.iter_typed(xml)
    got = []

    deadline = time.monotonic() + 120

    def consume():
        while time.monotonic() < deadline:
            try:
                event = next(it)
            except ValueError:
                time.sleep(0)
                continue
            except StopIteration:
                return
            got.append((event.kind, event.line))

    workers = [threading.Thread(target=consume) for _ in range(4)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    expected = [(e.kind, e.line) for e in schemas.read_typed(xml)[0]]
    assert sorted(got) == sorted(expected)
    assert it.report.is_valid


def test_read_typed_gives_the_lock_up_while_it_reads(schemas):
    # Another thread sees the call under way only if the run gives the interpreter lock up
    # between the batches it converts.
    document = items(20_000)
    reading = [False]
    with seen_while_the_lock_is_free(lambda: reading[0]) as seen:
        reading[0] = True
        events, report = schemas.read_typed(document)
        reading[0] = False
    assert True in seen
    assert report.is_valid and len(events) == 3 * 20_000 + 2


ANY_ATTRIBUTE = ('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:element name="doc"><xs:complexType>'
                 '<xs:anyAttribute processContents="skip"/></xs:complexType></xs:element></xs:schema>')
XML_NS = "http://www.w3.org/XML/1998/namespace"


# Only `xmlns` and `xmlns:p` declare namespaces (Namespaces in XML, section 3): `p:xmlns` and
# `xml:xmlns` are attributes, and stay beside the others.
@pytest.mark.parametrize("doc, names", [
    ('<doc xmlns:p="urn:p" p:xmlns="v" p:x="w"/>', [("urn:p", "xmlns"), ("urn:p", "x")]),
    ('<doc xml:xmlns="v" xmlns="" xmlns:q="urn:q"/>', [(XML_NS, "xmlns")]),
    ('<doc xmlns:p="urn:p" p:x="w"/>', [("urn:p", "x")]),
])
def test_a_prefixed_xmlns_is_an_attribute(doc, names):
    events, report = velmor.SchemaSet.from_string(ANY_ATTRIBUTE).read_typed(doc)
    assert report.is_valid
    assert [a.name for a in events[0].attributes] == names
