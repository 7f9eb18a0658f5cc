# Quenvo — see README.md. `make run` and `make test` work on a fresh Debian 12 machine.
BUILD      ?= build
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc)

# Where `make install` puts the programs; DESTDIR (default empty) is prefixed to every path, for
# staged installs and packaging.
PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: all deps build compile run test test-asan install uninstall deb bench clean format

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: deps
	@$(MAKE) --no-print-directory compile

# Builds with what the machine has, installing nothing.
compile: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Opens the window; with FOLDER=... and no window built yet, scans that folder from the command line.
run: build
	@if [ -x $(BUILD)/quenvo ]; then ./$(BUILD)/quenvo; \
	elif [ -n "$(FOLDER)" ]; then ./$(BUILD)/quenvo-cli scan_folder "{\"folder\": \"$(FOLDER)\"}"; \
	else echo "usage: make run FOLDER=/path/to/photos"; fi

test: build
	./scripts/run-tests.sh $(BUILD)

# Lays out every source as `make test`'s format check expects (clang-format, Prettier, ESLint --fix).
format: deps
	./scripts/check-format.sh --fix

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of their own.
test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUENVO_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	QUENVO_SKIP_E2E=1 ./scripts/run-tests.sh build-asan

# Builds what is missing and installs both programs, their manual pages, the desktop entry, the
# AppStream metainfo and the icons. Installs no package: `make build` (or `make deps`) does that.
install: compile
	DESTDIR="$(DESTDIR)" ./scripts/install.sh install $(BUILD) $(PREFIX)

# Removes exactly what the last `make install` from this build folder installed.
uninstall:
	./scripts/install.sh uninstall $(BUILD)

# The Debian package $(BUILD)/quenvo_VERSION_ARCH.deb: what `make install` installs with PREFIX
# /usr, its dependencies worked out by dpkg-shlibdeps; `apt install ./$(BUILD)/quenvo_*.deb`.
deb: build
	./scripts/build-deb.sh $(BUILD) $(BUILD)

# The scan benchmark, the RAW sensor-data decode against LibRaw's dcraw_emu, the face work per
# photo, the loupe on a 24 MP photo (panning with the kept picture included), filing, undo and
# export across file systems against cp + sync, the page benchmark (2,000 and 20,000 photos) in
# headless Chromium, then the real window under Xvfb (start, first duel on a 24 MP shoot, duel
# steps, review at 2,000 photos).
bench: build
	@./scripts/install-deps.sh --bench
	./bench/scan_bench --build $(BUILD)
	./$(BUILD)/bench/raw_bench
	./$(BUILD)/bench/face_bench
	./$(BUILD)/bench/detail_crop_bench
	./$(BUILD)/bench/filing_bench
	node bench/page_bench.mjs
	node bench/window_bench.mjs --build $(BUILD)

clean:
	rm -rf $(BUILD) build-asan
