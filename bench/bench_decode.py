"""Times decoding a large UBL invoice into Python data: velmor's `decode` beside xmlschema's `to_dict`.

    bench/setup_peers.sh                                   # once: build/bench-venv with the peers
    build/bench-venv/bin/python bench/bench_decode.py [--megabytes 40] [--repeat 3] [--document PATH]

The invoice is the repository's UBL example (examples/ubl-2.4) with its `cac:InvoiceLine`
elements repeated up to the size asked (megabytes of 10^6 bytes), each copy with its own
`cbc:ID`, quantity and amount so that values differ from line to line; it is made once per
size in build/bench-data. `--document` decodes a given file instead. Each tool runs in a child
process of its own, so that its peak resident memory stands alone: it builds the UBL 2.4
Invoice schema, then decodes the document from its path `repeat` times (xmlschema once: it
takes most of a minute). Printed per tool: the best CPU time and wall time of a decode, the
peak resident memory and its growth over what the process held before its first decode; then
how many times as fast as xmlschema velmor is, by CPU time in this one run (the aim: 30x or
more). The peer is a black box here: called through its public API and nothing else.
"""
import argparse
import json
import pathlib
import re
import resource
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
UBL = ROOT / "examples" / "ubl-2.4"
SCHEMA = UBL / "xsd" / "maindoc" / "UBL-Invoice-2.4.xsd"
EXAMPLE = UBL / "xml" / "UBL-Invoice-2.1-Example.xml"
DATA = ROOT / "build" / "bench-data"

LINE = re.compile(r"[ \t]*<cac:InvoiceLine>.*?</cac:InvoiceLine>\s*", re.S)
LINE_ID = re.compile(r"(<cbc:ID>)([^<]*)(</cbc:ID>)")
QUANTITY = re.compile(r'(<cbc:InvoicedQuantity unitCode="[^"]*">)([^<]*)(<)')
AMOUNT = re.compile(r'(<cbc:LineExtensionAmount currencyID="[^"]*">)([^<]*)(<)')


def varied_invoice(megabytes):
    """The example with its invoice lines repeated, each copy's values its own; made once per size."""
    path = DATA / f"ubl-invoice-varied-{megabytes}mb.xml"
    if path.exists():
        return path
    text = EXAMPLE.read_text(encoding="utf-8")
    lines = LINE.findall(text)
    first = text.index(lines[0])
    head, tail = text[:first], text[first + sum(len(line) for line in lines):]
    parts, size, copy = [head], len(head.encode()), 0
    while size < megabytes * 1_000_000:
        for line in lines:
            copy += 1
            line = LINE_ID.sub(lambda m: f"{m[1]}{copy}-{m[2]}{m[3]}", line, count=1)
            line = QUANTITY.sub(lambda m: f"{m[1]}{1 + copy % 97}{m[3]}", line, count=1)
            line = AMOUNT.sub(lambda m: f"{m[1]}{copy * 37 % 100000 / 100:.2f}{m[3]}", line, count=1)
            parts.append(line)
            size += len(line.encode())
    parts.append(tail)
    DATA.mkdir(parents=True, exist_ok=True)
    path.write_text("".join(parts), encoding="utf-8")
    return path


def peak_kb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def child(tool, document, repeat):
    """Runs in the child process: prints one JSON line with the results."""
    if tool == "velmor":
        import velmor

        decode = velmor.SchemaSet.from_file(SCHEMA).decode
        path = pathlib.Path(document)
    else:
        import xmlschema

        decode = xmlschema.XMLSchema10(str(SCHEMA)).to_dict
        path = document
    before = peak_kb()
    best_cpu = best_wall = None
    failure = None
    for _ in range(repeat):
        cpu, wall = time.process_time(), time.perf_counter()
        try:
            data = decode(path)
        except Exception as error:  # report what stopped the tool, never hide it
            lines = str(error).splitlines()
            failure = f"{type(error).__name__}: {lines[0] if lines else '(no diagnostics: the document has no root)'}"
            break
        cpu, wall = time.process_time() - cpu, time.perf_counter() - wall
        best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
        best_wall = wall if best_wall is None else min(best_wall, wall)
        del data
    print(json.dumps({"cpu": best_cpu, "wall": best_wall, "peak_kb": peak_kb(), "peak_growth_kb": peak_kb() - before,
                      "failure": failure}))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--megabytes", type=int, default=40)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--document", type=pathlib.Path, help="decode this file instead of the generated invoice")
    parser.add_argument("--child", nargs=2, metavar=("TOOL", "DOCUMENT"), help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.child:
        child(options.child[0], options.child[1], options.repeat)
        return

    document = options.document or varied_invoice(options.megabytes)
    size = document.stat().st_size / 1e6
    print(f"{document.name}: {size:.1f} MB, schema {SCHEMA.name}")
    results = {}
    for tool, repeat in (("velmor", options.repeat), ("xmlschema", 1)):
        run = subprocess.run([sys.executable, __file__, "--repeat", str(repeat), "--child", tool, str(document)],
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(f"  {tool:10} failed: {run.stderr.strip().splitlines()[-1] if run.stderr.strip() else run.returncode}")
            continue
        results[tool] = json.loads(run.stdout.strip().splitlines()[-1])
    for tool, result in results.items():
        if result["failure"]:
            print(f"  {tool:10} stopped: {result['failure']}")
            continue
        print(f"  {tool:10} best cpu {result['cpu']:8.3f} s  wall {result['wall']:8.3f} s"
              f"  {size / result['cpu']:7.1f} MB/s   peak {result['peak_kb'] / 1024:7.1f} MB"
              f"  (+{result['peak_growth_kb'] / 1024:.1f} MB decoding)")
    velmor, peer = results.get("velmor", {}), results.get("xmlschema", {})
    if velmor.get("cpu") and peer.get("cpu"):
        print(f"  velmor decodes {peer['cpu'] / velmor['cpu']:.1f}x as fast as xmlschema (CPU time, this run;"
              f" wall {peer['wall'] / velmor['wall']:.1f}x)")


if __name__ == "__main__":
    main()
