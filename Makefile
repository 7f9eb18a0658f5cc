# Quenvo — see README.md. `make run` and `make test` work on a fresh Debian 12 machine.
BUILD      ?= build
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc)

.PHONY: all deps build run test test-asan install bench clean

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Opens the window; with FOLDER=... and no window built yet, scans that folder from the command line.
run: build
	@if [ -x $(BUILD)/quenvo ]; then ./$(BUILD)/quenvo; \
	elif [ -n "$(FOLDER)" ]; then ./$(BUILD)/quenvo-cli scan_folder "{\"folder\": \"$(FOLDER)\"}"; \
	else echo "usage: make run FOLDER=/path/to/photos"; fi

test: build
	./scripts/run-tests.sh $(BUILD)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of their own.
test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUENVO_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	QUENVO_SKIP_E2E=1 ./scripts/run-tests.sh build-asan

install: build
	cmake --install $(BUILD)

bench: build
	./bench/scan_bench --build $(BUILD)

clean:
	rm -rf $(BUILD) build-asan
