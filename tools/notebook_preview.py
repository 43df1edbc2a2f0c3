"""What a notebook user sees: the HTML of the UBL 2.4 Invoice schema set, a type, a tree, some
facets and an invalid report, written into one page, and a screenshot of it when Debian's
`chromium` is installed. Not part of `make test`; for a person to look at.

    build/venv/bin/python tools/notebook_preview.py [CORPUS] [--out DIR]

CORPUS is the UBL 2.4 folder (default: examples/ubl-2.4 in the repository); the page
and the screenshot go to DIR (default: build/notebook-preview).
"""

import argparse
import html
import pathlib
import shutil
import subprocess
import sys

import velmor

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_CORPUS = ROOT / "examples" / "ubl-2.4"
CAC = "{urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2}"
CBC = "{urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2}"
INVOICE = "{urn:oasis:names:specification:ubl:schema:xsd:Invoice-2}"

# A notebook output cell, roughly: the renderings bring their own fonts and colours.
PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>velmor in a notebook</title>
<style>
body {{ font-family: sans-serif; margin: 1.5em; max-width: 1100px; }}
h2 {{ font-size: 1em; margin: 1.6em 0 .4em; color: #555; }}
h2 code {{ color: #303f9f; }}
.cell {{ border-left: 3px solid #e0e0e0; padding: .4em .8em; overflow-x: auto; }}
</style></head><body>
<h1>velmor {version}: notebook renderings</h1>
{cells}
</body></html>
"""


def cell(expression, rendering):
    return f'<h2>Out: <code>{html.escape(expression)}</code></h2>\n<div class="cell">{rendering}</div>\n'


def broken_invoice(corpus):
    text = (corpus / "xml" / "UBL-Invoice-2.1-Example.xml").read_text(encoding="utf-8")
    # An entity that XML does not define and an end tag that does not match: problems the
    # reader reports whatever else is checked.
    text = text.replace("at the convention.</cbc:Note>", "at the&nbsp;<b>convention.</cbc:Note>", 1)
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus", nargs="?", type=pathlib.Path, default=DEFAULT_CORPUS)
    parser.add_argument("--out", type=pathlib.Path, default=ROOT / "build" / "notebook-preview")
    args = parser.parse_args()

    xsd = args.corpus / "xsd" / "maindoc" / "UBL-Invoice-2.4.xsd"
    if not xsd.exists():
        sys.exit(f"notebook_preview: no UBL schema at {xsd}")
    schemas = velmor.SchemaSet.from_file(xsd)
    report = schemas.validate(broken_invoice(args.corpus), uri="broken-invoice.xml")
    if report.is_valid:
        sys.exit("notebook_preview: the broken invoice came out valid")

    cells = [
        cell("schemas", schemas._repr_html_()),
        cell('schemas.type(cac + "PartyType")', schemas.type(CAC + "PartyType")._repr_html_()),
        cell('schemas[inv + "Invoice"].tree(depth=2)', schemas[INVOICE + "Invoice"].tree(depth=2)._repr_html_()),
        cell('schemas[cac + "InvoiceLine"]', schemas[CAC + "InvoiceLine"]._repr_html_()),
        cell('schemas.type(cbc + "AmountType").facets', schemas.type(CBC + "AmountType").facets._repr_html_()),
        cell('schemas.validate(broken_invoice)', report._repr_html_()),
        cell("report.diagnostics[0]", report.diagnostics[0]._repr_html_()),
    ]
    args.out.mkdir(parents=True, exist_ok=True)
    page = args.out / "notebook-preview.html"
    page.write_text(PAGE.format(version=velmor.__version__, cells="".join(cells)), encoding="utf-8")
    print(f"wrote {page}")

    chromium = shutil.which("chromium")
    if chromium is None:
        print("no chromium on PATH: open the page in a browser to look at it")
        return
    shot = args.out / "notebook-preview.png"
    subprocess.run([chromium, "--headless", "--disable-gpu", "--no-sandbox", "--hide-scrollbars",
                    f"--screenshot={shot}", "--window-size=1200,3000", page.as_uri()],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    print(f"wrote {shot}")


if __name__ == "__main__":
    main()
