# `make test` sets up a fresh Debian machine, builds the sanitized C++ tests and runs them,
# then installs the package and runs pytest.
SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c

PYTHON ?= python3
JOBS ?= $(shell nproc)
APT_PACKAGES := libexpat1-dev libgtest-dev libtsl-ordered-map-dev cmake ninja-build g++
PIP_PACKAGES := pytest scikit-build-core
CPP_BUILD := build/cpp-test

.PHONY: test setup cpp-test py-test install clean fuzz

test: setup cpp-test py-test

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
	if [ -n "$$missing" ]; then \
	  sudo=""; [ "$$(id -u)" = 0 ] || sudo=sudo; \
	  echo "installing:$$missing"; \
	  $$sudo apt-get update -qq; \
	  DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -qq $$missing libexpat1-dev; \
	fi
	@for p in $(PIP_PACKAGES); do \
	  $(PYTHON) -m pip show -q $$p >/dev/null 2>&1 || $(PYTHON) -m pip install -q $$p; \
	done

cpp-test:
	cmake -S . -B $(CPP_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVELMOR_TESTS=ON -DVELMOR_SANITIZE=ON -DVELMOR_PYTHON=OFF
	cmake --build $(CPP_BUILD) -j $(JOBS)
	ctest --test-dir $(CPP_BUILD) --output-on-failure -j $(JOBS)

install:
	$(PYTHON) -m pip install -q --no-build-isolation .

py-test: install
	$(PYTHON) -m pytest -q tests/python

clean:
	rm -rf build

# The libFuzzer targets (fuzz/README.md) in their own clang build, build/fuzz, each run for
# FUZZ_SECONDS (default 60). Not part of `make test`.
fuzz:
	JOBS=$(JOBS) fuzz/run.sh
