"""Verdicts beside lxml's on copies of the UBL example invoice, each with one fault put in.

Each copy changes one thing: an element removed, repeated, swapped with its next sibling,
renamed, moved into another namespace, given text its type refuses, or an attribute removed or
added. Both validators must agree on every copy, and a copy with one fault gets at most two
diagnostics from us.
"""
import copy
import random

import pytest

import velmor

from conftest import UBL_EXAMPLE, UBL_INVOICE

etree = pytest.importorskip("lxml.etree", reason="lxml is not installed: no second opinion to compare with")

SEED = 50
COPIES_PER_KIND = 100
WRONG_NAMESPACE = "urn:example:not-ubl"


def elements(tree):
    return [e for e in tree.getroot().iter() if isinstance(e.tag, str) and e is not tree.getroot()]


def leaves(tree):
    return [e for e in elements(tree) if len(e) == 0 and (e.text or "").strip()]


def remove(tree, rng):
    e = rng.choice(elements(tree))
    e.getparent().remove(e)
    return f"removed {e.tag}"


def repeat(tree, rng):
    e = rng.choice(elements(tree))
    e.addnext(copy.deepcopy(e))
    return f"repeated {e.tag}"


def swap(tree, rng):
    candidates = [e for e in elements(tree) if e.getnext() is not None and isinstance(e.getnext().tag, str)]
    e = rng.choice(candidates)
    following = e.getnext()
    following.addnext(e)
    return f"swapped {e.tag} with {following.tag}"


def rename(tree, rng):
    e = rng.choice(elements(tree))
    qname = etree.QName(e)
    e.tag = etree.QName(qname.namespace, qname.localname + "X").text
    return f"renamed {qname.text}"


def move_namespace(tree, rng):
    e = rng.choice(elements(tree))
    old = e.tag
    for node in e.iter():
        if isinstance(node.tag, str):
            node.tag = etree.QName(WRONG_NAMESPACE, etree.QName(node).localname).text
    return f"moved {old} into another namespace"


def bad_text(tree, rng):
    e = rng.choice(leaves(tree))
    e.text = "\u00a7 not a value \u00a7" if rng.random() < 0.5 else ""
    return f"text of {e.tag} now {e.text!r}"


def drop_attribute(tree, rng):
    e = rng.choice([e for e in elements(tree) if e.attrib])
    name = rng.choice(sorted(e.attrib))
    del e.attrib[name]
    return f"dropped @{name} of {e.tag}"


def add_attribute(tree, rng):
    e = rng.choice(elements(tree))
    e.set("unexpected", "1")
    return f"added @unexpected to {e.tag}"


KINDS = [remove, repeat, swap, rename, move_namespace, bad_text, drop_attribute, add_attribute]


@pytest.fixture(scope="module")
def validators():
    ours = velmor.SchemaSet.from_file(str(UBL_INVOICE))
    theirs = etree.XMLSchema(etree.parse(str(UBL_INVOICE)))
    return ours, theirs


def copies():
    rng = random.Random(SEED)
    original = etree.parse(str(UBL_EXAMPLE))
    for kind in KINDS:
        for _ in range(COPIES_PER_KIND):
            tree = copy.deepcopy(original)
            what = kind(tree, rng)
            yield what, etree.tostring(tree, xml_declaration=True, encoding="UTF-8")


def test_the_example_is_valid_for_both(validators):
    ours, theirs = validators
    text = UBL_EXAMPLE.read_bytes()
    assert ours.validate(text)
    assert theirs.validate(etree.fromstring(text).getroottree())


def test_one_fault_gets_the_same_verdict_and_at_most_two_diagnostics(validators):
    ours, theirs = validators
    disagreements = []
    noisy = []
    checked = 0
    for what, data in copies():
        report = ours.validate(data, uri="copy.xml")
        verdict = theirs.validate(etree.fromstring(data).getroottree())
        checked += 1
        if bool(report) != verdict:
            reasons = [str(e.message) for e in theirs.error_log][:2]
            disagreements.append(f"{what}: ours {bool(report)}, lxml {verdict} {reasons} {[str(d) for d in report.errors][:2]}")
        if len(report.errors) > 2:
            noisy.append(f"{what}: {len(report.errors)} diagnostics: {[str(d) for d in report.errors]}")
    assert checked == len(KINDS) * COPIES_PER_KIND
    assert disagreements == []
    assert noisy == []
