"""Times reading a schema set back from its serialised bytes beside building it from documents.

    build/venv/bin/python bench/bench_serialize.py [root.xsd ...] [--repeat N] [--version 1.1]

For each root (default: the UBL 2.4 Invoice in examples/, 16 documents): the best and
median time of `velmor.load` from the file system, of `serialize`, of `deserialize` of those
bytes and of a pickle round trip, N times each (default 20), then the ratio of the build's
median to the read's (the aim is 10 or more). The size of the bytes is printed too.

A set whose bytes the reader refuses (a build that left references by name unresolved fails
the reader's consistency check, which runs after the whole body has been read) is timed all
the same, and the line says so: that time covers the read and the part of the check before the
refusal, not the making of a SchemaSet.
"""
import argparse
import gc
import pathlib
import pickle
import statistics
import time

import velmor

ROOT = pathlib.Path(__file__).resolve().parent.parent
UBL_INVOICE = ROOT / "examples" / "ubl-2.4" / "xsd" / "maindoc" / "UBL-Invoice-2.4.xsd"


def timed(action, repeat):
    times = []
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return min(times), statistics.median(times)


def refused(action):
    try:
        action()
    except ValueError as error:
        return str(error)
    return None


def line(what, best, median, note=""):
    print(f"  {what:<32} best {best * 1e3:9.3f} ms   median {median * 1e3:9.3f} ms{note}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("roots", nargs="*", default=[str(UBL_INVOICE)])
    parser.add_argument("--repeat", type=int, default=20)
    parser.add_argument("--version", default="1.0")
    options = parser.parse_args()
    for root in options.roots:
        schemas, diagnostics = velmor.load(root, version=options.version)
        data = schemas.serialize()
        print(f"{root}: {schemas!r}, {len(diagnostics)} diagnostics, {len(data):,} bytes serialised")
        build = timed(lambda: velmor.load(root, version=options.version), options.repeat)
        line("load from documents", *build)
        line("serialize", *timed(schemas.serialize, options.repeat))
        why = refused(lambda: velmor.SchemaSet.deserialize(data))
        read = timed(lambda: refused(lambda: velmor.SchemaSet.deserialize(data)), options.repeat)
        line("deserialize", *read, f"   (refused: {why})" if why else "")
        if why is None:
            pickled = pickle.dumps(schemas)
            line("pickle.dumps + pickle.loads", *timed(lambda: pickle.loads(pickle.dumps(schemas)), options.repeat))
            line("pickle.loads", *timed(lambda: pickle.loads(pickled), options.repeat))
        print(f"  build median / read median: {build[1] / read[1]:.1f}x")


if __name__ == "__main__":
    main()
