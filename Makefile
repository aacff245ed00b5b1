# The two commands: `make test` and `make run`. Both install what is missing.
SHELL := /bin/bash
.DEFAULT_GOAL := test
HOST_PRESETS := default asan
# Seconds per fuzz target: `make fuzz`, and the short run inside `make test`
# that makes a regression fail CI.
FUZZ_SECONDS ?= 60
FUZZ_TEST_SECONDS ?= 20

.PHONY: deps deps-run test run build build-run build-win fuzz bench package $(addprefix build-,$(HOST_PRESETS) ppc fuzz)

# Everything the tests need; `make run` installs only what running needs.
deps:
	@scripts/install-deps test

deps-run:
	@scripts/install-deps run

# A static pattern rule: make skips implicit rules for phony targets.
$(addprefix build-,$(HOST_PRESETS) ppc fuzz): build-%: deps
	cmake --preset $* >/dev/null
	cmake --build --preset $*

build: build-default

# The Windows programs and tests. Their libraries (expat, GoogleTest, Qt)
# are built once from Debian's sources into a cache outside the clone; the
# first time takes a while (Qt: about 20 minutes on two cores).
build-win: deps
	scripts/win-deps
	cmake --preset win -DVLP_WIN_DEPS="$$(scripts/win-deps --prefixes)" >/dev/null
	cmake --build --preset win

# The Windows tests run under wine. Its server is started first and stopped
# after, so that no test pays for starting one. A test that fails under wine
# runs once more: wine now and then fails to start a program or answer in
# time, which Windows itself does not (a test that fails twice still fails).
WINE_RUN := cmake/wine-run $(CURDIR)/build/win/wine

test: $(addprefix build-,$(HOST_PRESETS)) build-ppc build-fuzz build-win
	tests/fuzz/run $(FUZZ_TEST_SECONDS)
	ctest --preset default
	ctest --preset asan
	ctest --preset ppc
	$(WINE_RUN) --start
	ctest --preset win --repeat until-pass:2; status=$$?; $(WINE_RUN) --stop; exit $$status

fuzz: build-fuzz
	tests/fuzz/run $(FUZZ_SECONDS)

# The benchmarks, with the peer tools they are compared with.
bench:
	@scripts/install-deps bench
	bench/run

# The .deb and .tar.gz of the desktop programs, the Windows installer and
# .zip, and the archive of the box programs, all in build/packages.
package: build-default build-ppc build-win
	cpack --preset default
	cpack --preset ppc
	cpack --preset win

# `make run` builds in a tree of its own without the tests: it needs only
# the run set of packages and compiles only the two programs. The window
# opens with the example loaded from examples/.
RUN_DIR := build/run
EXAMPLE_PACKAGE := $(RUN_DIR)/example.VLP

build-run: deps-run
	cmake --preset default -B $(RUN_DIR) -DVLP_BUILD_TESTS=OFF -DVLP_PACKAGING=OFF >/dev/null
	cmake --build $(RUN_DIR) --target VLPCreator vlptool

run: build-run
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "Starting VLPCreator with examples/update.xml loaded."; \
	  $(RUN_DIR)/ui/VLPCreator examples/update.xml --partitions examples/partitions; \
	else \
	  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set), so VLPCreator cannot open its window."; \
	  echo "Building the example headless instead: $(EXAMPLE_PACKAGE)"; \
	  $(RUN_DIR)/cli/vlptool build examples/update.xml -o $(EXAMPLE_PACKAGE) \
	    --pkg-version 1.0.0.0 --partitions examples/partitions --force; \
	fi
