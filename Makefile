# BV: the two commands of the quick start are `make play` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: setup configure build play test test-plain test-asan bench bench-web clean web web-serve test-web

setup:
	@./scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds and starts the game in a window.
play: configure
	cmake --build $(BUILD) -j $(JOBS) --target bv
	./$(BUILD)/bv

# Builds and runs every test: once plain, once with AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: test-plain test-asan test-web

test-plain: setup
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: setup
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_ARGS) -DBV_SANITIZE=ON -DBV_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Benchmarks (not part of the tests).
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target bv_bench
	./$(BUILD)/bench/bv_bench

# The game in a web browser: build-web/index.html with its script, module and
# packed resources. The libraries come from scripts/web-deps.sh (built once
# per machine, kept in ~/.cache/bv-web-deps).
WEB_BUILD ?= build-web
WEB_PORT  ?= 8000
# Debian's emcc finds its node modules (acorn, ...) only with this.
WEB_ENV   := NODE_PATH=/usr/share/nodejs
web: setup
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
	rm -rf $(BUILD) $(ASAN_BUILD) $(WEB_BUILD)
