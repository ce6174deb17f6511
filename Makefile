# The two commands of this project:
#   make demo   builds everything and the bundled titles (build/demo/minimal.srl)
#   make test   builds everything and runs every test
#   make install PREFIX=P   installs everything under P (default /usr/local)
#   make package            builds the Debian package into $(BUILD)/
# Other targets (bench, clean) are for developers.

BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: demo test build deps bench install package clean

deps:
	@bash tools/ensure-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@bash tools/demo.sh $(BUILD)

bench: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target bench

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cmake --build $(BUILD) -j $(JOBS) --target package

clean:
	rm -rf $(BUILD)
