#!/usr/bin/env python3
"""Checks that every file under src/ includes only from its own folder and the layers below.

A folder is a layer; `load/readers` belongs to `load`. The entry files at the top of src/ may
include anything but python/. Exits non-zero and lists each offending include otherwise.
"""
import pathlib
import re
import sys

# Each layer and the layers it may include from (besides itself).
BELOW = {
    "base": set(),
    "model": {"base"},
    "regex": {"base"},
    "encoding": {"base"},
    "values": {"base", "model", "regex", "encoding"},
    "validate": {"base", "model", "regex", "encoding", "values"},
    "load": {"base", "model", "regex", "encoding", "values", "validate"},
    "compile": {"base", "model", "regex", "encoding", "values", "validate", "load"},
    "instance": {"base", "model", "regex", "encoding", "values", "validate", "load", "compile"},
}
BELOW["python"] = set(BELOW) | {""}  # the entry, velmor.hpp, sits just below the bindings
ENTRY = set(BELOW) - {"python"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(relative: pathlib.PurePosixPath) -> str:
    return relative.parts[0] if len(relative.parts) > 1 else ""


def main() -> int:
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".hpp", ".cpp", ".inc"}:
            continue
        relative = pathlib.PurePosixPath(path.relative_to(src).as_posix())
        own = layer_of(relative)
        if own and own not in BELOW:
            faults.append(f"{relative}: folder {own}/ is not a known layer")
            continue
        allowed = ENTRY | {""} if own == "" else BELOW[own] | {own}
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target_path = pathlib.PurePosixPath(target)
            if len(target_path.parts) == 1 and target_path.suffix == ".inc":
                if (path.parent / target).exists():
                    continue  # a generated table next to the file that reads it
            if not (src / target_path).exists():
                faults.append(f"{relative}: includes {target}, which is not a path under src/")
                continue
            target_layer = layer_of(target_path)
            if target_layer not in allowed:
                where = target_layer + "/" if target_layer else "the entry"
                faults.append(f"{relative}: includes {target} from {where}, above its layer")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) break the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
