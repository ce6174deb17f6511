# The two commands of this project:
#   make demo   builds everything and the bundled titles (build/demo/minimal.srl)
#   make test   builds everything and runs every test
#   make install PREFIX=P   installs everything under P (default /usr/local)
#   make package            builds the Debian packages in an optimised build of
#                           their own ($(PACKAGE_BUILD)/packages) and names them
# Other targets (bench, tsan, clean) are for developers.

BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
PACKAGE_BUILD ?= build-package

.PHONY: demo test build deps bench tsan install package clean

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

# The image tests (the worker threads of the image writer and the digest step),
# the library's runs at once in one process, and Orbim's task runner and
# threaded steps under ThreadSanitizer, in their own build tree; a report
# fails the test.
TSAN_BUILD ?= build-tsan
TSAN_TARGETS = cartpak cartinfo image_e2e_tests image_tests base_tests security_tests digest_tests library_entry_e2e_tests \
	orbim_tests orbim_internal_tests
TSAN_TESTS = LibraryEntry|ImageEndToEnd|ImagePhase|ModifyRom|WorkerPool|BlockHasher|FinishingSteps|CollectMany|AnyNumberOfThreads|RunTasks|SameBytesOnOneAndManyThreads
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DTSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: deps
	@JOBS=$(JOBS) bash tools/make-packages.sh $(PACKAGE_BUILD)

clean:
	rm -rf $(BUILD)
