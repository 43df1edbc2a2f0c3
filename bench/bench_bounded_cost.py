"""Peak memory and time of the hostile inputs of the bounded-cost work, one child process per
case, each under a memory cap so that a case that used to explode stops instead of taking the
machine down.

    python bench/bench_bounded_cost.py [--cap-gb 6] [--only NAME] [--ubl DIR]

Each line: the case, its size, the peak resident set (kB, from the child's rusage), the wall
time, and the outcome the child printed (or how it ended).
"""

import argparse
import os
import resource
import subprocess
import sys
import time

XS = 'xmlns:xs="http://www.w3.org/2001/XMLSchema"'

ENTITIES = f"""
import velmor
s = velmor.SchemaSet.from_string('<xs:schema {XS}><xs:element name="r" type="xs:string"/></xs:schema>')
doc = '<!DOCTYPE r [<!ENTITY a "x">]><r>' + '&a;' * N + '</r>'
r = s.validate(doc)
print(len(r.diagnostics), r.diagnostics[-1].message[:80])
"""

LONG_URI = f"""
import velmor
s = velmor.SchemaSet.from_string('<xs:schema {XS}><xs:element name="r"><xs:complexType><xs:sequence>'
    '<xs:element name="c" type="xs:int" maxOccurs="unbounded"/></xs:sequence></xs:complexType></xs:element></xs:schema>')
doc = '<r>' + '<c>x</c>' * N + '</r>'
r = s.validate(doc, uri='u' * 4000)
print(len(r.diagnostics), r.diagnostics[-1].message[:80])
"""

IDENTITY = f"""
import velmor
s = velmor.SchemaSet.from_string('<xs:schema {XS}><xs:element name="n"><xs:complexType><xs:sequence>'
    '<xs:element ref="n" minOccurs="0"/></xs:sequence><xs:attribute name="id"/></xs:complexType>'
    '<xs:unique name="u"><xs:selector xpath=".//n"/><xs:field xpath="@id"/></xs:unique></xs:element></xs:schema>')
doc = ''.join('<n id="%d">' % i for i in range(N)) + '</n>' * N
r = s.validate(doc)
print(len(doc), r.is_valid, len(r.diagnostics))
"""

IDENTITY_LEAVES = f"""
import velmor
s = velmor.SchemaSet.from_string('<xs:schema {XS}><xs:element name="n"><xs:complexType><xs:sequence>'
    '<xs:element ref="n" minOccurs="0" maxOccurs="unbounded"/></xs:sequence><xs:attribute name="id"/></xs:complexType>'
    '<xs:unique name="u"><xs:selector xpath=".//n"/><xs:field xpath="@id"/></xs:unique></xs:element></xs:schema>')
doc = '<n>' * N + ''.join('<n id="%d"/>' % i for i in range(LEAVES)) + '</n>' * N
r = s.validate(doc)
print(len(doc), r.is_valid, len(r.diagnostics))
"""

NESTED_COUNTS = f"""
import time, velmor
s = velmor.SchemaSet.from_string('<xs:schema {XS}><xs:element name="r"><xs:complexType>'
    '<xs:sequence minOccurs="0" maxOccurs="%d"><xs:element name="c" minOccurs="0" maxOccurs="%d"/>'
    '<xs:element name="x"/></xs:sequence></xs:complexType></xs:element></xs:schema>' % (N, N))
one = '<r>' + ('<c/>' * N + '<x/>') * N + '</r>'
assert s.validate(one).is_valid
start = time.perf_counter()
for _ in range(ROUNDS):
    r = s.validate(one)
took = time.perf_counter() - start
print(len(one), r.is_valid, '%.2f us per child' % (took / ROUNDS / (N * (N + 1)) * 1e6))
"""

CHAIN = f"""
import velmor
parts = ['<xs:schema {XS}><xs:complexType name="T0"><xs:sequence><xs:element name="e0" type="xs:string"/></xs:sequence></xs:complexType>']
for i in range(1, N):
    parts.append('<xs:complexType name="T%d"><xs:complexContent><xs:extension base="T%d"><xs:sequence>'
                 '<xs:element name="e%d" type="xs:string"/></xs:sequence><xs:attribute name="a%d"/>'
                 '</xs:extension></xs:complexContent></xs:complexType>' % (i, i - 1, i, i))
parts.append('<xs:element name="r" type="T%d"/></xs:schema>' % (N - 1))
xsd = ''.join(parts)
try:
    s = velmor.SchemaSet.from_string(xsd)
    print(len(xsd), 'built', len(s.validate('<r><e0/></r>').diagnostics))
except velmor.SchemaError as e:
    print(len(xsd), 'refused', e.diagnostics[0].code, e.diagnostics[0].message[:100])
"""

INDEX = f"""
import threading, velmor
types = []
for t in range(TYPES):
    kids = ''.join('<xs:element name="c%d" minOccurs="0"/>' % i for i in range(4000))
    types.append('<xs:element name="r%d"><xs:complexType><xs:sequence>%s</xs:sequence></xs:complexType></xs:element>' % (t, kids))
xsd = '<xs:schema {XS}>' + ''.join(types) + '</xs:schema>'
s = velmor.SchemaSet.from_string(xsd)
def run():
    for t in range(TYPES):
        assert s.validate('<r%d><c1/><c3999/></r%d>' % (t, t)).is_valid
threads = [threading.Thread(target=run) for _ in range(THREADS)]
for th in threads: th.start()
for th in threads: th.join()
print(len(xsd), 'ok')
"""

TREE_SHARED = f"""
import velmor
parts = ['<xs:schema {XS}><xs:element name="r" type="T0"/>']
for i in range(LEVELS):
    parts.append('<xs:complexType name="T%d"><xs:sequence><xs:element name="a" type="T%d" minOccurs="0"/>'
                 '<xs:element name="b" type="T%d" minOccurs="0"/></xs:sequence></xs:complexType>' % (i, i + 1, i + 1))
parts.append('<xs:complexType name="T%d"><xs:sequence><xs:element name="leaf" type="xs:string"/></xs:sequence></xs:complexType></xs:schema>' % LEVELS)
xsd = ''.join(parts)
s = velmor.SchemaSet.from_string(xsd)
print(len(xsd), len(str(s['r'].tree(depth=22))))
"""

TREE_UBL = """
import velmor, os
s = velmor.SchemaSet.from_file(os.path.join(UBL, 'xsd/maindoc/UBL-Invoice-2.4.xsd'))
root = s['{urn:oasis:names:specification:ubl:schema:xsd:Invoice-2}Invoice']
print(len(str(root.tree(depth=7))))
"""

RESTRICTION_WALKS = f"""
import os, signal, threading, time, velmor
parts = ['<xs:schema {XS}>']
for t in range(T):
    base = ''.join('<xs:element name="m%d" type="xs:string" minOccurs="0"/>' % i for i in range(M))
    derived = ''.join('<xs:element name="m%d" type="xs:string" minOccurs="0" maxOccurs="%d"/>' % (i, 3 if i else 2)
                      for i in range(M))
    parts.append('<xs:complexType name="b%d"><xs:sequence><xs:choice minOccurs="0" maxOccurs="unbounded">%s'
                 '</xs:choice></xs:sequence></xs:complexType><xs:complexType name="d%d"><xs:complexContent>'
                 '<xs:restriction base="b%d"><xs:all>%s</xs:all></xs:restriction></xs:complexContent></xs:complexType>'
                 % (t, base, t, t, derived))
xsd = ''.join(parts) + '</xs:schema>'
start = time.process_time()
s, found = velmor.load_string(xsd, version='1.1')
built = time.process_time() - start
sent = []
def interrupt():
    time.sleep(0.3)
    sent.append(time.perf_counter())
    os.kill(os.getpid(), signal.SIGINT)
threading.Thread(target=interrupt, daemon=True).start()
try:
    velmor.load_string(xsd, version='1.1')
    heard = 'never'
except KeyboardInterrupt:
    heard = '%.2f s' % (time.perf_counter() - sent[0])
codes = sorted({{d.code for d in found}})
print(len(xsd), '%.2f s CPU, %d x %s; Ctrl-C at 0.3 s heard after %s' % (built, len(found), codes, heard))
"""

DFA_KEPT = f"""
import ctypes, gc, random, velmor
libc = ctypes.CDLL('libc.so.6')
def rss():
    gc.collect()
    libc.malloc_trim(0)
    for line in open('/proc/self/status'):
        if line.startswith('VmRSS:'):
            return int(line.split()[1]) >> 10
xsd = '<xs:schema {XS}>' + ''.join(
    '<xs:simpleType name="t%d"><xs:restriction base="xs:string"><xs:pattern value="[ab]*a[ab]{{20}}c?%s|z%d"/>'
    '</xs:restriction></xs:simpleType>' % (k, 'x' * (k % 7), k) for k in range(P)) + '</xs:schema>'
s = velmor.SchemaSet.from_string(xsd)
rnd = random.Random(1)
values = [''.join(rnd.choice('ab') for _ in range(L)) for _ in range(P)]
before = rss()
for k in range(P):
    s.type('', 't%d' % k).is_valid(values[k])
long = rss()
for k in range(P):
    s.type('', 't%d' % k).is_valid('ab')
short = rss()
del s
print('RSS %d MB before, %d MB after the long values, %d MB after short ones, %d MB with the set dropped'
      % (before, long, short, rss()))
"""

CASES = [
    ("entities", "3,000,000 &a; (12 MB)", ENTITIES, {"N": 3_000_000}),
    ("long_uri", "1,000,000 errors, 4,000-char uri", LONG_URI, {"N": 1_000_000}),
    ("identity", ".//n on a 5,000-deep chain", IDENTITY, {"N": 5_000}),
    ("identity9000", ".//n on a 9,000-deep chain", IDENTITY, {"N": 9_000}),
    ("identity_leaves", ".//n: 9,000 deep, 300,000 leaves", IDENTITY_LEAVES, {"N": 9_000, "LEAVES": 300_000}),
    ("counts63", "(c{0,63} x){0,63} filled", NESTED_COUNTS, {"N": 63, "ROUNDS": 20}),
    ("counts65", "(c{0,65} x){0,65} filled", NESTED_COUNTS, {"N": 65, "ROUNDS": 20}),
    ("chain1000", "extension chain of 1,000", CHAIN, {"N": 1_000}),
    ("chain2000", "extension chain of 2,000", CHAIN, {"N": 2_000}),
    ("chain4000", "extension chain of 4,000", CHAIN, {"N": 4_000}),
    ("index1", "1 type of 4,000 optional children", INDEX, {"TYPES": 1, "THREADS": 1}),
    ("index16", "16 such types", INDEX, {"TYPES": 16, "THREADS": 1}),
    ("index8threads", "1 such type, 8 threads", INDEX, {"TYPES": 1, "THREADS": 8}),
    ("tree_shared", "shared types, depth 22", TREE_SHARED, {"LEVELS": 22}),
    ("tree_ubl", "UBL Invoice, depth 7", TREE_UBL, {}),
    ("walks20", "20 XSD 1.1 all-group restrictions", RESTRICTION_WALKS, {"T": 20, "M": 12}),
    ("walks60", "60 such restrictions", RESTRICTION_WALKS, {"T": 60, "M": 12}),
    ("dfa_kept100", "100 patterns, a 10,000-char value each", DFA_KEPT, {"P": 100, "L": 10_000}),
    ("dfa_kept300", "300 such patterns", DFA_KEPT, {"P": 300, "L": 10_000}),
]


def run_case(python, body, params, cap_bytes, timeout):
    prelude = "".join(f"{k} = {v!r}\n" for k, v in params.items())

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (cap_bytes, cap_bytes))

    start = time.monotonic()
    try:
        proc = subprocess.run([python, "-c", prelude + body], capture_output=True, text=True,
                              timeout=timeout, preexec_fn=limit)
        outcome = proc.stdout.strip() or proc.stderr.strip().splitlines()[-1]
    except subprocess.TimeoutExpired:
        outcome = f"killed after {timeout} s"
    elapsed = time.monotonic() - start
    peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return elapsed, peak_kb, outcome


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--python", default=sys.executable)
    parser.add_argument("--cap-gb", type=float, default=6.0)
    parser.add_argument("--timeout", type=float, default=120.0)
    parser.add_argument("--only", action="append")
    parser.add_argument("--ubl", default=os.path.join(os.path.dirname(__file__), "..", "examples", "ubl-2.4"))
    args = parser.parse_args()
    for name, _size, _body, _params in CASES:
        if args.only and name not in args.only:
            continue
        # A fresh process per case: the children's peak is a running maximum otherwise.
        out = subprocess.run([sys.executable, __file__, "--python", args.python, "--cap-gb", str(args.cap_gb),
                              "--timeout", str(args.timeout), "--ubl", args.ubl, "--one", name],
                             capture_output=True, text=True)
        print(out.stdout.strip(), flush=True)


def one(name, python, cap_gb, timeout, ubl):
    for case, size, body, params in CASES:
        if case != name:
            continue
        if case == "tree_ubl":
            params = dict(params, UBL=os.path.abspath(ubl))
        elapsed, peak_kb, outcome = run_case(python, body, params, int(cap_gb * 2**30), timeout)
        print(f"{case:14} {size:36} peak {peak_kb / 1024:9.1f} MB  {elapsed:7.2f} s  {outcome}")


if __name__ == "__main__":
    if "--one" in sys.argv:
        p = argparse.ArgumentParser()
        p.add_argument("--one")
        p.add_argument("--python")
        p.add_argument("--cap-gb", type=float)
        p.add_argument("--timeout", type=float)
        p.add_argument("--ubl")
        a = p.parse_args()
        one(a.one, a.python, a.cap_gb, a.timeout, a.ubl)
    else:
        main()
