# Thin wrapper around CMake. `make demo` and `make test` work as the first command on a fresh machine.
MAKEFLAGS   += --no-print-directory
BUILD       ?= build
ASAN_BUILD  ?= build-asan
FUZZ_BUILD  ?= build-fuzz
PREFIX      ?= /usr/local
DESTDIR     ?=
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=
# Seconds each fuzz target runs: briefly inside `make test`, longer with `make fuzz`.
FUZZ_SMOKE_TIME ?= 3
FUZZ_TIME       ?= 60

FUZZ_TARGETS = $(basename $(notdir $(wildcard fuzz/*_fuzz.cc)))

# A make value as one shell word in a recipe, whatever it holds (blanks, quotes): 'it'\''s'.
quote = '$(subst ','\'',$(1))'

.PHONY: all build deps test-deps package-deps test unit-test sanitize-test fuzz-smoke fuzz \
        fuzz-build demo install uninstall package bench clean format

all: build

deps:
	@scripts/install-deps build

test-deps:
	@scripts/install-deps test

package-deps:
	@scripts/install-deps package

# A fresh $(BUILD) holds only the programs, man pages and completions. `make unit-test` adds the
# tests (BUILD_TESTING); they then stay in that tree, and every build keeps them up to date, so
# ctest never runs a stale or missing test program.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DBUILD_TESTING=OFF $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Every test: the normal build, the same suite under AddressSanitizer and UBSan, a short fuzz run.
test: test-deps
	$(MAKE) unit-test
	$(MAKE) sanitize-test
	$(MAKE) fuzz-smoke

unit-test: test-deps
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize-test: test-deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DWORKBENCH_SANITIZE=ON -DBUILD_TESTING=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

fuzz-build:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWORKBENCH_FUZZ=ON \
	  -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)

fuzz-smoke: fuzz-build
	@scripts/run-fuzz $(FUZZ_BUILD)/bin $(FUZZ_SMOKE_TIME) $(FUZZ_TARGETS)

# Longer fuzzing: make fuzz FUZZ_TIME=600 (seconds per target).
fuzz: test-deps fuzz-build
	@scripts/run-fuzz $(FUZZ_BUILD)/bin $(FUZZ_TIME) $(FUZZ_TARGETS)

demo: deps build
	@scripts/demo $(BUILD)/bin

bench: test-deps build
	@for b in bench/*/run.sh; do echo "== $$b"; $$b $(BUILD)/bin || exit 1; done

# Stripped programs, man pages, bash completions and the licence: make install PREFIX=~/.local,
# or into a staging folder: make install DESTDIR=/tmp/stage PREFIX=/usr. `make uninstall` with the
# same PREFIX and DESTDIR removes what the last install put there, and the folders it created.
install: build
	DESTDIR=$(call quote,$(DESTDIR)) scripts/install-prefix install $(call quote,$(BUILD)) $(call quote,$(PREFIX))

uninstall:
	DESTDIR=$(call quote,$(DESTDIR)) scripts/install-prefix uninstall $(call quote,$(BUILD)) $(call quote,$(PREFIX))

# A Debian package of the same files under /usr, built in $(BUILD)/package-build with the flags of
# dpkg-buildflags and written to $(BUILD)/package/. Its time stamps are the last commit's (now's,
# outside a git checkout), so the same commit gives the same package in any folder.
package: package-deps
	JOBS=$(JOBS) packaging/build_package.sh . $(call quote,$(BUILD)/package-build) $(call quote,$(BUILD)/package)
	@ls $(call quote,$(BUILD))/package/*.deb

format:
	git ls-files '*.cc' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
