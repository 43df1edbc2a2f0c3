"""Times `Type.validate` per call beside xmlschema's `XsdType.is_valid` on the same types.

    build/bench-venv/bin/python bench/bench_type_validate.py [--calls N] [--repeat N]

Builds the UBL 2.4 Invoice set in examples/ with both tools, then for a handful of its
simple types (built-ins as the set holds them, and restrictions from the signature schemas it
imports) validates the same valid text `calls` times (default 20,000), `repeat` times (default
5). Prints the best ns per call of each tool and the peer's ratio to velmor (above 1: velmor is
faster). Each type is prepared by its first call, which both tools make before timing.
"""
import argparse
import pathlib
import time

import velmor
import xmlschema

ROOT = pathlib.Path(__file__).resolve().parent.parent
UBL_INVOICE = ROOT / "examples" / "ubl-2.4" / "xsd" / "maindoc" / "UBL-Invoice-2.4.xsd"
XS = "{http://www.w3.org/2001/XMLSchema}"
DS = "{http://www.w3.org/2000/09/xmldsig#}"

CASES = [
    (XS + "decimal", "12345.678"),
    (XS + "date", "2009-12-15"),
    (XS + "dateTime", "2009-12-15T10:20:30+01:00"),
    (XS + "token", "Salescompany ltd."),
    (XS + "anyURI", "http://example.com/invoice#line-1"),
    (DS + "CryptoBinary", "VGhlIHF1aWNrIGJyb3duIGZveA=="),
    (DS + "HMACOutputLengthType", "160"),
]


def best_ns(call, calls, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter_ns()
        for _ in range(calls):
            call()
        best = min(best, (time.perf_counter_ns() - start) / calls)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--calls", type=int, default=20_000)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    ours = velmor.SchemaSet.from_file(UBL_INVOICE)
    peer = xmlschema.XMLSchema10(str(UBL_INVOICE))
    print(f"{'type':<28} {'velmor ns':>10} {'xmlschema ns':>13} {'ratio':>8}")
    for name, text in CASES:
        ours_type = ours.type(name)
        peer_type = peer.maps.types[name]
        ours_type.validate(text)
        if not peer_type.is_valid(text):
            raise SystemExit(f"xmlschema refuses {text!r} as {name}")
        ours_ns = best_ns(lambda: ours_type.validate(text), args.calls, args.repeat)
        peer_ns = best_ns(lambda: peer_type.is_valid(text), args.calls, args.repeat)
        short = name.split("}")[1]
        print(f"{short:<28} {ours_ns:>10.0f} {peer_ns:>13.0f} {peer_ns / ours_ns:>7.1f}x")


if __name__ == "__main__":
    main()
