import pathlib

import pytest

DATA = pathlib.Path(__file__).resolve().parent.parent / "data" / "python"


@pytest.fixture
def data():
    return DATA
