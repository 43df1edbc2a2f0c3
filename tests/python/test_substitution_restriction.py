"""Restrictions that stand members of substitution groups, or heads of their own groups, for the
heads of their bases, as schemas in wide use write them: what builds under XSD 1.0 and 1.1, what
only XSD 1.0's letter refuses (a warning), and what stays refused, with the words that say why."""
import pathlib

import pytest

import velmor

WORLD = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "world"

LETTER = ("is refused by clause 2.1 of Particle Valid (Restriction) in XSD 1.0, where each member of a "
          "substitution group stands for one occurrence of its head")
SUBSET = "its content is a subset of the base's, which XSD 1.1 accepts"
NOT_SUBSET = "a restriction may only accept a subset of what its base accepts"
GML = "{http://www.opengis.net/gml}"

# (file, version, builds, [(code, severity, [fragments of the message or help])])
CASES = [
    # A head restricting a head: both stand for choices of their groups.
    ("r3_head_restricts_head.xsd", "1.0", True, []),
    ("r3_head_restricts_head.xsd", "1.1", True, []),
    # An optional member for an optional head: 1.0's letter alone refuses it.
    ("r4_member_restricts_optional_head.xsd", "1.0", True,
     [("XSD1310", "warning", ["`{urn:r4}Derived` " + LETTER, SUBSET,
                              "`minOccurs` for `{urn:r4}member` is 0, where standing for one occurrence of "
                              "`{urn:r4}head` needs 1"])]),
    ("r4_member_restricts_optional_head.xsd", "1.1", True, []),
    # Members that occur once each, for two heads of a sequence: the control.
    ("r5_two_heads_sequence.xsd", "1.0", True, []),
    ("r5_two_heads_sequence.xsd", "1.1", True, []),
    # The first member made optional: the range that fails is named, not a missing element.
    ("r5b_optional_member.xsd", "1.0", True,
     [("XSD1310", "warning", [LETTER, SUBSET,
                              "`minOccurs` for `{urn:r5}remarks` is 0, where standing for one occurrence of "
                              "`{urn:r5}description` needs 1"])]),
    ("r5b_optional_member.xsd", "1.1", True, []),
    # A member more often than its head: a superset under either version.
    ("r_subst_member_unbounded.xsd", "1.0", False,
     [("XSD1310", "error", ["`{urn:r}Derived` does not restrict its base",
                            "`maxOccurs` for `{urn:r}member` is unbounded, where standing for one occurrence of "
                            "`{urn:r}head` allows 1", NOT_SUBSET])]),
    ("r_subst_member_unbounded.xsd", "1.1", False,
     [("XSD1310", "error", ["`maxOccurs` for `{urn:r}member` is unbounded, above the base's 1", NOT_SUBSET])]),
    # An element's type reached from the base's only by an extension.
    ("r8_anytype_to_extended_type.xsd", "1.0", False,
     [("XSD1310", "error", ["`{urn:r8}Measurement` does not restrict its base",
                            "by extension (`{urn:r8}Measure` extends `{http://www.w3.org/2001/XMLSchema}double`)",
                            "clause 3.2.5 of NameAndTypeOK"])]),
    ("r8_anytype_to_extended_type.xsd", "1.1", False,
     [("XSD1310", "error", ["(`{urn:r8}Measure` extends `{http://www.w3.org/2001/XMLSchema}double`)",
                            "Type Derivation OK (Complex)"])]),
    # A schema shaped as a base schema of GML 3.0 with its topology: heads restricting heads build
    # as they are; each reference to an optional or repeated member draws one warning.
    ("gml_topology_shaped.xsd", "1.0", True,
     [("XSD1310", "warning", [f"`{GML}CoordinateSystemRefType` " + LETTER, SUBSET,
                              f"`minOccurs` for `{GML}CartesianCS` is 0"]),
      ("XSD1310", "warning", [f"`{GML}AbstractReferenceSystemBaseType` " + LETTER, SUBSET,
                              f"`minOccurs` for `{GML}remarks` is 0"]),
      ("XSD1310", "warning", [f"`{GML}TrackType` " + LETTER, SUBSET,
                              f"`maxOccurs` for `{GML}MovingObjectStatus` is unbounded"])]),
    ("gml_topology_shaped.xsd", "1.1", True, []),
    # Two members of one head as alternatives of a choice, as XBRL's custom link types write
    # them: 1.0's mapping in order gives the head to one alternative alone.
    ("x1_choice_members_one_head.xsd", "1.0", True,
     [("XSD1310", "warning", ["`{urn:x1}customLinkType` is refused by Particle Derivation OK (Choice:Choice -- "
                              "RecurseLax) in XSD 1.0",
                              "`{urn:x1}arc1` and `{urn:x1}arc2` compete for the base's `{urn:x1}arc`", SUBSET])]),
    ("x1_choice_members_one_head.xsd", "1.1", True, []),
]


@pytest.mark.parametrize("file, version, builds, expected", CASES, ids=[f"{c[0]}-{c[1]}" for c in CASES])
def test_substitution_groups_in_restrictions(file, version, builds, expected):
    _, diagnostics = velmor.load(str(WORLD / file), version=version)
    assert all(d.severity != "error" for d in diagnostics) == builds, [str(d) for d in diagnostics]
    assert [(d.code, d.severity) for d in diagnostics] == [(code, severity) for code, severity, _ in expected], \
        [str(d) for d in diagnostics]
    for d, (_, _, fragments) in zip(diagnostics, expected):
        for fragment in fragments:
            assert fragment in d.message + " | " + (d.help or ""), str(d)
    # Where the content is a subset of the base's, the help never says it is not.
    for d in diagnostics:
        if SUBSET in d.message:
            assert d.help != NOT_SUBSET
