"""Validation of UBL invoices by velmor's core beside lxml, on the very same texts.

Runs the C++ benchmark `bench_validate_document` (which validates the corpus's example invoice
and invoices made by repeating its lines, and writes the generated ones to a directory), then
times lxml on those files: `etree.XMLSchema(...).validate` of a document parsed from the bytes,
the parse included. Prints MB/s of each and the ratio (velmor's MB/s over lxml's; above 1 means
velmor is faster).

    build/bench-venv/bin/python bench/bench_validate_peers.py \
        --cpp build/bench/bench_validate_document [--megabytes 40] [--repeat 5]

The schema is compiled once per tool, outside the timings.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

CORPUS = "/work/shared/corpus/ubl-2.4"


def best(repeat, run):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpp", required=True, help="path of bench_validate_document")
    parser.add_argument("--schema", default=f"{CORPUS}/xsd/maindoc/UBL-Invoice-2.4.xsd")
    parser.add_argument("--invoice", default=f"{CORPUS}/xml/UBL-Invoice-2.1-Example.xml")
    parser.add_argument("--megabytes", type=int, default=40)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    from lxml import etree

    with tempfile.TemporaryDirectory() as directory:
        out = subprocess.run(
            [args.cpp, str(args.megabytes), "--repeat", str(args.repeat), "--schema", args.schema,
             "--write", directory, args.invoice],
            check=True, capture_output=True, text=True).stdout
        print(out, end="")
        ours = {}
        for line in out.splitlines():
            m = re.match(r"(\S.*?)\s+([\d.]+) MB\s+([\d.]+) MB/s\s+(\d+) diagnostics", line)
            if m:
                ours[m.group(1).strip()] = (float(m.group(3)), int(m.group(4)))

        schema = etree.XMLSchema(etree.parse(args.schema))
        files = [(os.path.basename(args.invoice), args.invoice)]
        for mb in (args.megabytes // 4, args.megabytes):
            path = os.path.join(directory, f"generated-{mb}mb-{os.path.basename(args.invoice)}")
            files.append((f"generated {mb} MB", path))

        print()
        print(f"{'document':28} {'MB':>8} {'lxml MB/s':>10} {'velmor MB/s':>12} {'ratio':>7}  lxml valid")
        for label, path in files:
            with open(path, "rb") as f:
                data = f.read()
            valid = [None]

            def run():
                valid[0] = schema.validate(etree.fromstring(data, etree.XMLParser(huge_tree=True)))

            repeat = args.repeat * 20 if len(data) < 1_000_000 else args.repeat
            run()
            seconds = best(repeat, run)
            mb = len(data) / 1e6
            lxml_rate = mb / seconds
            velmor_rate, diagnostics = ours.get(label, (float("nan"), -1))
            print(f"{label:28} {mb:8.2f} {lxml_rate:10.1f} {velmor_rate:12.1f} "
                  f"{velmor_rate / lxml_rate:6.2f}x  {valid[0]} (velmor: {diagnostics} diagnostics)")


if __name__ == "__main__":
    sys.exit(main())
