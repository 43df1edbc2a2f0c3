"""Times validating instance documents beside the peers, with each tool's peak memory.

    build/bench-venv/bin/python bench/bench_instances.py [--megabytes N] [--repeat N] [--skip TOOL]

Validates the UBL 2.4 example invoice in examples/ and a generated invoice of about N
megabytes (default 40: the example's `cac:InvoiceLine` elements repeated, each copy with its own
`cbc:ID`, written to build/bench-data) against the UBL 2.4 Invoice schema set, with
`velmor.SchemaSet.validate` (given the path), `lxml.etree.XMLSchema.validate` (parsing included),
lxml's streaming validation (`lxml.etree.iterparse` with the schema, each element cleared once
ended) and `xmlschema`'s `is_valid`. Each tool runs in a child process of its own, so its peak resident
memory stands alone: it builds the schema set, notes its resident memory, then validates the
document `repeat` times (default 5; once for xmlschema on the large document).

Per document and tool: the best and median time, MB/s of the best, the ratio of the tool's
median to velmor's (above 1: velmor is faster), the verdict, and the peak resident memory over
what the process held before validating (for velmor the aim is the input's size plus 30 MB);
then the fastest peer and how many times faster velmor's best is than that peer's best.
"""
import argparse
import json
import pathlib
import re
import resource
import statistics
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "examples" / "ubl-2.4"
XSD = CORPUS / "xsd" / "maindoc" / "UBL-Invoice-2.4.xsd"
EXAMPLE = CORPUS / "xml" / "UBL-Invoice-2.1-Example.xml"
DATA = ROOT / "build" / "bench-data"
TOOLS = ["velmor", "lxml", "lxml-stream", "xmlschema"]


def generated_invoice(megabytes):
    """The example with its invoice lines repeated up to the size asked; made once per size."""
    path = DATA / f"ubl-invoice-{megabytes}mb.xml"
    if path.exists():
        return path
    text = EXAMPLE.read_text(encoding="utf-8")
    lines = re.findall(r"\s*<cac:InvoiceLine>.*?</cac:InvoiceLine>", text, re.S)
    first = text.index(lines[0])
    last = text.index(lines[-1]) + len(lines[-1])
    head, tail = text[:first], text[last:]
    target = megabytes * 1024 * 1024
    parts, size, n = [head], len(head) + len(tail), 0
    while size < target:
        for line in lines:
            n += 1
            copy = re.sub(r"<cbc:ID>[^<]*</cbc:ID>", f"<cbc:ID>L{n}</cbc:ID>", line, count=1)
            parts.append(copy)
            size += len(copy)
    parts.append(tail)
    DATA.mkdir(parents=True, exist_ok=True)
    path.write_text("".join(parts), encoding="utf-8")
    return path


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize()


def reset_peak():
    """Starts the peak resident memory afresh, so the build's own peak does not hide the run's."""
    try:
        with open("/proc/self/clear_refs", "w") as clear:
            clear.write("5")
    except OSError:
        pass


def peak_bytes():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def child(tool, document, repeat):
    """Runs in the child process: prints one JSON line."""
    if tool == "velmor":
        import velmor
        schemas = velmor.SchemaSet.from_file(XSD)
        validate = lambda: schemas.validate(document).is_valid  # noqa: E731
    elif tool == "lxml":
        from lxml import etree
        schema = etree.XMLSchema(etree.parse(str(XSD)))
        validate = lambda: schema.validate(etree.parse(str(document)))  # noqa: E731
    elif tool == "lxml-stream":
        from lxml import etree
        schema = etree.XMLSchema(etree.parse(str(XSD)))

        def validate():
            try:
                for _event, element in etree.iterparse(str(document), events=("end",), schema=schema):
                    element.clear()
            except etree.XMLSyntaxError:
                return False
            return True
    else:
        import xmlschema
        schema = xmlschema.XMLSchema10(str(XSD))
        validate = lambda: schema.is_valid(str(document))  # noqa: E731
    before = resident_bytes()
    reset_peak()
    times, verdict = [], None
    for _ in range(repeat):
        start = time.perf_counter()
        verdict = bool(validate())
        times.append(time.perf_counter() - start)
    peak = peak_bytes()
    print(json.dumps({"times": times, "valid": verdict, "before": before, "peak": peak}))


def measure(tool, document, repeat, script=__file__):
    """Runs `script --child tool document repeat` in a process of its own: (its JSON line, None)
    or (None, why it failed)."""
    done = subprocess.run([sys.executable, str(script), "--child", tool, str(document), str(repeat)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        return None, done.stderr.strip().splitlines()[-1] if done.stderr.strip() else "failed"
    return json.loads(done.stdout.strip().splitlines()[-1]), None


def main(argv):
    if len(argv) > 1 and argv[1] == "--child":
        child(argv[2], pathlib.Path(argv[3]), int(argv[4]))
        return
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--megabytes", type=int, default=40)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--skip", action="append", default=[], choices=TOOLS)
    options = parser.parse_args(argv[1:])
    documents = [EXAMPLE, generated_invoice(options.megabytes)]
    for document in documents:
        size = document.stat().st_size
        print(f"{document.name} ({size / 1e6:.2f} MB)")
        baseline = None
        bests = {}
        for tool in TOOLS:
            if tool in options.skip:
                continue
            large = size > 10_000_000
            repeat = 1 if tool == "xmlschema" and large else options.repeat
            result, failure = measure(tool, document, repeat)
            if result is None:
                print(f"  {tool:10} {failure}")
                continue
            median = statistics.median(result["times"])
            best = min(result["times"])
            baseline = baseline or median
            bests[tool] = best
            held = (result["peak"] - result["before"]) / 1e6
            print(f"  {tool:10} best {best * 1e3:10.1f} ms  median {median * 1e3:10.1f} ms"
                  f"  {size / 1e6 / best:8.1f} MB/s  {median / baseline:7.2f}x velmor"
                  f"  {'valid' if result['valid'] else 'invalid':7}  peak +{held:8.1f} MB")
        peers = {tool: best for tool, best in bests.items() if tool != "velmor"}
        if "velmor" in bests and peers:
            fastest = min(peers, key=peers.get)
            print(f"  fastest peer: {fastest}; velmor is {peers[fastest] / bests['velmor']:.2f}x as fast (best times)")


if __name__ == "__main__":
    main(sys.argv)
