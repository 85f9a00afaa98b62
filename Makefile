# Two entry points for a fresh Debian machine: `make run` and `make test`.
# Both install the Debian packages that are missing (NO_DEPS=1 skips that, for
# those who manage their own), then build with CMake: `make run` (and `make
# build`, `install`) only what building and running need, `make test` the
# test and tool packages on top.
# Warnings are errors in `make test` (and the sanitizer and fuzz builds). That
# is a choice of the build folder, made when `make test` configures it: a
# `make run` or `make build` after it keeps it and recompiles nothing, and a
# folder first configured by `make run` warns only until `make test` (or
# WERROR=ON) turns it on. WERROR=OFF turns it off again.
# `make bench` runs every benchmark in full (bench/run_all.sh), the real-window
# one last (it starts an X server of its own; bench/window/), and ends with one
# table of every measure beside its floor and target; it fails when a target
# is missed. Each benchmark's own output is in build/bench.log.
# `make install PREFIX=DIR` installs into DIR (default /usr/local); `make
# package` builds the programs and the data tools, no tests or benchmarks, in
# a folder of its own, and the Debian package in build-package/package/.
# `make web` builds the web edition in build-web/ (emscripten; a folder of
# static files in build-web/site) and `make serve-web` serves it on
# localhost; `make test` builds it too and runs its tests in headless Chromium.
# `make test-sanitize` runs the whole suite again under AddressSanitizer and
# UBSan (in build-asan); `make fuzz` builds the fuzz targets with clang (in
# build-fuzz) and runs them side by side, each for FUZZ_SECONDS, failing on
# any finding.

BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
RUN_PACKAGES := cmake make g++ pkg-config libsdl2-dev libx11-dev libpng-dev nlohmann-json3-dev libcli11-dev \
                zlib1g-dev
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool x11-apps x11-utils \
                 netpbm imagemagick jwm clang libclang-rt-14-dev dpkg-dev file desktop-file-utils \
                 shared-mime-info bash-completion strace
PACKAGE_PACKAGES := dpkg-dev file
# The web edition: Debian's emscripten runs on the machine's Node.js; its
# browser tests drive Debian's Chromium through puppeteer-core from npm,
# installed into the web build.
WEB_PACKAGES := emscripten
WEB_TEST_PACKAGES := emscripten chromium
WEB_BUILD ?= build-web
WEB_PORT ?= 8000
PUPPETEER_VERSION := 26.3.0
export NODE_PATH := /usr/share/nodejs
PACKAGES = $(RUN_PACKAGES)
# Set on the targets that need them; make hands them on to deps.
test test-sanitize fuzz bench: PACKAGES = $(RUN_PACKAGES) $(TEST_PACKAGES)
test bench: PACKAGES = $(RUN_PACKAGES) $(TEST_PACKAGES) $(WEB_TEST_PACKAGES)
web serve-web: PACKAGES = $(RUN_PACKAGES) $(WEB_PACKAGES)
package: PACKAGES = $(RUN_PACKAGES) $(PACKAGE_PACKAGES)
PACKAGE_BUILD ?= build-package
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# Each target with its longest input (name:bytes), from the one list that
# CMake reads too.
FUZZ_TARGETS := $(shell sed -n 's/^\([a-z_][a-z_]*\)[[:space:]][[:space:]]*\([0-9][0-9]*\).*/\1:\2/p' fuzz/targets.txt)
FUZZ_NAMES := $(foreach target,$(FUZZ_TARGETS),$(firstword $(subst :, ,$(target))))

.PHONY: all deps build test test-sanitize fuzz bench run install package clean web web-test-tools serve-web

all: build

deps:
ifeq ($(NO_DEPS),1)
	@echo "NO_DEPS=1: no Debian packages installed; these are needed: $(PACKAGES)"
else
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:$$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  $$sudo apt-get update && DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y --no-install-recommends $$missing; \
	fi
endif

# Warnings stop our own checks, not a user's build with a newer compiler.
# Given only when asked for, so that the folder keeps its choice.
WERROR ?=
test: WERROR = ON
WERROR_FLAG = $(if $(WERROR),-DPLIM_WERROR=$(WERROR))

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR_FLAG) -DPLIM_WEB_BUILD=$(abspath $(WEB_BUILD))
	cmake --build $(BUILD) -j $(JOBS)

test: build web-test-tools
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The desktop learns the save's type (share/mime) where its database is kept
# up to date by hand, as under a prefix of one's own.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)
	if command -v update-mime-database >/dev/null; then update-mime-database $(PREFIX)/share/mime; fi

# A folder of its own, without the tests and benchmarks (PLIM_TESTS=OFF) and
# without the test build's choices.
package: deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIM_TESTS=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

bench: build web-test-tools
	bench/run_all.sh $(BUILD)/bin $(WEB_BUILD) $(BUILD)/bench.log

test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIM_SANITIZE=ON -DPLIM_WERROR=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# New inputs that a run finds go to $(FUZZ_BUILD)/corpus, so later runs start
# from them; the committed seeds and the malformed cases are read only.
# The targets run side by side, each for FUZZ_SECONDS; each one's log is
# $(FUZZ_BUILD)/fuzz_TARGET.log. A finding is written to
# $(FUZZ_BUILD)/findings/TARGET/ and fails the run, once every target is done.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIM_FUZZ=ON -DPLIM_WERROR=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@pids=""; \
	for target in $(FUZZ_TARGETS); do \
	  t=$${target%%:*}; max=$${target##*:}; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings/$$t; \
	  $(FUZZ_BUILD)/bin/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=20 -print_final_stats=1 \
	    -max_len=$$max -artifact_prefix=$(CURDIR)/$(FUZZ_BUILD)/findings/$$t/ \
	    $(CURDIR)/$(FUZZ_BUILD)/corpus/$$t $(CURDIR)/fuzz/corpus/$$t $(CURDIR)/tests/data/malformed/$$t \
	    > $(FUZZ_BUILD)/fuzz_$$t.log 2>&1 & \
	  pids="$$pids $$t:$$!"; \
	done; \
	echo "fuzzing $(FUZZ_NAMES) side by side, $(FUZZ_SECONDS) s each"; \
	failed=""; \
	for entry in $$pids; do \
	  t=$${entry%%:*}; \
	  if wait $${entry##*:}; then \
	    echo "fuzz_$$t:"; \
	    grep -E '^stat::(number_of_executed_units|peak_rss_mb)|cov:' $(FUZZ_BUILD)/fuzz_$$t.log | tail -n 3; \
	  else \
	    echo "fuzz_$$t FAILED:"; tail -n 40 $(FUZZ_BUILD)/fuzz_$$t.log; failed="$$failed $$t"; \
	  fi; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzzing found faults in:$$failed"; exit 1; fi

# The editor opens a fresh copy of the sample save, never the committed file;
# it finds its own data through build/share/plimedit, as an installed copy does.
run: build
	rm -rf $(BUILD)/run
	mkdir -p $(BUILD)/run
	cp samples/SAMPLE.SAV $(BUILD)/run/SAMPLE.SAV
	if [ -d samples/game ]; then cp -r samples/game $(BUILD)/run/game; else mkdir -p $(BUILD)/run/game; fi
	cd $(BUILD)/run && ../bin/plimedit SAMPLE.SAV game

# The web edition: its own build folder, never mixed with the desktop build.
web: deps
	emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release $(WERROR_FLAG)
	cmake --build $(WEB_BUILD) -j $(JOBS)
	@echo "The web edition is in $(WEB_BUILD)/site; make serve-web serves it."

# The browser tests' driver, installed from npm beside the web build.
web-test-tools: web
	@test -f $(WEB_BUILD)/node/node_modules/puppeteer-core/package.json || \
	  npm install --prefix $(WEB_BUILD)/node --no-audit --no-fund --no-save puppeteer-core@$(PUPPETEER_VERSION)

serve-web: web
	@echo "Serving $(WEB_BUILD)/site at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops)"
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD)/site $(WEB_PORT)

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD) $(WEB_BUILD)
