"""Ctrl-C during long runs: the run asks for the signal handlers as it goes, and stops."""
import os
import random
import signal
import time

import pytest

import velmor

# Nearly the costliest pattern the instruction limit admits: every counted position can be live
# at every character, so each character of a value costs thousands of steps.
XSD = """<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="hostile">
    <xs:restriction base="xs:string"><xs:pattern value="[ab]*a[ab]{16000}"/></xs:restriction>
  </xs:simpleType>
  <xs:element name="list"><xs:complexType><xs:sequence>
    <xs:element name="v" type="hostile" maxOccurs="unbounded"/>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>"""

# Seconds of work each: a valid value of 100,000 characters, and a document of twenty of them.
_rng = random.Random(7)
VALUE = ("".join(_rng.choice("ab") for _ in range(83_999)) + "a"
         + "".join(_rng.choice("ab") for _ in range(16_000)))
SLOW = "<list>" + f"<v>{VALUE}</v>" * 20 + "</list>"


@pytest.fixture(scope="module")
def schemas():
    return velmor.SchemaSet.from_string(XSD)


class Alarms:
    """SIGALRM every 10 ms; the handler counts its calls and raises KeyboardInterrupt at the
    third. Signals that arrive while nobody runs the handlers count once, so a run that never
    asks gets one call when it returns, and returns its answer."""

    def __init__(self):
        self.calls = 0

    def handler(self, signum, frame):
        self.calls += 1
        if self.calls == 3:
            # No alarm after the one that stops the run: what the run frees as it unwinds can
            # take longer than a period (much longer under the sanitizers), and a late alarm
            # would count as a call the run asked for.
            signal.setitimer(signal.ITIMER_REAL, 0)
            raise KeyboardInterrupt

    def run(self, call):
        previous = signal.signal(signal.SIGALRM, self.handler)
        signal.setitimer(signal.ITIMER_REAL, 0.01, 0.01)
        try:
            return call()
        except KeyboardInterrupt:
            return "interrupted"
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, previous)


@pytest.mark.parametrize("call", [
    lambda s: s.validate(SLOW),
    lambda s: s.decode(SLOW),
    lambda s: s.read_typed(SLOW),
    lambda s: next(s.iter_typed(SLOW)),
    lambda s: s.type("hostile").validate(VALUE),
], ids=["validate", "decode", "read_typed", "iter_typed", "Type.validate"])
def test_a_long_run_runs_the_signal_handlers_and_stops_when_one_raises(schemas, call):
    alarms = Alarms()
    assert alarms.run(lambda: call(schemas)) == "interrupted"
    assert alarms.calls == 3


def threads():
    return len(os.listdir("/proc/self/task"))


def test_an_interrupted_iteration_goes_on_or_stops_its_worker_when_dropped(schemas):
    baseline = threads()
    # A second or so of work, most of it after the interrupt.
    it = schemas.iter_typed(f"<list><v>{VALUE[-30_000:]}</v></list>")
    assert Alarms().run(lambda: next(it)) == "interrupted"
    assert [e.kind for e in it] == ["start", "start", "text", "end", "end"]
    assert it.report.is_valid

    it = schemas.iter_typed(SLOW)
    assert Alarms().run(lambda: next(it)) == "interrupted"
    del it
    # The worker learns at its next question that nobody reads it, long before its run ends.
    for _ in range(2000):
        if threads() == baseline:
            break
        time.sleep(0.005)
    assert threads() == baseline
