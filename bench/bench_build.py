"""Times building a schema set from its documents: velmor beside lxml and xmlschema.

    bench/setup_peers.sh                                  # once: build/bench-venv with the peers
    build/bench-venv/bin/python bench/bench_build.py [root.xsd ...] [--repeat N]

Each tool builds the same root document (default: the UBL 2.4 Invoice in examples/,
16 documents) from the file system, following its includes and imports, N times (default 10).
Printed per tool: the best and the median time in ms, and the ratio of the tool's median to
velmor's (above 1: velmor is faster). The peers are black boxes here: each is called through
its public constructor and nothing else.
"""
import argparse
import gc
import pathlib
import statistics
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
UBL_INVOICE = ROOT / "examples" / "ubl-2.4" / "xsd" / "maindoc" / "UBL-Invoice-2.4.xsd"


def builders():
    import velmor

    yield "velmor SchemaSet.from_file", lambda path: velmor.SchemaSet.from_file(path)
    try:
        from lxml import etree
    except ImportError:
        print("lxml is not installed: run bench/setup_peers.sh", file=sys.stderr)
    else:
        yield "lxml etree.XMLSchema", lambda path: etree.XMLSchema(file=path)
    try:
        import xmlschema
    except ImportError:
        print("xmlschema is not installed: run bench/setup_peers.sh", file=sys.stderr)
    else:
        yield "xmlschema XMLSchema10", lambda path: xmlschema.XMLSchema10(path)


def times(build, path, repeat):
    build(path)  # warm up: imports, caches of the file system
    samples = []
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        build(path)
        samples.append(time.perf_counter() - start)
    return samples


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("roots", nargs="*", type=pathlib.Path, default=[UBL_INVOICE])
    parser.add_argument("--repeat", type=int, default=10)
    options = parser.parse_args()
    for root in options.roots:
        path = str(root.resolve())
        print(f"{root.name} ({options.repeat} builds each)")
        baseline = None
        for name, build in builders():
            samples = times(build, path, options.repeat)
            median = statistics.median(samples)
            baseline = baseline or median
            print(f"  {name:28} best {min(samples) * 1e3:9.1f} ms   median {median * 1e3:9.1f} ms"
                  f"   {median / baseline:7.1f}x velmor")


if __name__ == "__main__":
    main()
