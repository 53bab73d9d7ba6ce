# The two commands of the README, and the steps they are made of.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CTEST_ARGS ?=

.PHONY: run test deps build clean

# Installs what is missing, builds, and starts the program.
run: build
	$(BUILD_DIR)/korvani $(ARGS)

# Installs what is missing, builds, and runs every test headless.
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure $(CTEST_ARGS)

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
