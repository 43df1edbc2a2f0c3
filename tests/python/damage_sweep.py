"""Reads damaged serialised schema sets, run in a child process by test_serialize.py.

Usage: damage_sweep.py SCHEMA VERSION (all | sample COUNT SEED)

Truncates, flips and forges the bytes of one schema set, at every offset ("all") or at COUNT
random offsets of the body, and reads each copy back. Every copy must either raise ValueError
or give a set that answers its queries; anything else (another exception, a crash, a hang, an
allocation past the address-space cap) ends the process with a failure.
"""
import os
import random
import resource
import sys

import velmor

# Bounded allocation: a reader that trusted a forged count would hit this and raise MemoryError.
# AddressSanitizer maps terabytes of shadow memory up front, so a sanitized run goes without it.
CAP = 2 << 30
if "libasan" not in os.environ.get("LD_PRELOAD", ""):
    resource.setrlimit(resource.RLIMIT_AS, (CAP, CAP))

HEADER = 24
MAX_U32 = b"\xff\xff\xff\xff\x0f"
MAX_U64 = b"\xff" * 9 + b"\x01"


def damaged(data, offset):
    yield data[:offset]
    for mask in (0x01, 0x80, 0xFF):
        yield data[:offset] + bytes([data[offset] ^ mask]) + data[offset + 1:]
    yield data[:offset] + MAX_U32 + data[offset + 5:]
    yield data[:offset] + MAX_U64 + data[offset:]


def use(schemas):
    """Every query that walks the whole set."""
    repr(schemas)
    schemas.counts
    [d.uri for d in schemas.documents]
    for view in (schemas.elements, schemas.types, schemas.attributes):
        [(c.qname, c in view) for c in view]
    list(schemas.items())
    schemas.serialize()


def main():
    path, version, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    schemas, _ = velmor.load(path, version=version)
    data = schemas.serialize()
    if mode == "all":
        offsets = range(len(data))
    else:
        rng = random.Random(int(sys.argv[5]))
        offsets = sorted(rng.sample(range(HEADER, len(data)), int(sys.argv[4])))
    read = refused = 0
    for offset in offsets:
        for copy in damaged(data, offset):
            try:
                result = velmor.SchemaSet.deserialize(copy)
            except ValueError:
                refused += 1
                continue
            use(result)
            read += 1
    print(f"{refused} refused, {read} read")


if __name__ == "__main__":
    main()
