import contextlib
import pathlib
import sys
import threading
import time

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "tests" / "data" / "python"
# The UBL 2.4 Invoice vocabulary and its example invoice, kept in the repository.
UBL = ROOT / "examples" / "ubl-2.4"
UBL_INVOICE = UBL / "xsd" / "maindoc" / "UBL-Invoice-2.4.xsd"
UBL_EXAMPLE = UBL / "xml" / "UBL-Invoice-2.1-Example.xml"


@pytest.fixture
def data():
    return DATA


@contextlib.contextmanager
def seen_while_the_lock_is_free(probe):
    """Yields a set that fills, on a thread of its own, with what `probe()` returns each time
    that thread holds the interpreter lock. With the switch interval out of reach, this thread
    can have the lock only while the caller gives it up of its own accord (a wait or a run in C
    code), so the set says what was current at such moments, whatever the machine's load."""
    seen = set()
    stop = threading.Event()

    def watch():
        while not stop.is_set():
            seen.add(probe())
            time.sleep(0.0001)  # gives the lock back at once, for the caller's next wait

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    watcher = threading.Thread(target=watch, name="lock-watcher")
    try:
        watcher.start()
        yield seen
    finally:
        stop.set()
        watcher.join()
        sys.setswitchinterval(interval)


# Patterns of a base step and a derived one, a value one of them refuses, and the patterns a
# refusal quotes: as the schema wrote them, the patterns of one step joined by " | ", and the
# base-most step the value fails. Shared by the build's defaults and the validation of documents.
PATTERN_QUOTES = [
    ([r"\d{3}-[A-Z]{2}"], [], "12-AB", r"\d{3}-[A-Z]{2}"),
    ([r"[a-z]+", r"\d+"], [], "A", r"[a-z]+ | \d+"),
    ([r"[a-z]+"], ["a.*"], "b", "a.*"),
    ([r"[a-z]+"], ["a.*"], "A", "[a-z]+"),
    ([r"\i\c*"], [], "1a", r"\i\c*"),
]
PATTERN_QUOTE_IDS = ["one pattern", "two patterns in one step", "the derived step", "the base step", "a class escape"]
