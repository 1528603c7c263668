# BV: the two commands of the quick start are `make play` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: setup configure build play test test-plain test-asan bench clean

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
test: test-plain test-asan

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

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
