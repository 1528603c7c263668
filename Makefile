# BV: the two commands of the quick start are `make play` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
PACKAGE_BUILD ?= build-package
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The game alone, or with its tests and benchmarks (these need the test set-up).
GAME_ONLY  := -DBV_BUILD_TESTS=OFF -DBV_BUILD_BENCH=OFF
WITH_TESTS := -DBV_BUILD_TESTS=ON -DBV_BUILD_BENCH=ON

.PHONY: setup setup-web configure build play test test-plain test-asan test-format bench clean fuzz-build fuzz test-fuzz setup-play setup-package package bench-web web web-serve test-web

# Debian packages: `setup` for everything (tests included), `setup-play` for
# the game alone, `setup-package` for the game and its Debian package.
setup:
	@./scripts/setup.sh test

setup-play:
	@./scripts/setup.sh play

setup-package:
	@./scripts/setup.sh package

setup-web:
	@./scripts/setup.sh web

configure: setup
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) $(WITH_TESTS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds and starts the game in a window.
play: setup-play
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) $(GAME_ONLY)
	cmake --build $(BUILD) -j $(JOBS) --target bv
	./$(BUILD)/bv

# A Debian package of the game (stripped, release build) in $(PACKAGE_BUILD)/.
package: setup-package
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr $(GAME_ONLY)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack

# Builds and runs every test: first the sources' layout (.clang-format), then
# once plain, once with AddressSanitizer and UndefinedBehaviorSanitizer, then
# the fuzz targets on their committed inputs and for a short while each, then
# the web build in headless Chromium.
test: test-format test-plain test-asan test-fuzz test-web

# `scripts/check-format.sh --fix` lays the sources out as the check wants.
test-format: setup
	./scripts/check-format.sh

test-plain: setup
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) $(WITH_TESTS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: setup
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_ARGS) -DBV_SANITIZE=ON -DBV_BUILD_TESTS=ON -DBV_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Benchmarks (not part of the tests): the per-frame paths, then what the real
# game costs in a window under Xvfb. BENCH_BEFORE=path/to/an/older/bv measures
# that build too, for a before-and-after table; BENCH_SECONDS sets the length
# of each measurement (20 s).
BENCH_SECONDS ?= 20
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target bv_bench bv
	./$(BUILD)/bench/bv_bench
	$(if $(BENCH_BEFORE),./bench/desktop_load.sh $(BENCH_BEFORE) before $(BENCH_SECONDS))
	./bench/desktop_load.sh ./$(BUILD)/bv after $(BENCH_SECONDS)

# libFuzzer targets (fuzz/), built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer. `make fuzz` fuzzes each for FUZZ_SECONDS and
# keeps the grown corpus in $(FUZZ_BUILD)/corpus; `make test` replays the
# committed seeds and regressions and fuzzes each for FUZZ_TEST_SECONDS.
FUZZ_BUILD        ?= build-fuzz
FUZZ_SECONDS      ?= 180
FUZZ_TEST_SECONDS ?= 20

fuzz-build: setup
	cmake -S . -B $(FUZZ_BUILD) $(CMAKE_ARGS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DBV_FUZZ=ON -DBV_BUILD_TESTS=OFF -DBV_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target bv_fuzzers

fuzz: fuzz-build
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) explore

test-fuzz: fuzz-build
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TEST_SECONDS) check

# The game in a web browser: build-web/index.html with its script, module and
# packed resources. The libraries come from scripts/web-deps.sh (built once
# per machine, kept in ~/.cache/bv-web-deps).
WEB_BUILD ?= build-web
WEB_PORT  ?= 8000
# Debian's emcc finds its node modules (acorn, ...) only with this.
WEB_ENV   := NODE_PATH=/usr/share/nodejs
web: setup-web
	@prefix=$$(JOBS=$(JOBS) ./scripts/web-deps.sh) && \
	  $(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DBV_WEB_PREFIX="$$prefix" \
	    -DCMAKE_CROSSCOMPILING_EMULATOR="/usr/bin/node;--no-experimental-fetch" $(WEB_CMAKE_ARGS)
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves the web build on this machine only.
web-serve: web
	@echo "BV in the browser: http://127.0.0.1:$(WEB_PORT)/"
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD) $(WEB_PORT)

# The web build in headless Chromium.
test-web: web
	./tests/web/run.sh $(WEB_BUILD)

# Figures of the web build in headless Chromium (not part of the tests).
bench-web: web
	./tests/web/run.sh $(WEB_BUILD) bench.mjs

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD) $(WEB_BUILD)
