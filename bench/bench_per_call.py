"""Times one `validate` and one `decode` of a one-element document against sets of growing size.

    build/venv/bin/python bench/bench_per_call.py [--sizes 10,1000,20000,100000] [--calls N]

For each size, builds a set of that many simple types (restrictions of xs:string, none of them
used) beside one global element of type xs:int, then times `calls` calls (default 300) of
`SchemaSet.validate` and of `SchemaSet.decode` on `<a>1</a>`, after one untimed call of each.
Then `decode(root=True)` of the same document against a set of that many global elements
beside `a`, whose names the root's key is judged among.
Prints the best µs per call and, per call, its ratio to the smallest set's: a call that costs
more as the set grows does work over the whole set instead of over the document. Then the same
for identity constraints: sets of that many keys, none of them used, beside one element `a`
whose key `<a><k>1</k><k>2</k></a>` meets. Needs velmor alone; for a before figure, put an older
build first on PYTHONPATH.
"""
import argparse
import sys
import time

import velmor

DOCUMENT = "<a>1</a>"
KEYED_DOCUMENT = "<a><k>1</k><k>2</k></a>"


def schema(types):
    declared = "".join(
        f'<xs:simpleType name="t{i}"><xs:restriction base="xs:string"><xs:maxLength value="{i + 1}"/>'
        "</xs:restriction></xs:simpleType>"
        for i in range(types)
    )
    return f'<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">{declared}<xs:element name="a" type="xs:int"/></xs:schema>'


def globals_schema(elements):
    declared = "".join(f'<xs:element name="g{i}" type="xs:string"/>' for i in range(elements))
    return f'<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">{declared}<xs:element name="a" type="xs:int"/></xs:schema>'


def keyed_schema(keys):
    def keyed(name):
        return (f'<xs:element name="{name}"><xs:complexType><xs:sequence>'
                '<xs:element name="k" type="xs:int" maxOccurs="unbounded"/></xs:sequence></xs:complexType>'
                f'<xs:key name="key_{name}"><xs:selector xpath="k"/><xs:field xpath="."/></xs:key></xs:element>')
    declared = "".join(keyed(f"u{i}") for i in range(keys))
    return f'<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">{declared}{keyed("a")}</xs:schema>'


def best_us(call, calls):
    call()
    best = float("inf")
    for _ in range(calls):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best * 1e6


def measure(sizes, calls):
    rows = []
    for size in sizes:
        schemas = velmor.SchemaSet.from_string(schema(size))
        elements = velmor.SchemaSet.from_string(globals_schema(size))
        rows.append((size, best_us(lambda: schemas.validate(DOCUMENT), calls), best_us(lambda: schemas.decode(DOCUMENT), calls),
                     best_us(lambda: elements.decode(DOCUMENT, root=True), calls)))
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="10,1000,20000,100000")
    parser.add_argument("--calls", type=int, default=300)
    options = parser.parse_args()
    rows = measure([int(size) for size in options.sizes.split(",")], options.calls)
    first_validate, first_decode, first_root = rows[0][1], rows[0][2], rows[0][3]
    print(f"{'size':>8} {'validate us':>12} {'x smallest':>11} {'decode us':>10} {'x smallest':>11}"
          f" {'root=True us':>13} {'x smallest':>11}")
    for size, validate, decode, root in rows:
        print(f"{size:8} {validate:12.1f} {validate / first_validate:11.2f} {decode:10.1f} {decode / first_decode:11.2f}"
              f" {root:13.1f} {root / first_root:11.2f}")
    print(f"(best of {options.calls} calls of `{DOCUMENT}`; size: types, or global elements for root=True)")
    keyed = []
    for size in [int(size) for size in options.sizes.split(",")]:
        schemas = velmor.SchemaSet.from_string(keyed_schema(size))
        keyed.append((size, best_us(lambda: schemas.validate(KEYED_DOCUMENT), options.calls)))
    print(f"{'keys':>8} {'validate us':>12} {'x smallest':>11}")
    for size, validate in keyed:
        print(f"{size:8} {validate:12.1f} {validate / keyed[0][1]:11.2f}")
    print(f"(best of {options.calls} calls of `{KEYED_DOCUMENT}`, one key met)")


if __name__ == "__main__":
    sys.exit(main())
