#!/usr/bin/env bash
# Sets up build/bench-venv for the Python benchmarks: the peers (lxml and xmlschema, from PyPI)
# and velmor itself. Kept apart from build/venv so that `make test` never installs a peer.
# Run from anywhere; the package is built with the same settings as `make test`, so the build
# directory it shares with that build is reused rather than rebuilt.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 -m venv build/bench-venv
build/bench-venv/bin/python -m pip install -q --upgrade pip
build/bench-venv/bin/python -m pip install -q scikit-build-core lxml xmlschema
build/bench-venv/bin/python -m pip install -q --no-build-isolation \
  --config-settings=cmake.define.VELMOR_WERROR=ON .
