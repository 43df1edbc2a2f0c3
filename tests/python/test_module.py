import shutil
import subprocess
import sys
import textwrap
import weakref

import pytest

import velmor
from velmor import _velmor

NAMES = [
    "__version__", "XsdError", "SchemaError", "DocumentError", "InvalidValueError",
    "InternalFailure", "SchemaSet", "NamedComponents", "NameIterator", "Child", "ChildIterator", "Tree",
    "PsviEvents", "Element", "Attribute", "AttributeUse", "Type", "Facets", "AppInfo",
    "Document", "Span", "Diagnostic", "ValidationReport", "AttributeValue", "PsviEvent",
    "load", "load_string", "load_files", "load_bytes",
]
CLASSES = NAMES[6:25]
EXCEPTIONS = NAMES[1:6]


def test_version():
    assert velmor.__version__ == "0.6.0"
    assert _velmor.__version__ == "0.6.0"


def test_module_shape():
    assert _velmor.__name__ == "velmor._velmor"
    assert _velmor.__doc__ == ""
    assert _velmor.__all__ == NAMES
    assert velmor.__all__ == NAMES


@pytest.mark.parametrize("name", CLASSES + EXCEPTIONS)
def test_classes_belong_to_velmor(name):
    cls = getattr(velmor, name)
    assert (cls.__module__, cls.__name__, cls.__qualname__) == ("velmor", name, name)
    assert cls.__doc__


@pytest.mark.parametrize("name", CLASSES)
def test_classes_cannot_be_made_or_extended(name):
    cls = getattr(velmor, name)
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    assert "__dict__" not in vars(cls)


def test_class_docstrings_say_what_each_class_is():
    assert velmor.SchemaSet.__doc__ == "A compiled set of schema components."
    assert velmor.ChildIterator.__doc__ == "Walks a type's children."
    assert velmor.AttributeValue.__doc__ == "An attribute after validation."
    assert velmor.Tree.__doc__.endswith("of a\nstring escapes every newline into `\\n`. This renders as itself in a REPL,\nin a notebook, and through `print`.")
    assert velmor.Span.__doc__.startswith("Where in a document a diagnostic points")


def test_only_schema_sets_take_weak_references():
    schemas = velmor.SchemaSet.from_string(
        '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"/>')
    ref = weakref.ref(schemas)
    assert ref() is schemas
    del schemas
    assert ref() is None
    diagnostic = velmor.Diagnostic._rebuild("XSD1001", "error", "m", [], None)
    with pytest.raises(TypeError):
        weakref.ref(diagnostic)
    with pytest.raises(TypeError):
        weakref.ref(velmor.Span._rebuild("a.xsd", 1, None))


def test_exception_classes():
    assert velmor.XsdError.__bases__ == (Exception,)
    assert velmor.SchemaError.__bases__ == (velmor.XsdError,)
    assert velmor.DocumentError.__bases__ == (velmor.XsdError,)
    assert velmor.InvalidValueError.__mro__ == (
        velmor.InvalidValueError, velmor.XsdError, ValueError, Exception, BaseException, object)
    # A broken invariant of the library, caught by name, never by a handler for Exception.
    assert velmor.InternalFailure.__bases__ == (BaseException,)
    assert not issubclass(velmor.SchemaError, ValueError)
    assert not issubclass(velmor.DocumentError, ValueError)
    assert velmor.XsdError.__dict__["diagnostics"] == ()
    assert velmor.SchemaError.__dict__["diagnostics"] == ()
    assert "diagnostics" not in velmor.DocumentError.__dict__
    assert velmor.DocumentError.diagnostics == ()
    assert velmor.InvalidValueError.diagnostics == ()
    assert velmor.XsdError.__doc__.startswith("The base of the errors about schemas")
    assert velmor.InvalidValueError.__doc__ == (
        "Raised by `Type.validate` for a lexical form its type does not admit. Also a `ValueError`.")
    for handler in (ValueError, velmor.XsdError):
        with pytest.raises(handler):
            raise velmor.InvalidValueError("x")


def run_python(code):
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_a_second_execution_shares_every_class():
    # A re-import after leaving sys.modules runs the module's execution step again; every class,
    # InvalidValueError included, must be the one the first execution exposed, or an except
    # clause written against one module would miss what the library raises.
    out = run_python("""
        import sys
        import velmor._velmor as first
        del sys.modules["velmor._velmor"]
        import velmor._velmor as second
        assert first is not second
        for name in first.__all__[1:25]:
            assert getattr(first, name) is getattr(second, name), name
        assert second.SchemaError.diagnostics == () and second.XsdError.diagnostics == ()
        print("same")
    """)
    assert out == "same\n"


def test_the_extension_exports_its_entry_only():
    # Everything else stays inside the module, so two extensions built with other versions of
    # the same libraries never bind to each other's copies.
    nm = shutil.which("nm")
    assert nm, "nm (binutils) comes with the compiler the build needs"
    listing = subprocess.run([nm, "-D", "--defined-only", _velmor.__file__], capture_output=True,
                             text=True, check=True, timeout=60).stdout
    assert [line.split()[-1] for line in listing.splitlines() if line.strip()] == ["PyInit__velmor"]
