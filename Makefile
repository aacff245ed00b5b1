# The two commands: `make test` and `make run`. Both install what is missing.
SHELL := /bin/bash
.DEFAULT_GOAL := test
HOST_PRESETS := default asan

.PHONY: deps test run build fuzz bench $(addprefix build-,$(HOST_PRESETS) ppc)

deps:
	@scripts/install-deps

build-%: deps
	cmake --preset $* >/dev/null
	cmake --build --preset $*

build: build-default

test: $(addprefix build-,$(HOST_PRESETS)) build-ppc
	ctest --preset default
	ctest --preset asan
	ctest --preset ppc

bench: deps
	bench/run

run: build-default
	@echo "VLPCreator's window is not built yet; the core library and its tests are in build/default."
