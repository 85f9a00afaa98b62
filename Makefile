# Two entry points for a fresh Debian machine: `make run` and `make test`.
# Both install the Debian packages that are missing, then build with CMake.

BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES := cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            libsdl2-dev libpng-dev xvfb xauth xdotool x11-apps netpbm imagemagick

.PHONY: all deps build test run clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:$$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  $$sudo apt-get update && DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The editor opens a fresh copy of the sample save, never the committed file.
run: build
	rm -rf $(BUILD)/run
	mkdir -p $(BUILD)/run
	cp -r boxgfx plimgfx $(BUILD)/run/
	cp samples/SAMPLE.SAV $(BUILD)/run/SAMPLE.SAV
	if [ -d samples/game ]; then cp -r samples/game $(BUILD)/run/game; else mkdir -p $(BUILD)/run/game; fi
	cd $(BUILD)/run && ../bin/plimedit SAMPLE.SAV game

clean:
	rm -rf $(BUILD)
