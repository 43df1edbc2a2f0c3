"""The main job on a real example: build the UBL 2.4 Invoice schema set, validate the example
invoice and a copy broken on the fly, and print both reports for a person to read.

    build/venv/bin/python tools/demo.py [CORPUS]

CORPUS is the UBL 2.4 folder (default: examples/ubl-2.4 in the repository).
"""

import pathlib
import sys
import textwrap
import time

import velmor

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_CORPUS = ROOT / "examples" / "ubl-2.4"

# What the broken copy changes: a reason, the text of the example and its replacement.
BREAKAGES = [
    ("the seller's party name loses its required name",
     "<cbc:Name>Salescompany ltd.</cbc:Name>", ""),
    ("the issue date is a day that does not exist",
     "<cbc:IssueDate>2009-12-15</cbc:IssueDate>", "<cbc:IssueDate>2009-12-32</cbc:IssueDate>"),
    ("a note gains an HTML entity that XML does not define",
     "at the convention.</cbc:Note>", "at the&nbsp;convention.</cbc:Note>"),
]


def broken(text):
    for _, old, new in BREAKAGES:
        if old not in text:
            sys.exit(f"demo: the example invoice no longer contains {old!r}")
        text = text.replace(old, new, 1)
    return text


def show_report(title, report, text):
    lines = text.splitlines()
    verdict = "valid" if report.is_valid else f"INVALID, {len(report.errors)} error(s)"
    print(f"{title}: {verdict}")
    for diagnostic in report.diagnostics:
        print(textwrap.indent(str(diagnostic), "    "))
        # The document's own line under each place it names, as a compiler shows its source.
        for span in diagnostic.spans:
            if 1 <= span.line <= len(lines):
                print(f"    {span.line:5} | {lines[span.line - 1].strip()}")
    print()


def main(argv):
    corpus = pathlib.Path(argv[1]) if len(argv) > 1 else DEFAULT_CORPUS
    xsd = corpus / "xsd" / "maindoc" / "UBL-Invoice-2.4.xsd"
    example = corpus / "xml" / "UBL-Invoice-2.1-Example.xml"
    if not xsd.is_file() or not example.is_file():
        sys.exit(f"demo: no UBL 2.4 corpus at {corpus}")

    print(f"velmor {velmor.__version__}\n")
    start = time.perf_counter()
    schemas = velmor.SchemaSet.from_file(xsd)
    print(f"Built the UBL 2.4 Invoice schema set in {time.perf_counter() - start:.2f} s:")
    print(f"    {schemas}\n")

    report = schemas.validate(example, uri=example.name)
    show_report(f"{example.name} (the example, as published)", report, example.read_text(encoding="utf-8"))

    print("A broken copy, made here:")
    for reason, _, _ in BREAKAGES:
        print(f"    - {reason}")
    print()
    copy = broken(example.read_text(encoding="utf-8"))
    report = schemas.validate(copy, uri="broken-invoice.xml")
    show_report("broken-invoice.xml", report, copy)


if __name__ == "__main__":
    main(sys.argv)
