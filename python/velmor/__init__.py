"""velmor: XML Schema 1.0 and 1.1 for Python."""

from ._velmor import *  # noqa: F401,F403
from ._velmor import __all__, __version__  # noqa: F401
