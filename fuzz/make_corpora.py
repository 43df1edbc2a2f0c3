#!/usr/bin/env python3
"""Seeds the fuzz targets' corpora under <build>/corpus/<target>/ from the repository's test data
and the shared conformance suite (when present). Generated at run time, never committed; an
existing corpus keeps what earlier runs found and only gains the seeds it lacks.

    make_corpora.py <fuzz build folder> [--max-schemas N]
"""
import argparse
import hashlib
import html
import pathlib
import re
import subprocess

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCES = [ROOT / "tests" / "data", ROOT.parent / "shared" / "w3c-xsdtests"]
XMLCONF = ROOT.parent / "shared" / "xmlconf"
MAX_SCHEMA_BYTES = 16 * 1024

# One or more lexical forms per built-in, by the built-in's position in datatypes::Builtin;
# the fuzzer mutates them into the neighbouring valid and invalid forms.
LEXICAL = {
    3: ["hello world", " a\tb "], 4: ["true", "0"], 5: ["-12.50", "+.5", "1"],
    6: ["1.5E3", "-INF", "NaN", "0.1e-7"], 7: ["1E308", "-0", "+INF"],
    8: ["P1Y2M3DT4H5M6.7S", "-PT0S"], 9: ["2001-02-03T04:05:06.789+01:00", "-0001-12-31T24:00:00Z"],
    10: ["23:59:60Z", "00:00:00.000001"], 11: ["2000-02-29", "-10000-01-01-14:00"],
    12: ["2001-12", "-0001-01Z"], 13: ["2001", "12345+05:30"], 14: ["--02-29", "--12-31Z"],
    15: ["---31", "---01-00:00"], 16: ["--12", "--01Z"], 17: ["0aFF", ""],
    18: ["AQID BA==", "YWJj"], 19: ["http://example.com/a b?c#d", "%zz"],
    20: ["p:local", "local"], 21: ["p:note"], 22: ["a\tb\nc"], 23: ["  one  two "],
    24: ["en-GB", "x-klingon"], 25: ["-.:_a1"], 26: ["a b  c"], 27: [":name", "x:y:z"],
    28: ["ncname", "_1"], 29: ["id1"], 30: ["ref"], 31: ["r1 r2"], 32: ["ent"], 33: ["e1 e2"],
    34: ["-0001234", "+99999999999999999999999999999999999999999"], 35: ["-5", "0"],
    36: ["-1"], 37: ["9223372036854775807", "-9223372036854775808"], 38: ["2147483647"],
    39: ["-32768"], 40: ["127"], 41: ["0"], 42: ["18446744073709551615"], 43: ["4294967295"],
    44: ["65535"], 45: ["255"], 46: ["1"], 47: ["P1Y2M", "-P0M"], 48: ["P1DT2H", "PT0.5S"],
    49: ["2001-02-03T04:05:06Z"], 50: ["1.50E2", "INF", "-0.0"],
}

# Documents for the fixed schema set of fuzz_validate (urn:fuzz), valid and not: every part of
# the set is reached from one of them.
VALIDATE = [
    '<root xmlns="urn:fuzz" version="2.1"><head><title>t</title></head></root>',
    '<f:root xmlns:f="urn:fuzz" xmlns:o="urn:other" version="1 2 3" o:x="1"><f:head><f:flags>true 0 1</f:flags><f:title>T</f:title><f:date>2024-02-29</f:date></f:head>'
    '<f:item id="i1" size="M"><f:code>AB-12</f:code><f:amount>12.50</f:amount><f:tag>a</f:tag><f:tag>b</f:tag></f:item>'
    '<f:note refs="i1">text<f:tag>x</f:tag><o:any/>more</f:note>'
    '<f:ref to="i1">AB-12</f:ref><f:bag><f:end>true</f:end><f:item id="i2"><f:code>CD-1</f:code></f:item></f:bag>'
    '<f:counted><f:x>1</f:x><f:y>1 2.5 INF</f:y><f:x>2</f:x></f:counted>'
    '<f:counted xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="f:Derived"><f:x>1</f:x><f:x>2</f:x><f:z>0A1B</f:z></f:counted>'
    '<o:extra>1</o:extra></f:root>',
    '<root xmlns="urn:fuzz" version="x"><head><date>1</date></head><item id="a"><code>ab</code></item><ref to="b">XY-1</ref>'
    '<note xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:nil="true"/><counted><x>1</x></counted></root>',
    '<root xmlns="urn:fuzz" version="1"><head><title>a</title></head><item id="k"><code>AA-1</code><tag>q</tag></item>'
    '<item id="k"><code>AA-1</code><tag>q</tag></item><ref to="k">AA-2</ref></root>',
]


def write_seed(folder, data):
    name = hashlib.sha1(data).hexdigest()[:16]
    path = folder / name
    if not path.exists():
        path.write_bytes(data)


def schema_files(max_schemas):
    files = []
    for source in SOURCES:
        if source.is_dir():
            files += sorted(p for p in source.rglob("*.xsd") if p.stat().st_size <= MAX_SCHEMA_BYTES)
    if len(files) > max_schemas:
        step = len(files) / max_schemas
        files = [files[int(k * step)] for k in range(max_schemas)]
    return files


PATTERN = re.compile(rb"""<(?:\w+:)?pattern\b[^>]*?\bvalue\s*=\s*(?:"([^"]*)"|'([^']*)')""")


def patterns(all_schemas):
    found = set()
    for path in all_schemas:
        for m in PATTERN.finditer(path.read_bytes()):
            raw = (m.group(1) if m.group(1) is not None else m.group(2)).decode("utf-8", "replace")
            found.add(html.unescape(raw).encode("utf-8"))
    return sorted(found)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--max-schemas", type=int, default=1500)
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    corpus = build / "corpus"
    folders = {}
    for target in ("fuzz_schema_bytes", "fuzz_pattern", "fuzz_lexical", "fuzz_deserialize",
                   "fuzz_instance_reader", "fuzz_reader_vs_expat", "fuzz_validate"):
        folders[target] = corpus / target
        folders[target].mkdir(parents=True, exist_ok=True)

    chosen = schema_files(args.max_schemas)
    for path in chosen:
        write_seed(folders["fuzz_schema_bytes"], path.read_bytes())

    every_schema = schema_files(10**9)
    for pattern in patterns(every_schema):
        write_seed(folders["fuzz_pattern"], pattern + b"\0" + pattern[:16])

    for index, forms in LEXICAL.items():
        for form in forms:
            write_seed(folders["fuzz_lexical"], bytes([index]) + form.encode("utf-8"))
            write_seed(folders["fuzz_lexical"], bytes([index | 0x80]) + form.encode("utf-8"))

    # Instance documents: the reader's own fixtures and every instance of the suite's sets chosen.
    instance_fixtures = sorted(p for p in (ROOT / "tests" / "data" / "instance").rglob("*") if p.is_file())
    for path in instance_fixtures:
        write_seed(folders["fuzz_instance_reader"], path.read_bytes())
    for path in chosen:
        for instance in sorted(path.parent.glob("*.xml"))[:2]:
            write_seed(folders["fuzz_instance_reader"], instance.read_bytes())

    for document in VALIDATE:
        write_seed(folders["fuzz_validate"], document.encode("utf-8"))
    for path in instance_fixtures:
        write_seed(folders["fuzz_validate"], path.read_bytes())

    # The differential target: the reader's fixtures and the XML conformance documents.
    for path in instance_fixtures:
        write_seed(folders["fuzz_reader_vs_expat"], path.read_bytes())
    if XMLCONF.is_dir():
        for path in sorted(XMLCONF.rglob("*.xml")):
            if path.stat().st_size <= MAX_SCHEMA_BYTES:
                write_seed(folders["fuzz_reader_vs_expat"], path.read_bytes())

    # Byte forms of compiled sets: the repository's own schemas and a few hundred of the suite's.
    seeds = build / "fuzz_byte_form_seeds"
    own = [p for p in chosen if ROOT in p.parents]
    suite = [p for p in chosen if ROOT not in p.parents][:300]
    staging = build / "byte_form_staging"
    staging.mkdir(exist_ok=True)
    for old in staging.iterdir():
        old.unlink()
    subprocess.run([str(seeds), str(staging)] + [str(p) for p in own + suite], check=True,
                   stdout=subprocess.DEVNULL, cwd=ROOT)
    for path in staging.iterdir():
        write_seed(folders["fuzz_deserialize"], path.read_bytes())

    for target, folder in folders.items():
        print(f"{target}: {sum(1 for _ in folder.iterdir())} files in {folder}")


if __name__ == "__main__":
    main()
