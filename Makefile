# `make test` sets up a fresh Debian machine (system packages, a virtual environment under
# build/), checks the layering, builds the C++ tests under sanitizers and runs them, installs
# the package into the virtual environment with warnings as errors and runs pytest.
SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c

PYTHON ?= python3
JOBS ?= $(shell nproc)
APT_PACKAGES := libexpat1-dev libgtest-dev libtsl-ordered-map-dev cmake ninja-build g++
VENV := build/venv
VENV_PYTHON := $(VENV)/bin/python
# lxml: a second opinion on verdicts for the differential test (skipped where it is missing).
PIP_PACKAGES := pytest scikit-build-core lxml
CPP_BUILD := build/cpp-test

.PHONY: test setup venv layers cpp-test cpp-configure py-test py-test-sanitized install clean fuzz \
	demo conformance

test: setup layers cpp-test py-test

# System packages: what the build links against, and the interpreter's headers and venv
# module when the interpreter lacks them (a stock Debian python3 ships without both).
setup:
	@missing=""; \
	for p in $(APT_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if command -v apt-cache >/dev/null; then \
	  have=$$(dpkg-query -W -f='$${Version}' libexpat1-dev 2>/dev/null || true); \
	  want=$$(apt-cache policy libexpat1-dev 2>/dev/null | awk '/Candidate:/ {print $$2}'); \
	  if [ -n "$$want" ] && [ "$$want" != "(none)" ] && [ "$$have" != "$$want" ]; then missing="$$missing libexpat1-dev"; fi; \
	fi; \
	if ! $(PYTHON) -c 'import os, sysconfig; assert os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h"))' 2>/dev/null; then \
	  missing="$$missing python3-dev"; \
	fi; \
	if ! $(PYTHON) -c 'import ensurepip, venv' 2>/dev/null; then missing="$$missing python3-venv"; fi; \
	if [ -n "$$missing" ]; then \
	  sudo=""; [ "$$(id -u)" = 0 ] || sudo=sudo; \
	  echo "installing:$$missing"; \
	  $$sudo apt-get update -qq; \
	  DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -qq $$missing; \
	fi
	@$(MAKE) --no-print-directory venv

# The package and its test tools go into a virtual environment of our own, never into the
# system interpreter (which a stock Debian refuses anyway).
venv: $(VENV)/.ready

# Remade when this file changes, so a package added to PIP_PACKAGES reaches existing venvs.
$(VENV)/.ready: Makefile
	$(PYTHON) -m venv $(VENV)
	$(VENV_PYTHON) -m pip install -q --upgrade pip
	$(VENV_PYTHON) -m pip install -q $(PIP_PACKAGES)
	touch $@

layers:
	$(PYTHON) tools/check_layers.py

# -O1 and line tables only: the sanitizers need no more, and the build is the slow part of
# `make test`. Every warning is an error here too, as in the package build. The same build
# holds the sanitized extension that py-test-sanitized runs, so the core is compiled once for
# both.
cpp-configure:
	cmake -S . -B $(CPP_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
	  -DVELMOR_TESTS=ON -DVELMOR_SANITIZE=ON -DVELMOR_PYTHON=ON -DVELMOR_WERROR=ON \
	  -DPython_EXECUTABLE="$$(command -v $(PYTHON))"

cpp-test: cpp-configure
	cmake --build $(CPP_BUILD) -j $(JOBS)
	ctest --test-dir $(CPP_BUILD) --output-on-failure -j $(JOBS)

# The Release build of the package, with every warning an error, in $(JOBS) compiler jobs
# (`cmake --build`, which the package build runs, reads them from the environment).
install: venv
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(VENV_PYTHON) -m pip install -q --no-build-isolation \
	  --config-settings=cmake.define.VELMOR_WERROR=ON .

py-test: install
	$(VENV_PYTHON) -m pytest -q -rs tests/python

# The whole pytest suite against the extension built with AddressSanitizer and UBSan, in the
# venv's interpreter with the sanitizer runtimes preloaded (they must come before everything
# else in the process). The package is put together under $(CPP_BUILD)/python and goes first
# on the path, so the Release package in build/venv stays as it is. Python's own allocator
# steps aside (PYTHONMALLOC=malloc), so a Python object the binding frees too early or writes
# past is caught too. Each report goes to a file under $(SAN_LOGS) besides ending its
# process, so one from a child process whose exit a test does not look at fails the run too.
# Leaks are checked only on request (SAN_LEAKS=1): a process that ends with daemon threads still
# running leaves some of the interpreter's own allocations behind, at places that vary with the
# timing; tests/python/lsan-cpython.supp names those seen so far, and nothing of ours.
SAN_PACKAGE := $(CPP_BUILD)/python
SAN_LOGS := $(CPP_BUILD)/sanitizer-logs
SAN_LEAKS ?= 0
py-test-sanitized: venv cpp-configure
	cmake --build $(CPP_BUILD) -j $(JOBS) --target _velmor
	rm -rf $(SAN_PACKAGE) $(SAN_LOGS)
	mkdir -p $(SAN_PACKAGE) $(SAN_LOGS)
	cp -r python/velmor $(SAN_PACKAGE)/
	cp $(CPP_BUILD)/_velmor.*.so $(SAN_PACKAGE)/velmor/
	runtimes=$$(ldd $(SAN_PACKAGE)/velmor/_velmor.*.so | awk '/lib(asan|ubsan)\.so/ {print $$3}' | xargs); \
	test -n "$$runtimes"; \
	export LD_PRELOAD="$$runtimes" PYTHONPATH="$(abspath $(SAN_PACKAGE))" PYTHONMALLOC=malloc \
	  LSAN_OPTIONS="suppressions=$(abspath tests/python/lsan-cpython.supp):print_suppressions=0" \
	  ASAN_OPTIONS="detect_leaks=$(SAN_LEAKS):halt_on_error=1:abort_on_error=0:strict_init_order=1:detect_stack_use_after_return=1:log_path=$(abspath $(SAN_LOGS))/asan" \
	  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$(abspath $(SAN_LOGS))/ubsan"; \
	$(VENV_PYTHON) -c 'import sys, velmor; assert velmor._velmor.__file__.startswith(sys.argv[1]), velmor._velmor.__file__' \
	  "$(abspath $(SAN_PACKAGE))"; \
	status=0; $(VENV_PYTHON) -m pytest -q -rs tests/python || status=$$?; \
	if compgen -G "$(SAN_LOGS)/*" >/dev/null; then cat $(SAN_LOGS)/*; echo "sanitizer reports above"; exit 1; fi; \
	exit $$status

clean:
	rm -rf build

# The libFuzzer targets (fuzz/README.md) in their own clang build, build/fuzz, each run for
# FUZZ_SECONDS (default 60). Not part of `make test`.
fuzz:
	JOBS=$(JOBS) fuzz/run.sh

# The main job on a real example (tools/demo.py): set up as `make test` does, then build the UBL
# 2.4 Invoice schema set, validate the example invoice and a broken copy, and print both reports.
demo: setup install
	$(VENV_PYTHON) tools/demo.py

# The W3C XML Schema test sets in $(SUITE), for XSD 1.0 and 1.1, through the Python API
# (tools/w3c_suite.py): pass rates per test set and overall, failures as CSV under
# build/conformance; then the XML conformance tests in $(XMLCONF) against the instance reader
# (tools/xmlconf_suite.py), misses under build/xmlconf. Not part of `make test`. The suites are
# not in the repository: a missing one is said in one line before anything is built.
SUITE ?= ../shared/w3c-xsdtests
XMLCONF ?= ../shared/xmlconf
conformance:
	$(if $(wildcard $(SUITE)/suite.xml),,$(error no W3C XML Schema test suite in $(SUITE) (its suite.xml): pass SUITE=<the suite's folder>))
	$(if $(wildcard $(XMLCONF)/xmlconf.xml),,$(error no W3C XML conformance test suite in $(XMLCONF) (its xmlconf.xml): pass XMLCONF=<the suite's folder>))
	@$(MAKE) --no-print-directory install
	$(VENV_PYTHON) tools/w3c_suite.py --jobs $(JOBS) --suite "$(SUITE)" --out build/conformance
	$(VENV_PYTHON) tools/xmlconf_suite.py --jobs $(JOBS) --suite "$(XMLCONF)" --out build/xmlconf
