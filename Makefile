# Front door for a sysop or a developer: `make demo` and `make test` work on a
# fresh Debian machine and install the build packages they need.
BUILD   ?= build
ASAN    ?= build-asan
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
PKGS    := cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev
# zanderlox-web deflates its search index; its tests read catalogue.json
# back with a JSON parser, found when the build is configured.
WEB_BUILD_PKGS := libdeflate-dev nlohmann-json3-dev
# ISA-L's igzip deflates the search index fastest, but Debian has it for a
# few architectures only: where it cannot be installed, libdeflate does.
WEB_FAST_PKGS := libisal-dev

.PHONY: all deps demo-deps install-packages build test test-sanitize demo bench fuzz install deb clean

all: build

# Install only what is absent; apt-get update once, and only when needed.
# The demo also wants faketime, to play on the same day whatever today is.
deps:
	@$(MAKE) --no-print-directory install-packages WANT="$(PKGS) $(WEB_BUILD_PKGS)"
	-@$(MAKE) --no-print-directory install-packages WANT="$(WEB_FAST_PKGS)"

demo-deps:
	@$(MAKE) --no-print-directory install-packages WANT="$(PKGS) $(WEB_BUILD_PKGS) faketime"
	-@$(MAKE) --no-print-directory install-packages WANT="$(WEB_FAST_PKGS)"

install-packages:
	@missing=""; for p in $(WANT); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The mailer and tosser of the round-trip tests in tests/interop.
INTEROP_TEST_PKGS := binkd crashmail
# The Debian package test builds the package and runs lintian on it.
PACKAGE_TEST_PKGS := dpkg-dev lintian systemd
# zanlist's manual page is checked by its tests with man --warnings.
ZANLIST_TEST_PKGS := man-db
# The web catalogue's tests read its pages in a real browser.
WEB_TEST_PKGS := chromium
# One run of the built program is played on a day past the 11th of the month.
CLOCK_TEST_PKGS := faketime
# Packages that only some tests need: a test whose package cannot be
# installed skips with a line saying so, so a failed install is no failure.
TEST_PKGS := $(INTEROP_TEST_PKGS) $(PACKAGE_TEST_PKGS) $(ZANLIST_TEST_PKGS) $(WEB_TEST_PKGS) $(CLOCK_TEST_PKGS)

test: build
	-@$(MAKE) --no-print-directory install-packages WANT="$(TEST_PKGS)"
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	-@$(MAKE) --no-print-directory install-packages WANT="$(TEST_PKGS)"
	cmake -S . -B $(ASAN) -G Ninja -DZLX_SANITIZE=ON -DZLX_INDEX_IGZIP=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

demo: demo-deps build
	@sh examples/demo.sh $(BUILD)

# The micro-benchmarks, then the whole-program scenarios of bench/scenarios,
# each beside its baseline in one table.
BENCH_PKGS := bc time
SEARCH_BENCH_PKGS := grep ripgrep
bench: deps
	@$(MAKE) --no-print-directory install-packages WANT="$(BENCH_PKGS) $(SEARCH_BENCH_PKGS) $(WEB_TEST_PKGS)"
	cmake -S . -B build-bench -G Ninja -DZLX_BENCH=ON -DZLX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j $(JOBS)
	./build-bench/zlx_bench
	sh bench/run.sh build-bench

# Each fuzz target for FUZZ_SECONDS (clang and its fuzzer runtime are installed when absent).
FUZZ_SECONDS ?= 60
fuzz: deps
	@command -v clang++ >/dev/null && dpkg-query -W -f='$${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "ok installed" || \
	  { SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; $$SUDO apt-get update -qq && $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev; }
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZLX_FUZZ=ON -DZLX_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-fuzz -j $(JOBS)
	@for t in message filelist config search validate web; do \
	  mkdir -p build-fuzz/corpus-$$t; \
	  ./build-fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 build-fuzz/corpus-$$t fuzz/seeds/$$t || exit 1; \
	done

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# zanderlox_VERSION_ARCH.deb in this directory, from the build's install rules.
deb: build
	@$(MAKE) --no-print-directory install-packages WANT="dpkg-dev"
	@sh packaging/build-deb.sh $(BUILD) .

clean:
	rm -rf $(BUILD) $(ASAN) build-bench build-fuzz
