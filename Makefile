# Drives the CMake build. `make run` sets everything up and prints the
# dependences of polybench/gemm.mlir; `make check` sets everything up and runs
# every test. `make check-sanitize` builds the project's own code with
# AddressSanitizer and UndefinedBehaviorSanitizer in a separate build directory
# and runs every test there.

BUILD_DIR ?= build
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
# Where `make install` puts the headers, libraries, plugin, tools and CMake package.
PREFIX ?= /usr/local
SANITIZE_BUILD_DIR ?= build-sanitize
SANITIZE ?= address,undefined
# Leak checking is on; any report fails the test that triggered it.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all deps configure build run check check-sanitize install clean

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -G Ninja -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds only the tool it runs, not the tests and benchmarks.
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target ostrel-deps
	$(BUILD_DIR)/bin/ostrel-deps polybench/gemm.mlir

check: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

check-sanitize: deps
	cmake -G Ninja -S . -B $(SANITIZE_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DOSTREL_SANITIZE=$(SANITIZE) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	$(SANITIZER_ENV) ctest --test-dir $(SANITIZE_BUILD_DIR) --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR)
