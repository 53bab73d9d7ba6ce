# The two commands of the README, and the steps they are made of.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CTEST_ARGS ?=

DEMO_ADDRESS ?= http://www.videosite.example/albumplay/FgpMiUUsazU.html

.PHONY: run test deps test-deps build install uninstall package bench bench-coldstart fuzz sanitize clean

# Installs what is missing, builds, starts the demo site and the program on it.
run: build
	./scripts/run-demo.sh $(BUILD_DIR) $(DEMO_ADDRESS)

# Installs what is missing, builds, and runs every test headless.
test: test-deps build
	cd $(BUILD_DIR) && ctest --output-on-failure $(CTEST_ARGS)

# What building needs; the tests' X server and tools come with test-deps.
deps:
	./scripts/install-deps.sh build

test-deps:
	./scripts/install-deps.sh test

# The builds are named once, in CMakePresets.json.
build: deps
	cmake --preset default -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR)

# Installs the program, its desktop entry, metainfo and icons (PREFIX=/usr/local by default).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# Removes what the last `make install` installed.
uninstall:
	cmake --build $(BUILD_DIR) --target uninstall

# The Debian package (dpkg-buildpackage on debian/, in a copy of the tree):
# $(BUILD_DIR)/korvani_VERSION_ARCH.deb.
package:
	./scripts/install-deps.sh build package
	./scripts/build-package.sh $(BUILD_DIR)

# The load benchmark: figures per step, against the library floors and a Python scraper.
bench:
	./scripts/bench.sh

# The cold start under Xvfb against a bare web window: window shown, player
# page requested, memory while playing (scripts/coldstart-bench.sh).
bench-coldstart: build
	KORVANI_BUILD=$(BUILD_DIR) ./scripts/coldstart-bench.sh

# The libFuzzer targets, KORVANI_FUZZ_SECONDS (30) each.
fuzz:
	./scripts/fuzz.sh

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	./scripts/sanitize.sh

clean:
	rm -rf $(BUILD_DIR) build-asan build-fuzz build-bench
