"""tools/check_layers.py: includes of our own headers follow the layer order, and the order of
compile's folders inside it, and system headers stay in the layers or files that may use them."""
import pathlib
import shutil
import subprocess
import sys

import pytest

from conftest import ROOT


def check(tmp_path, files):
    (tmp_path / "tools").mkdir()
    shutil.copy(ROOT / "tools" / "check_layers.py", tmp_path / "tools")
    for name, text in files.items():
        path = tmp_path / "src" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    result = subprocess.run([sys.executable, str(tmp_path / "tools" / "check_layers.py")],
                            capture_output=True, text=True, timeout=60)
    return result.returncode, result.stderr.splitlines()[:-1]


@pytest.mark.parametrize("files, faults", [
    ({"python/ref.hpp": "#include <Python.h>\n#include <string>\n",
      "load/xmltree.cpp": "#include <expat.h>\n#include <cstdint>\n",
      "base/hash.hpp": "#include <random>\n"}, []),
    ({"values/atomic.cpp": "#include <Python.h>\n"},
     ["values/atomic.cpp: includes <Python.h>, which only python may include"]),
    ({"load/loader.cpp": "#include <expat.h>\n"},
     ["load/loader.cpp: includes <expat.h>, which only load/xmltree.cpp may include"]),
    ({"model/model.cpp": "#  include <zlib.h>\n"},
     ["model/model.cpp: includes <zlib.h>, which no layer may include"]),
    ({"base/names.hpp": '#include "model/model.hpp"\n', "model/model.hpp": ""},
     ["base/names.hpp: includes model/model.hpp from model/, above its layer"]),
    ({"compile/checks/facets.cpp": '#include "compile/content/kinds.hpp"\n#include "load/loader.hpp"\n',
      "compile/content/kinds.hpp": "", "load/loader.hpp": ""}, []),
    ({"compile/content/kinds.cpp": '#include "compile/checks/facets.hpp"\n', "compile/checks/facets.hpp": ""},
     ["compile/content/kinds.cpp: includes compile/checks/facets.hpp from compile/checks/, above its folder"]),
    ({"compile/facets.cpp": "", "compile/rooms/facets.cpp": ""},
     ["compile/facets.cpp: sits outside compile's folders",
      "compile/rooms/facets.cpp: folder compile/rooms/ is not one of compile's"]),
])
def test_layer_check(tmp_path, files, faults):
    code, found = check(tmp_path, files)
    assert (code, found) == ((1, faults) if faults else (0, []))
