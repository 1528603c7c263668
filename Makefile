# BV: the two commands of the quick start are `make play` and `make test`;
# `make check` is the quick loop while working. Each build is a preset of
# CMakePresets.json (plain, play, asan, fuzz, package, web) in its own folder.
BUILD      := build
PLAY_BUILD := build-play
ASAN_BUILD := build-asan
PACKAGE_BUILD := build-package
JOBS       ?= $(shell nproc)

.PHONY: golden-replays replay-animation setup setup-web configure build check play test test-plain test-asan test-format bench clean fuzz-build fuzz test-fuzz setup-play setup-package package test-package screenshots bench-web web web-serve test-web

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
	cmake --preset plain

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds and starts the game in a window. The game alone has a folder of its
# own: switching between make play and make check rebuilds nothing.
play: setup-play
	cmake --preset play
	cmake --build --preset play -j $(JOBS)
	./$(PLAY_BUILD)/bv

# A Debian package of the game (stripped, release build, Debian's hardening
# flags, the game in /usr/games) in $(PACKAGE_BUILD)/.
package: setup-package
	cmake --preset package
	cmake --build --preset package -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack

# The package's own tests, on the package just built: its contents, the game
# started from it, and lintian (where it is installed).
test-package: package
	ctest --preset package -j $(JOBS)

# The game's pictures for the store listing and the README, drawn by the game
# on the headless driver into dist/screenshots/ (a test keeps them current).
screenshots: configure
	cmake --build --preset plain -j $(JOBS) --target bv_screenshots
	./$(BUILD)/bv_screenshots dist/screenshots

# Builds and runs every test: first the sources' layout (.clang-format), then
# once plain, once with AddressSanitizer and UndefinedBehaviorSanitizer, then
# the fuzz targets on their committed inputs and for a short while each, then
# the Debian package, then the web build in headless Chromium.
test: test-format test-plain test-asan test-package test-fuzz test-web

# The quick loop: the layout check, the plain build and the tests that need
# no window, browser or package (ctest's labels unit and native).
check: test-format
	cmake --preset plain
	cmake --build --preset plain -j $(JOBS)
	ctest --preset check -j $(JOBS)

# `scripts/check-format.sh --fix` lays the sources out as the check wants.
test-format: setup
	./scripts/check-format.sh

test-plain: setup
	cmake --preset plain
	cmake --build --preset plain -j $(JOBS)
	ctest --preset plain -j $(JOBS)

# The tests that do not depend on the build (the set-up lists, the install
# tree, the layering) ran in the plain stage; the package's run on its own.
test-asan: setup
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Records the golden replays of tests/replays/ again (after a meant change
# to the round's logic; docs/replays.md).
golden-replays: configure
	cmake --build $(BUILD) -j $(JOBS) --target bv_replay
	./$(BUILD)/bv_replay record-goldens tests/replays

# The short animation of the long golden round for the README and the
# AppStream metadata (ffmpeg: BV_ASSET_TOOLS=1 scripts/setup.sh).
replay-animation: configure
	cmake --build $(BUILD) -j $(JOBS) --target bv_replay
	./scripts/replay-animation.sh tests/replays/long.bvr docs/replay.webp

# Benchmarks (not part of the tests): the per-frame paths, then what the real
# game costs in a window under Xvfb against the floor (bv_floor: the round's
# picture and nothing else). BENCH_BEFORE=path/to/an/older/bv measures that
# build too, in turn with this one, for a before-and-after table;
# BENCH_SECONDS sets the length of each measurement (20 s), BENCH_REPEAT the
# repetitions (3).
BENCH_SECONDS ?= 20
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target bv_bench bv bv_floor
	./$(BUILD)/bench/bv_bench
	BENCH_BEFORE=$(BENCH_BEFORE) ./bench/desktop_load.sh ./$(BUILD)/bv after $(BENCH_SECONDS)

# libFuzzer targets (fuzz/), built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer. `make fuzz` fuzzes each for FUZZ_SECONDS and
# keeps the grown corpus in $(FUZZ_BUILD)/corpus; `make test` replays the
# committed seeds and regressions and fuzzes each for FUZZ_TEST_SECONDS.
FUZZ_BUILD        := build-fuzz
FUZZ_SECONDS      ?= 180
FUZZ_TEST_SECONDS ?= 20

fuzz-build: setup
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) explore

test-fuzz: fuzz-build
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TEST_SECONDS) check

# The game in a web browser: build-web/site/ holds the page (index.html), its
# script, module and packed resources under hashed names, its offline worker,
# manifest and icons, and .br and .gz copies. The libraries come from scripts/web-deps.sh (built once
# per machine, kept in ~/.cache/bv-web-deps).
WEB_BUILD := build-web
WEB_PORT  ?= 8000
# Debian's emcc finds its node modules (acorn, ...) only with this.
WEB_ENV   := NODE_PATH=/usr/share/nodejs
web: setup-web
	@prefix=$$(JOBS=$(JOBS) ./scripts/web-deps.sh) && \
	  BV_WEB_PREFIX="$$prefix" $(WEB_ENV) emcmake cmake --preset web $(WEB_CMAKE_ARGS)
	$(WEB_ENV) cmake --build --preset web -j $(JOBS)

# Serves the web build on this machine only: the compressed copies with their
# Content-Encoding, hashed files cached for good, the page and its worker
# checked at every load.
web-serve: web
	node tests/web/server.mjs $(WEB_BUILD)/site $(WEB_PORT)

# The web build in headless Chromium, the golden replays on its WebAssembly
# under node, the page's replay hooks, two tabs playing at once and the
# settings an older page kept, in Chromium, and a change under res/ reaching
# the packed data.
test-web: web
	./tests/web/run.sh $(WEB_BUILD)
	./tests/web/run.sh $(WEB_BUILD) two_tabs.mjs settings_move.mjs
	./tests/web/replays.sh $(WEB_BUILD)
	./tests/web/run.sh $(WEB_BUILD) replay_page.mjs
	./tests/web/run.sh $(WEB_BUILD) replay_outside.mjs
	JOBS=$(JOBS) ./tests/web/repack.sh $(WEB_BUILD)

# Figures of the web build in headless Chromium (not part of the tests), with
# Lighthouse's mobile scores (npm's lighthouse, in tests/web/lighthouse).
# BENCH_WEB_BEFORE=path/to/an/older/build-web measures that build too.
bench-web: web
	cd tests/web/lighthouse && { [ -f node_modules/.package-lock.json ] || npm ci --no-audit --no-fund --loglevel=error; }
	$(if $(BENCH_WEB_BEFORE),./tests/web/run.sh $(BENCH_WEB_BEFORE) bench.mjs)
	./tests/web/run.sh $(WEB_BUILD) bench.mjs

clean:
	rm -rf $(BUILD) $(PLAY_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD) $(WEB_BUILD)
