"""Streams typed events out of a large instance document beside the nearest streaming peer.

    build/bench-venv/bin/python bench/bench_iter_typed.py [--megabytes N] [--repeat N] [--skip TOOL]

Reads the generated UBL invoice of about N megabytes (default 40; made by bench_instances.py's
generator, kept in build/bench-data) against the UBL 2.4 Invoice schema set with
`velmor.SchemaSet.iter_typed`, every event handed out and its kind read, and with `xmlschema`'s
`iter_decode` and `iter_errors`, each consumed to the end. Each run is a child process of its
own, so its peak resident memory stands alone: it builds the schema set, reads the document
text into memory, notes its resident memory, then streams the document `repeat` times
(default 3; once for xmlschema).

Per tool: the best and median time, items per second, the ratio of the tool's median to
velmor's (above 1: velmor is faster) and the peak resident memory over what the process held
with the text loaded (for velmor this is the aim: a bounded amount, flat in the document's size).
"""
import argparse
import json
import statistics
import sys
import time

from bench_instances import XSD, generated_invoice, measure, peak_bytes, reset_peak, resident_bytes

TOOLS = ["velmor", "xmlschema-iter_decode", "xmlschema-iter_errors"]


def child(tool, document, repeat):
    """Runs in the child process: prints one JSON line."""
    text = document.read_bytes()
    if tool == "velmor":
        import velmor
        schemas = velmor.SchemaSet.from_file(XSD)

        def stream():
            events = schemas.iter_typed(text)
            count = 0
            for event in events:
                event.kind
                count += 1
            return count, events.report.is_valid
    else:
        import xmlschema
        schema = xmlschema.XMLSchema10(str(XSD))
        method = schema.iter_decode if tool.endswith("iter_decode") else schema.iter_errors

        def stream():
            count = errors = 0
            for item in method(str(document)):
                count += 1
                errors += isinstance(item, xmlschema.XMLSchemaValidationError)
            return count, errors == 0
    before = resident_bytes()
    reset_peak()
    times, count, verdict = [], 0, None
    for _ in range(repeat):
        start = time.perf_counter()
        count, verdict = stream()
        times.append(time.perf_counter() - start)
    print(json.dumps({"times": times, "count": count, "valid": verdict, "before": before, "peak": peak_bytes()}))


def main(argv):
    if len(argv) > 1 and argv[1] == "--child":
        import pathlib
        child(argv[2], pathlib.Path(argv[3]), int(argv[4]))
        return
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--megabytes", type=int, default=40)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--skip", action="append", default=[], choices=TOOLS)
    options = parser.parse_args(argv[1:])
    document = generated_invoice(options.megabytes)
    size = document.stat().st_size
    print(f"{document.name} ({size / 1e6:.2f} MB)")
    baseline = None
    for tool in TOOLS:
        if tool in options.skip:
            continue
        repeat = options.repeat if tool == "velmor" else 1
        result, failure = measure(tool, document, repeat, __file__)
        if result is None:
            print(f"  {tool:22} {failure}")
            continue
        median = statistics.median(result["times"])
        best = min(result["times"])
        baseline = baseline or median
        held = (result["peak"] - result["before"]) / 1e6
        print(f"  {tool:22} best {best * 1e3:9.1f} ms  median {median * 1e3:9.1f} ms"
              f"  {result['count']:9} items  {result['count'] / best:11.0f} items/s"
              f"  {median / baseline:7.2f}x velmor  {'valid' if result['valid'] else 'invalid':7}"
              f"  peak +{held:7.1f} MB")


if __name__ == "__main__":
    main(sys.argv)
