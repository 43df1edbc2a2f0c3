"""The list of W3C failures we keep on purpose must stay readable by the runner: every row names
a test once, a version the runner knows and a rule that tools/w3c_known.md states."""

import csv
import pathlib
import re

TOOLS = pathlib.Path(__file__).resolve().parents[2] / "tools"


def test_every_listed_failure_names_a_stated_rule_once():
    stated = re.findall(r"^Key: `([^`]+)`$", (TOOLS / "w3c_known.md").read_text(encoding="utf-8"), re.M)
    assert len(stated) == len(set(stated)), "a key is stated twice"
    with open(TOOLS / "w3c_known.csv", newline="", encoding="utf-8") as source:
        reader = csv.DictReader(source)
        assert reader.fieldnames == ["set", "group", "test", "versions", "rule", "detail"]
        rows = list(reader)
    assert rows
    seen = set()
    for row in rows:
        key = (row["set"], row["group"], row["test"])
        assert key not in seen, key
        seen.add(key)
        assert row["versions"] in ("1.0", "1.1", "both"), key
        assert row["rule"] in stated, key
    assert set(stated) <= {row["rule"] for row in rows}, "a stated rule decides no test"
