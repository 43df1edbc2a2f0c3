"""Runs the W3C XML conformance tests in ../shared/xmlconf through the Python API and prints, per
test part, how our instance reader judges well-formedness.

    build/venv/bin/python tools/xmlconf_suite.py [--jobs N] [--timeout S] [--out DIR] [--suite DIR]

Selection and counting follow the suite folder's README: XML 1.0 tests of the fifth edition that
follow Namespaces in XML and need no external entity, of type valid, invalid or not-wf; the XML 1.1
tests (VERSION 1.1, or without VERSION, RECOMMENDATION XML1.1 or NS1.1) by the same rule, counted
apart. Each
file's bytes are validated against an empty schema set; a reader diagnostic (XSD1001, XSD1006,
XSD1007) means "refused", anything else "accepted" (an undeclared root is a validity error, not a
well-formedness one). A not-wf test must be refused; a valid or invalid one (DTD validity, which
we do not check) must be accepted. Per part the runner prints the not-well-formed documents
accepted, the well-formed ones refused grouped by the reader's message, and crashes and hangs;
every miss goes to failures.csv under --out.
"""

import argparse
import collections
import csv
import os
import pathlib
import re
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from w3c_suite import EMPTY_SCHEMA, run_all  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_SUITE = ROOT.parent / "shared" / "xmlconf"
READER_CODES = ("XSD1001", "XSD1006", "XSD1007")
TYPES = ("valid", "invalid", "not-wf")
# The name of an entity: a whole XML Name, dots included (ibm-xml1.1-...).
NAME = r"[\w.:-]+"


# The catalogue: xmlconf.xml names each part's catalogue through an external entity, which the
# standard library does not read; the parts are read here one by one.

def parts(suite):
    """(part name, folder, catalogue path) in catalogue order."""
    master = (suite / "xmlconf.xml").read_text(encoding="utf-8")
    entities = dict(re.findall(rf'<!ENTITY\s+({NAME})\s+SYSTEM\s+"([^"]+)"\s*>', master))
    body = master[master.index("<TESTSUITE"):]
    found = []
    for match in re.finditer(r'<TESTCASES([^>]*)>(.*?)</TESTCASES>', body, re.S):
        base = re.search(r'xml:base="([^"]*)"', match.group(1)).group(1)
        for name in re.findall(rf"&({NAME});", match.group(2)):
            found.append((name, suite / base, suite / entities[name]))
    return found


def xml_version(test):
    """"1.1" for a test of XML 1.1 or Namespaces 1.1, else "1.0". VERSION decides where it is
    given: a test of the XML 1.0 editions may still name a 1.1 recommendation."""
    versions = (test.get("VERSION") or "").split()
    if versions:
        return "1.1" if versions == ["1.1"] else "1.0"
    return "1.1" if test.get("RECOMMENDATION") in ("XML1.1", "NS1.1") else "1.0"


def selected(test):
    """The README's selection rule, and the same rule for the XML 1.1 tests."""
    if test.get("TYPE") not in TYPES or test.get("ENTITIES", "none") != "none":
        return False
    if test.get("NAMESPACE", "yes") == "no":
        return False
    if xml_version(test) == "1.1":
        return True
    edition = test.get("EDITION")
    version = test.get("VERSION")
    return (edition is None or "5" in edition.split()) and (version is None or "1.0" in version.split())


def tests_of(part, folder, catalogue):
    text = catalogue.read_text(encoding="utf-8")
    text = re.sub(r"^<\?xml[^>]*\?>", "", text.lstrip("\ufeff"))
    # A part's catalogue may be a sequence of TEST elements without one root.
    root = ET.fromstring(f"<parts>{text}</parts>")
    for test in root.iter("TEST"):
        if selected(test):
            yield {"kind": "document", "name": test.get("ID"), "part": part, "version": xml_version(test),
                   "file": str((folder / test.get("URI")).resolve()),
                   "expected": "refused" if test.get("TYPE") == "not-wf" else "accepted"}


# The worker side.

def judge(velmor, schemas, path):
    """('refused' | 'accepted' | 'error', the first reader message)."""
    try:
        report = schemas.validate(pathlib.Path(path))
    except Exception as error:  # noqa: BLE001 - every failure is a result here
        return "error", f"{type(error).__name__}: {error}"
    for diagnostic in report.diagnostics:
        if diagnostic.code in READER_CODES:
            return "refused", f"{diagnostic.code} {diagnostic.message}"
    return "accepted", ""


def worker(connection):
    import velmor

    schemas = velmor.SchemaSet.from_string(EMPTY_SCHEMA)
    while True:
        task = connection.recv()
        if task is None:
            return
        for index in range(task["first"], len(task["tests"])):
            connection.send(("start", index))
            connection.send(("done", index, *judge(velmor, schemas, task["tests"][index]["file"])))
        connection.send(("end",))


# Reporting.

def reason_family(reason):
    """A message without the names of the one document."""
    return re.sub(r"`[^`]*`", "`…`", reason)


def print_parts(names, rows):
    head = f"{'part':<18}{'tests':>6}{'not-wf':>8}{'nwf accepted':>14}{'wf refused':>12}{'crashes':>9}{'hangs':>7}"
    print(head)
    totals = collections.Counter()
    for name in names:
        mine = [r for r in rows if r["part"] == name]
        counts = {
            "tests": len(mine),
            "not-wf": sum(r["expected"] == "refused" for r in mine),
            "nwf accepted": sum(r["expected"] == "refused" and r["actual"] == "accepted" for r in mine),
            "wf refused": sum(r["expected"] == "accepted" and r["actual"] == "refused" for r in mine),
            "crashes": sum(r["actual"] in ("crash", "error") for r in mine),
            "hangs": sum(r["actual"] == "timeout" for r in mine),
        }
        totals.update(counts)
        print(f"{name:<18}" + "".join(f"{counts[k]:>{w}}" for k, w in
                                       (("tests", 6), ("not-wf", 8), ("nwf accepted", 14),
                                        ("wf refused", 12), ("crashes", 9), ("hangs", 7))))
    print(f"{'all':<18}" + "".join(f"{totals[k]:>{w}}" for k, w in
                                   (("tests", 6), ("not-wf", 8), ("nwf accepted", 14),
                                    ("wf refused", 12), ("crashes", 9), ("hangs", 7))))
    for name in names:
        refused = collections.Counter(reason_family(r["reason"]) for r in rows
                                      if r["part"] == name and r["expected"] == "accepted"
                                      and r["actual"] == "refused")
        if refused:
            print(f"\n{name}: well-formed documents refused, by reason")
            for reason, n in refused.most_common():
                print(f"  {n:5}  {reason}")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--suite", type=pathlib.Path, default=DEFAULT_SUITE)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds per test")
    parser.add_argument("--out", type=pathlib.Path, default=ROOT / "build" / "xmlconf")
    options = parser.parse_args(argv[1:])
    suite = options.suite.resolve()
    if not (suite / "xmlconf.xml").is_file():
        print(f"no W3C XML conformance test suite in {suite}: give the folder that holds its xmlconf.xml "
              "with --suite (make conformance XMLCONF=...)", file=sys.stderr)
        return 2

    names = []
    tasks = []
    for name, folder, catalogue in parts(suite):
        names.append(name)
        tests = list(tests_of(name, folder, catalogue))
        # Small tasks keep every worker busy; a crash costs one worker, not the part.
        for at in range(0, len(tests), 50):
            tasks.append({"tests": tests[at:at + 50], "first": 0})
    count = sum(len(task["tests"]) for task in tasks)
    print(f"{count} tests in {len(names)} parts, {options.jobs} workers", file=sys.stderr)

    rows = []

    def record(task, test, actual, reason):
        rows.append(dict(test, actual=actual, reason=reason))

    started = time.monotonic()
    run_all(tasks, options.jobs, options.timeout, record, target=worker)
    print(f"ran in {time.monotonic() - started:.0f} s\n", file=sys.stderr)
    for version in ("1.0", "1.1"):
        mine = [r for r in rows if r["version"] == version]
        if not mine:
            continue
        if version == "1.1":
            print()
        print(f"XML {version}")
        print_parts([name for name in names if any(r["part"] == name for r in mine)], mine)

    options.out.mkdir(parents=True, exist_ok=True)
    path = options.out / "failures.csv"
    misses = sorted((r for r in rows if r["actual"] != r["expected"]),
                    key=lambda r: (r["version"], r["part"], r["name"]))
    with open(path, "w", newline="", encoding="utf-8") as out:
        writer = csv.DictWriter(out, fieldnames=["version", "part", "name", "expected", "actual", "reason", "file"],
                                extrasaction="ignore")
        writer.writeheader()
        for row in misses:
            writer.writerow(dict(row, file=os.path.relpath(row["file"], suite)))
    print(f"\n{len(misses)} misses in {path}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
