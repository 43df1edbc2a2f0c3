"""What identity constraints cost over the same document without them, on two shapes whose
cost should follow the document and not the schema, each side by side in one run:

- many keys: a root that declares N keys and N keyrefs, each over the whole document
  (`.//ThingK`, `.//ThingKRef`, as delivery formats of public transport declare one per kind
  of object), and M objects of 50 kinds that each refer to an earlier one. Validated against
  the schema with the constraints and without; an element should cost the constraints that can
  select it, not those open, so the ratio stays small however large N is (aim: 4x or less).
- tables up: a keyref on the root refers to a key of a recursive element `e`; the `e`s nest D
  deep and the deepest holds K keys. In the conflicting variant every level also holds a small
  sibling `e` binding one value the deep table holds, so that every level's table drops a key
  before it goes up; the plain variant has no siblings. Tables merge the smaller into the
  larger, so the conflicts should cost little (aim: 3x the plain variant or less).

    build/venv/bin/python bench/bench_identity_cost.py [--kinds 1000] [--objects 20000]
                                                       [--keys 100000] [--depth 500] [--repeat 3]

Each line: the case, the best time of `repeat` validations, MB/s, and the verdict; then the
ratio beside its aim. For the figures of an older build, put its package first on PYTHONPATH.
"""

import argparse
import time

import velmor

XS = 'xmlns:xs="http://www.w3.org/2001/XMLSchema"'
KINDS_PRESENT = 50


def many_keys_schema(kinds, with_constraints):
    present = min(kinds, KINDS_PRESENT)
    things = "".join(f'<xs:element name="Thing{i}" type="Obj"/>' for i in range(kinds))
    refs = "".join(f'<xs:element name="Thing{i}Ref" type="Ref"/>' for i in range(kinds))
    constraints = ""
    if with_constraints:
        constraints = "".join(
            f'<xs:key name="k{i}"><xs:selector xpath=".//Thing{i}"/>'
            f'<xs:field xpath="@id"/><xs:field xpath="@version"/></xs:key>'
            f'<xs:keyref name="r{i}" refer="k{i}"><xs:selector xpath=".//Thing{i}Ref"/>'
            f'<xs:field xpath="@ref"/><xs:field xpath="@version"/></xs:keyref>'
            for i in range(kinds))
    ref_choice = "".join(f'<xs:element ref="Thing{i}Ref"/>' for i in range(present))
    thing_choice = "".join(f'<xs:element ref="Thing{i}"/>' for i in range(present))
    return f"""<xs:schema {XS}>
  <xs:complexType name="Obj"><xs:sequence><xs:element name="Name" type="xs:string"/>
    <xs:choice minOccurs="0" maxOccurs="unbounded">{ref_choice}</xs:choice></xs:sequence>
    <xs:attribute name="id" type="xs:string"/><xs:attribute name="version" type="xs:string"/></xs:complexType>
  <xs:complexType name="Ref"><xs:attribute name="ref" type="xs:string"/>
    <xs:attribute name="version" type="xs:string"/></xs:complexType>
  {things}{refs}
  <xs:element name="Delivery"><xs:complexType><xs:sequence><xs:element name="Frame" maxOccurs="unbounded">
    <xs:complexType><xs:choice maxOccurs="unbounded">{thing_choice}</xs:choice></xs:complexType>
  </xs:element></xs:sequence></xs:complexType>{constraints}</xs:element>
</xs:schema>"""


def many_keys_document(kinds, objects):
    present = min(kinds, KINDS_PRESENT)
    out = ["<Delivery>"]
    for frame in range(objects // 100):
        out.append("<Frame>")
        for j in range(100):
            n = frame * 100 + j
            k = n % present
            ref = f'<Thing{k}Ref ref="o{n - present}" version="1"/>' if n >= present else ""
            out.append(f'<Thing{k} id="o{n}" version="1"><Name>object {n}</Name>{ref}</Thing{k}>')
        out.append("</Frame>")
    out.append("</Delivery>")
    return "".join(out).encode()


TABLES_SCHEMA = f"""<xs:schema {XS}>
<xs:complexType name="it"><xs:attribute name="v" type="xs:string"/></xs:complexType>
<xs:element name="r"><xs:complexType><xs:sequence>
  <xs:element ref="e" maxOccurs="unbounded"/>
  <xs:element name="ref" type="it" minOccurs="0" maxOccurs="unbounded"/>
 </xs:sequence></xs:complexType>
 <xs:keyref name="kr" refer="k"><xs:selector xpath="ref"/><xs:field xpath="@v"/></xs:keyref>
</xs:element>
<xs:element name="e"><xs:complexType><xs:sequence>
  <xs:element name="item" type="it" minOccurs="0" maxOccurs="unbounded"/>
  <xs:element ref="e" minOccurs="0" maxOccurs="unbounded"/>
 </xs:sequence></xs:complexType>
 <xs:key name="k"><xs:selector xpath="item"/><xs:field xpath="@v"/></xs:key>
</xs:element></xs:schema>"""


def tables_document(keys, depth, conflicting):
    parts = ["<r>", "<e>" * depth, "".join(f"<item v='{j}'/>" for j in range(keys))]
    for k in range(depth):
        parts.append("</e>")
        level = depth - 1 - k
        if conflicting and k < depth - 1:
            # A sibling binding a value the deep table holds: the level's table drops it.
            parts.append(f"<e><item v='{level % keys}'/></e>")
    # A value some level dropped, a kept one and one nobody binds.
    parts.append(f"<ref v='1'/><ref v='{keys - 1}'/><ref v='nothing'/></r>")
    return "".join(parts).encode()


def best_of(schema_set, document, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        result = schema_set.validate(document)
        best = min(best, time.perf_counter() - start)
    return best, result


def line(label, size, seconds, result):
    verdict = "valid" if result.is_valid else f"{len(result.diagnostics)} diagnostics"
    print(f"  {label:32} {seconds * 1000:9.1f} ms  {size / seconds / 1e6:7.1f} MB/s  {verdict}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kinds", type=int, default=1000)
    parser.add_argument("--objects", type=int, default=20000)
    parser.add_argument("--keys", type=int, default=100_000)
    parser.add_argument("--depth", type=int, default=500)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    document = many_keys_document(args.kinds, args.objects)
    print(f"many keys: {args.kinds} keys and {args.kinds} keyrefs, {args.objects} objects, "
          f"{len(document) / 1e6:.1f} MB")
    times = {}
    for label, with_constraints in (("without constraints", False), ("with constraints", True)):
        schema_set = velmor.SchemaSet.from_string(many_keys_schema(args.kinds, with_constraints))
        times[label], result = best_of(schema_set, document, args.repeat)
        line(label, len(document), times[label], result)
    ratio = times["with constraints"] / times["without constraints"]
    print(f"  ratio {ratio:.1f}x (aim: 4x or less)")

    schema_set = velmor.SchemaSet.from_string(TABLES_SCHEMA)
    print(f"tables up: {args.keys} keys {args.depth} levels deep")
    times = {}
    for label, conflicting in (("plain", False), ("a conflict at every level", True)):
        document = tables_document(args.keys, args.depth, conflicting)
        times[label], result = best_of(schema_set, document, args.repeat)
        line(label, len(document), times[label], result)
    ratio = times["a conflict at every level"] / times["plain"]
    print(f"  ratio {ratio:.1f}x (aim: 3x or less)")


if __name__ == "__main__":
    main()
