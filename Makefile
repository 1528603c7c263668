# BV: the two commands of the quick start are `make play` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
PACKAGE_BUILD ?= build-package
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The game alone, or with its tests and benchmarks (these need the test set-up).
GAME_ONLY  := -DBV_BUILD_TESTS=OFF -DBV_BUILD_BENCH=OFF
WITH_TESTS := -DBV_BUILD_TESTS=ON -DBV_BUILD_BENCH=ON

.PHONY: setup setup-play setup-package configure build play package test test-plain test-asan bench clean

# Debian packages: `setup` for everything (tests included), `setup-play` for
# the game alone, `setup-package` for the game and its Debian package.
setup:
	@./scripts/setup.sh test

setup-play:
	@./scripts/setup.sh play

setup-package:
	@./scripts/setup.sh package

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

# Builds and runs every test: once plain, once with AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: test-plain test-asan

test-plain: setup
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) $(WITH_TESTS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: setup
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_ARGS) -DBV_SANITIZE=ON -DBV_BUILD_TESTS=ON -DBV_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Benchmarks (not part of the tests).
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target bv_bench
	./$(BUILD)/bench/bv_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PACKAGE_BUILD)
