import velmor
from velmor import _velmor


def test_version():
    assert velmor.__version__ == "0.3.0"
    assert _velmor.__version__ == "0.3.0"


def test_module_shape():
    assert _velmor.__name__ == "velmor._velmor"
    assert _velmor.__doc__ == ""
    assert _velmor.__all__[0] == "__version__"
