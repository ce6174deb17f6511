# The two commands of this project:
#   make demo   builds everything and the bundled titles (build/demo/minimal.srl)
#   make test   builds everything and runs every test
# Other targets (bench, sanitize, clean) are for developers.

BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: demo test build deps bench clean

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

clean:
	rm -rf $(BUILD)
