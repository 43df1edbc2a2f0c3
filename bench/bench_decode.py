"""Times decoding a large UBL invoice into Python data: velmor's `decode` beside xmlschema's `to_dict`.

    bench/setup_peers.sh                                   # once: build/bench-venv with the peers
    build/bench-venv/bin/python bench/bench_decode.py [--megabytes 40] [--repeat 3]

The invoice is the corpus's example with its `cac:InvoiceLine` elements repeated (each copy with
its own `cbc:ID`) up to the size asked, made once per size in build/bench-data, as
bench_instances.py makes it. Each tool runs in a child
process of its own, so that its peak resident memory stands alone: it builds the UBL 2.4 Invoice
schema, reads the file, then decodes it `repeat` times (xmlschema once: it takes minutes).
Printed per tool: the best decode time, the growth of the peak resident memory over what the
process held before its first decode, and the ratios against velmor (above 1: velmor is faster
or smaller). The peer is a black box here: called through its public API and nothing else.
"""
import argparse
import json
import pathlib
import resource
import subprocess
import sys
import time

from bench_instances import generated_invoice

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT.parent / "shared" / "corpus" / "ubl-2.4"
SCHEMA = CORPUS / "xsd" / "maindoc" / "UBL-Invoice-2.4.xsd"


def peak_kb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def child(tool, document, repeat):
    """Runs in the child process: prints one JSON line with the results."""
    if tool == "velmor":
        import velmor

        schemas = velmor.SchemaSet.from_file(SCHEMA)
        decode = schemas.decode
    else:
        import xmlschema

        schemas = xmlschema.XMLSchema10(str(SCHEMA))
        decode = schemas.to_dict
    text = pathlib.Path(document).read_bytes()
    before = peak_kb()
    best = None
    failure = None
    for _ in range(repeat):
        start = time.perf_counter()
        try:
            data = decode(text if tool == "velmor" else document)
        except Exception as error:  # report what stopped the tool, never hide it
            lines = str(error).splitlines()
            failure = f"{type(error).__name__}: {lines[0] if lines else '(no diagnostics: the document has no root)'}"
            break
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
        del data
    print(json.dumps({"seconds": best, "peak_growth_kb": peak_kb() - before, "failure": failure}))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--megabytes", type=int, default=40)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--child", nargs=2, metavar=("TOOL", "DOCUMENT"), help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.child:
        child(options.child[0], options.child[1], options.repeat)
        return

    document = generated_invoice(options.megabytes)
    size = document.stat().st_size / 1e6
    print(f"UBL invoice of {size:.1f} MB, schema {SCHEMA.name}")
    results = {}
    for tool, repeat in (("velmor", options.repeat), ("xmlschema", 1)):
        run = subprocess.run([sys.executable, __file__, "--repeat", str(repeat), "--child", tool, str(document)],
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(f"  {tool:10} failed: {run.stderr.strip().splitlines()[-1] if run.stderr.strip() else run.returncode}")
            continue
        results[tool] = json.loads(run.stdout.strip().splitlines()[-1])
    velmor = results.get("velmor", {})
    for tool, result in results.items():
        if result["failure"]:
            print(f"  {tool:10} stopped: {result['failure']}")
            continue
        line = (f"  {tool:10} best {result['seconds']:8.3f} s  {size / result['seconds']:7.1f} MB/s"
                f"   peak growth {result['peak_growth_kb'] / 1024:8.1f} MB")
        if tool != "velmor" and velmor.get("seconds"):
            line += (f"   time {result['seconds'] / velmor['seconds']:6.1f}x velmor"
                     f"   memory {result['peak_growth_kb'] / max(velmor['peak_growth_kb'], 1):5.1f}x velmor")
        print(line)


if __name__ == "__main__":
    main()
