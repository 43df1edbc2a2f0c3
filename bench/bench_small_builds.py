"""Times building each small schema of the W3C suite's Sun and Microsoft test sets, beside lxml.

    build/bench-venv/bin/python bench/bench_small_builds.py [--suite DIR] [--repeat N] [--limit N] [--smallest N]

Takes every schema test of the suite (../shared/w3c-xsdtests) that has one schema document and
that both velmor (XSD 1.0) and lxml build without error, builds it `repeat` times with each tool
(default 5, best kept), and prints per test set the number of schemas, the total of the best
times and, over all schemas, the median of the velmor/lxml time ratios (below 1: velmor is
faster). `--smallest N` takes the N smallest such schemas by file size instead, whose builds
are nearly all fixed cost: what every build does, whatever the schema. Needs lxml beside
velmor: bench/setup_peers.sh sets up build/bench-venv.
"""
import argparse
import pathlib
import statistics
import sys
import time
import xml.etree.ElementTree as ET

ROOT = pathlib.Path(__file__).resolve().parent.parent
SUITE = ROOT.parent / "shared" / "w3c-xsdtests"
TS = "{http://www.w3.org/XML/2004/xml-schema-test-suite/}"
XLINK = "{http://www.w3.org/1999/xlink}href"


def single_document_schemas(suite):
    """(test set, path) of each schema test naming exactly one document, in suite order."""
    root = ET.parse(suite / "suite.xml").getroot()
    seen = set()
    for ref in root.iter(TS + "testSetRef"):
        meta = suite / ref.get(XLINK)
        family = meta.parent.name
        for test in ET.parse(meta).getroot().iter(TS + "schemaTest"):
            documents = test.findall(TS + "schemaDocument")
            if len(documents) != 1:
                continue
            path = (meta.parent / documents[0].get(XLINK)).resolve()
            if path not in seen and path.exists():
                seen.add(path)
                yield family, path


def best(build, path, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        build(path)
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--suite", type=pathlib.Path, default=SUITE)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--smallest", type=int, default=0)
    options = parser.parse_args()

    import velmor
    from lxml import etree

    def build_velmor(path):
        velmor.SchemaSet.from_file(str(path), version="1.0")

    def build_lxml(path):
        etree.XMLSchema(etree.parse(str(path)))

    schemas = list(single_document_schemas(options.suite))
    if options.smallest:
        schemas.sort(key=lambda item: item[1].stat().st_size)
    limit = options.smallest or options.limit
    rows = []
    for family, path in schemas:
        try:
            build_velmor(path)
            build_lxml(path)
        except Exception:
            continue
        rows.append((family, path, best(build_velmor, path, options.repeat), best(build_lxml, path, options.repeat)))
        if limit and len(rows) >= limit:
            break
    if not rows:
        sys.exit("no schema of the suite built with both tools")
    print(f"{'test set':10} {'schemas':>8} {'velmor s':>10} {'lxml s':>10} {'median velmor/lxml':>20}")
    for family in sorted({row[0] for row in rows}) + ["all"]:
        chosen = [row for row in rows if family in ("all", row[0])]
        ours = sum(row[2] for row in chosen)
        theirs = sum(row[3] for row in chosen)
        median = statistics.median(row[2] / row[3] for row in chosen)
        print(f"{family:10} {len(chosen):8} {ours:10.3f} {theirs:10.3f} {median:20.2f}")
    print(f"(best of {options.repeat} per schema; below 1 velmor is faster)")


if __name__ == "__main__":
    main()
