"""Runs the W3C XML Schema test sets in ../shared/w3c-xsdtests through the Python API, for XSD 1.0
and 1.1, and prints the pass rate per test set and overall. Failures go to a CSV file.

    build/venv/bin/python tools/w3c_suite.py [--jobs N] [--timeout S] [--version 1.0|1.1]
                                            [--set NAME] [--out DIR] [--suite DIR]

Counting follows the suite folder's README: a test applies when the innermost `version` among
test, group and test set names only supported tokens; its expected outcome is the `expected`
whose tokens are all supported, else the one without tokens; indeterminate tests are skipped.
A schema test passes when building its documents (all as roots, in order) succeeds exactly when
`valid` is expected. An instance test runs only when its group's schema is expected valid, and
passes when the report's validity matches; a schema that failed to build fails them all.
Groups without a schema test take the schema from the instance's schemaLocation hints.

Failures that our own rules decide on purpose are listed, with the rule, in tools/w3c_known.md;
tools/w3c_known.csv names those tests. They count as failures like any other, and the summary
also gives the rate without them, the failures left (each one a fault to fix) and any listed test
that passes now, so that the list cannot go stale unnoticed.

Tests run in worker processes, one group at a time. A test that runs past the timeout, or whose
worker dies, is counted as failed ("timeout", "crash"); the worker is replaced and the group's
remaining tests go on in the new one.
"""

import argparse
import collections
import csv
import multiprocessing
import multiprocessing.connection
import os
import pathlib
import re
import sys
import time
import xml.etree.ElementTree as ET

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_SUITE = ROOT.parent / "shared" / "w3c-xsdtests"

TS = "{http://www.w3.org/XML/2004/xml-schema-test-suite/}"
XLINK = "{http://www.w3.org/1999/xlink}href"
XSI = "{http://www.w3.org/2001/XMLSchema-instance}"

SUPPORTED = {
    "1.0": {"1.0", "Unicode_6.0.0"},
    "1.1": {"1.1", "Unicode_6.0.0", "restricted-xpath-in-CTA"},
}
EMPTY_SCHEMA = '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"/>'


# Reading the metadata.

def tokens(element):
    value = element.get("version")
    return None if value is None else value.split()


def applies(supported, *elements):
    """The innermost `version` among the elements (outermost first) decides."""
    for element in reversed(elements):
        listed = tokens(element)
        if listed is not None:
            return set(listed) <= supported
    return True


def expected(test, supported):
    """'valid', 'invalid', or None when no `expected` fits or the outcome is indeterminate."""
    fitting = [e for e in test.findall(TS + "expected") if tokens(e) and set(tokens(e)) <= supported]
    plain = [e for e in test.findall(TS + "expected") if tokens(e) is None]
    chosen = (fitting or plain or [None])[0]
    if chosen is None or chosen.get("validity") not in ("valid", "invalid"):
        return None
    return chosen.get("validity")


def test_sets(suite):
    root = ET.parse(suite / "suite.xml").getroot()
    return [suite / ref.get(XLINK) for ref in root.iter(TS + "testSetRef")]


def tasks_of(meta, version):
    """One task per group that has an applicable test: what a worker needs to run it."""
    supported = SUPPORTED[version]
    root = ET.parse(meta).getroot()
    set_name = root.get("name") or meta.stem
    base = meta.parent
    for group in root.iter(TS + "testGroup"):
        schema_test = group.find(TS + "schemaTest")
        tests = []
        schema_documents = None
        schema_expected = None
        if schema_test is not None:
            schema_documents = [str((base / d.get(XLINK)).resolve())
                                for d in schema_test.findall(TS + "schemaDocument")]
            if applies(supported, root, group, schema_test):
                schema_expected = expected(schema_test, supported)
            if schema_expected is not None:
                tests.append({"kind": "schema", "name": schema_test.get("name"),
                              "file": schema_documents[0] if schema_documents else "", "expected": schema_expected})
        # Instance tests run against a schema expected valid, or one named by hints.
        if schema_test is None or schema_expected == "valid":
            for test in group.findall(TS + "instanceTest"):
                if not applies(supported, root, group, test):
                    continue
                outcome = expected(test, supported)
                if outcome is None:
                    continue
                document = test.find(TS + "instanceDocument").get(XLINK)
                tests.append({"kind": "instance", "name": test.get("name"),
                              "file": str((base / document).resolve()), "expected": outcome})
        if tests:
            yield {"version": version, "set": set_name, "group": group.get("name"),
                   "schema": schema_documents, "tests": tests}


# The worker side.

def hinted_schemas(instance):
    """The schema documents an instance's schemaLocation hints name, relative to it."""
    try:
        root = next(ET.iterparse(instance, events=("start",)))[1]
    except (ET.ParseError, OSError, StopIteration):
        return []
    locations = (root.get(XSI + "schemaLocation") or "").split()[1::2]
    if root.get(XSI + "noNamespaceSchemaLocation"):
        locations.append(root.get(XSI + "noNamespaceSchemaLocation"))
    return [location if "://" in location else str((pathlib.Path(instance).parent / location).resolve())
            for location in locations]


def first_error(diagnostics):
    for diagnostic in diagnostics:
        if diagnostic.is_error:
            return f"{diagnostic.code} {diagnostic.message}"
    return ""


def build(velmor, documents, version):
    """(schema set or None, reason)."""
    try:
        if not documents:
            return velmor.SchemaSet.from_string(EMPTY_SCHEMA, version=version), ""
        return velmor.SchemaSet.from_files(documents, version=version), ""
    except velmor.SchemaError as error:
        return None, first_error(error.diagnostics) or "SchemaError without an error"
    except Exception as error:  # noqa: BLE001 - every failure is a result here
        return None, f"{type(error).__name__}: {error}"


def run_test(velmor, task, test, built):
    """(actual, reason) for one test; `built` caches the group's schema build."""
    if test["kind"] == "schema":
        built["value"] = build(velmor, task["schema"], task["version"])
        schemas, reason = built["value"]
        return ("valid" if schemas is not None else "invalid"), reason
    if task["schema"] is None:
        schemas, reason = build(velmor, hinted_schemas(test["file"]), task["version"])
    else:
        if "value" not in built:
            built["value"] = build(velmor, task["schema"], task["version"])
        schemas, reason = built["value"]
    if schemas is None:
        return "no schema", reason
    try:
        report = schemas.validate(pathlib.Path(test["file"]))
    except Exception as error:  # noqa: BLE001
        return "error", f"{type(error).__name__}: {error}"
    return ("valid" if report.is_valid else "invalid"), first_error(report.diagnostics)


def worker(connection):
    import velmor

    while True:
        task = connection.recv()
        if task is None:
            return
        built = {}
        for index in range(task["first"], len(task["tests"])):
            test = task["tests"][index]
            connection.send(("start", index))
            actual, reason = run_test(velmor, task, test, built)
            connection.send(("done", index, actual, reason))
        connection.send(("end",))


# The scheduler.

class Worker:
    def __init__(self, context, target):
        self.connection, child = context.Pipe()
        self.process = context.Process(target=target, args=(child,), daemon=True)
        self.process.start()
        child.close()
        self.task = None
        self.index = None
        self.started = 0.0

    def give(self, task):
        # `index` is the test running, or the next to run.
        self.task, self.index, self.started = task, task["first"], time.monotonic()
        self.connection.send(task)

    def stop(self):
        self.process.kill()
        self.process.join()
        self.connection.close()


def run_all(tasks, jobs, timeout, record, target=worker):
    """Runs every task; `record(task, test, actual, reason)` receives each result. `target` is the
    worker's loop: it answers each test of a task with ("start", index) and ("done", index,
    actual, reason), then ("end",)."""
    context = multiprocessing.get_context("fork")
    pending = collections.deque(tasks)
    workers = [Worker(context, target) for _ in range(max(1, jobs))]

    def fail_current(w, actual):
        """The current test fails; the rest of the group resumes in a new worker."""
        task, index = w.task, w.index
        if index >= len(task["tests"]):
            return
        record(task, task["tests"][index], actual, f"the test ran past {timeout} s" if actual == "timeout"
               else "the worker process died")
        rest = index + 1
        if rest < len(task["tests"]):
            if task["tests"][index]["kind"] == "schema":
                # Building this schema is what failed: its instance tests cannot run.
                for test in task["tests"][rest:]:
                    record(task, test, "no schema", f"the schema build ended in a {actual}")
            else:
                pending.appendleft(dict(task, first=rest))

    while pending or any(w.task is not None for w in workers):
        for w in workers:
            if w.task is None and pending:
                w.give(pending.popleft())
        busy = [w for w in workers if w.task is not None]
        now = time.monotonic()
        wait = max(0.01, min(w.started + timeout - now for w in busy))
        ready = multiprocessing.connection.wait([w.connection for w in busy], timeout=wait)
        for i, w in enumerate(workers):
            if w.task is None:
                continue
            if w.connection in ready:
                try:
                    while w.connection.poll():
                        message = w.connection.recv()
                        if message[0] == "start":
                            w.index, w.started = message[1], time.monotonic()
                        elif message[0] == "done":
                            record(w.task, w.task["tests"][message[1]], message[2], message[3])
                            w.index = message[1] + 1
                        else:
                            w.task = None
                            break
                except (EOFError, OSError):
                    fail_current(w, "crash")
                    w.stop()
                    workers[i] = Worker(context, target)
                    continue
            if w.task is not None and time.monotonic() - w.started > timeout:
                fail_current(w, "timeout")
                w.stop()
                workers[i] = Worker(context, target)
    for w in workers:
        w.connection.send(None)
        w.process.join(timeout=5)
        if w.process.is_alive():
            w.stop()


# Reporting.

def read_known(path):
    """{(version, set, group, test): rule key} from the list of failures we keep on purpose."""
    known = {}
    if not path.exists():
        return known
    with open(path, newline="", encoding="utf-8") as source:
        for row in csv.DictReader(source):
            versions = sorted(SUPPORTED) if row["versions"] == "both" else [row["versions"]]
            for version in versions:
                known[(version, row["set"], row["group"], row["test"])] = row["rule"]
    return known


def reason_group(row):
    """A failure's family: what went wrong, without the names of the one test."""
    reason = re.sub(r"`[^`]*`", "`…`", row["reason"])
    reason = re.sub(r"\d+", "N", reason) if reason.startswith(("the test ran past",)) else reason
    if row["actual"] in ("timeout", "crash", "error"):
        return f"{row['actual']}: {reason}"
    if row["actual"] == "no schema":
        return f"schema did not build: {reason[:100]}"
    if row["expected"] == "invalid":
        folder = "/".join(pathlib.Path(row["file"]).relative_to(row["suite"]).parts[:2])
        return f"accepted, expected invalid ({folder})"
    return f"rejected, expected valid: {reason[:100]}"


def percent(passed, total):
    return f"{100 * passed / total:6.2f}%" if total else "     -"


def print_known_summary(versions, results, failures, known, ran):
    for version in versions:
        total = sum(t for (v, _, _), (_, t) in results.items() if v == version)
        passed = sum(p for (v, _, _), (p, _) in results.items() if v == version)
        listed = sum(1 for f in failures if f["version"] == version and f["known"])
        left = sum(1 for f in failures if f["version"] == version and not f["known"])
        print(f"XSD {version}: {listed} failures listed in tools/w3c_known.md; without them "
              f"{percent(passed, total - listed).strip()} ({passed}/{total - listed}), {left} failures left")
    stale = sorted(key for key in known if key in ran and ran[key])
    if stale:
        print(f"\n{len(stale)} tests listed in tools/w3c_known.csv pass now; take them off the list:")
        for version, set_name, group, test in stale[:50]:
            print(f"  {version} {set_name} {group} / {test} ({known[(version, set_name, group, test)]})")


def print_table(results, versions):
    sets = sorted({key[1] for key in results}, key=str.lower)
    head = "".join(f"  {v + ' schema':<19}  {v + ' instance':<19}" for v in versions)
    print(f"{'test set':<22}{head}")
    totals = collections.Counter()
    for name in sets:
        line = f"{name:<22}"
        for version in versions:
            for kind in ("schema", "instance"):
                passed, total = results.get((version, name, kind), (0, 0))
                totals[(version, kind, "passed")] += passed
                totals[(version, kind, "total")] += total
                line += f"  {percent(passed, total)} {passed:>5}/{total:<5}" if total else f"  {'-':<19}"
        print(line)
    print()
    for version in versions:
        parts = []
        for kind in ("schema", "instance"):
            passed, total = totals[(version, kind, "passed")], totals[(version, kind, "total")]
            parts.append(f"{kind} {percent(passed, total).strip()} ({passed}/{total})")
        passed = totals[(version, "schema", "passed")] + totals[(version, "instance", "passed")]
        total = totals[(version, "schema", "total")] + totals[(version, "instance", "total")]
        print(f"XSD {version}: overall {percent(passed, total).strip()} ({passed}/{total}); " + ", ".join(parts))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--suite", type=pathlib.Path, default=DEFAULT_SUITE)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds per test")
    parser.add_argument("--version", choices=sorted(SUPPORTED), action="append")
    parser.add_argument("--set", action="append", help="only these test sets (file stem or name)")
    parser.add_argument("--out", type=pathlib.Path, default=ROOT / "build" / "conformance")
    parser.add_argument("--top", type=int, default=25, help="failure families shown per version")
    parser.add_argument("--known", type=pathlib.Path, default=ROOT / "tools" / "w3c_known.csv",
                        help="the failures we keep on purpose")
    options = parser.parse_args(argv[1:])
    versions = options.version or sorted(SUPPORTED)
    suite = options.suite.resolve()
    if not (suite / "suite.xml").is_file():
        print(f"no W3C XML Schema test suite in {suite}: give the folder that holds its suite.xml "
              "with --suite (make conformance SUITE=...)", file=sys.stderr)
        return 2

    metas = [m for m in test_sets(suite) if not options.set or m.stem in options.set
             or (ET.parse(m).getroot().get("name") or m.stem) in options.set]
    tasks = [dict(task, first=0) for version in versions for meta in metas for task in tasks_of(meta, version)]
    count = sum(len(task["tests"]) for task in tasks)
    print(f"{count} tests in {len(tasks)} groups, {len(metas)} test sets, XSD {' and '.join(versions)}, "
          f"{options.jobs} workers", file=sys.stderr)

    known = read_known(options.known)
    results = {}
    failures = []
    ran = {}
    done = [0]
    started = time.monotonic()

    def record(task, test, actual, reason):
        key = (task["version"], task["set"], test["kind"])
        passed, total = results.get(key, (0, 0))
        ok = actual == test["expected"]
        results[key] = (passed + ok, total + 1)
        name = (task["version"], task["set"], task["group"], test["name"])
        ran[name] = ok
        if not ok:
            failures.append({"version": task["version"], "set": task["set"], "group": task["group"],
                             "test": test["name"], "kind": test["kind"], "expected": test["expected"],
                             "actual": actual, "reason": reason, "file": test["file"], "suite": str(suite),
                             "known": known.get(name, "")})
        done[0] += 1
        if done[0] % 2000 == 0:
            print(f"  {done[0]}/{count} ({time.monotonic() - started:.0f} s)", file=sys.stderr)

    run_all(tasks, options.jobs, options.timeout, record)
    print(f"ran in {time.monotonic() - started:.0f} s\n", file=sys.stderr)

    print_table(results, versions)
    print()
    print_known_summary(versions, results, failures, known, ran)

    options.out.mkdir(parents=True, exist_ok=True)
    failures.sort(key=lambda f: (f["version"], f["set"], f["group"], f["kind"] != "schema", f["test"]))
    path = options.out / "failures.csv"
    fields = ["version", "set", "group", "test", "kind", "expected", "actual", "reason", "file", "known"]
    with open(path, "w", newline="", encoding="utf-8") as out:
        writer = csv.DictWriter(out, fieldnames=fields, extrasaction="ignore")
        writer.writeheader()
        for row in failures:
            writer.writerow(dict(row, file=os.path.relpath(row["file"], suite)))
    print(f"\n{len(failures)} failures in {path}")

    for version in versions:
        for kind in ("schema", "instance"):
            families = collections.Counter(reason_group(f) for f in failures
                                           if f["version"] == version and f["kind"] == kind and not f["known"])
            if not families:
                continue
            print(f"\nXSD {version} {kind} tests, the main families of failures not listed as kept:")
            for family, n in families.most_common(options.top):
                print(f"  {n:6}  {family}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
