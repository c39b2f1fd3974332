# Thin wrapper over CMake. `make demo` and `make test` do all the set-up.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test demo package clean

deps:
	@bash scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

demo: build
	@bash tools/demo/run-demo.sh $(BUILD)

# The Debian package (build/auro_VERSION_ARCH.deb): the programs, manual
# pages, desktop entry and icon, catalogues.
package: build
	@cd $(BUILD) && cpack -G DEB --config CPackConfig.cmake

clean:
	rm -rf $(BUILD)
