# Set-up, build, test and run on a fresh Debian 12 machine.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS  ?= 4
JOBS       ?= $(shell nproc)

DEBIAN_PACKAGES := build-essential cmake ninja-build pkg-config \
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev sqlite3 libpugixml-dev \
  locales-all python3 python3-pyvisa python3-pyvisa-py python3-serial \
  qt6-base-dev libgl-dev fonts-dejavu-core xvfb xauth x11-apps imagemagick \
  clang-14 libfuzzer-14-dev libclang-rt-14-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps configure build test run asan tsan bench fuzz screenshots clean

# Installs only what is missing, so a second run costs one dpkg query.
deps:
	@missing=$$(for p in $(DEBIAN_PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Only what it runs (the programs target), so the first window comes soon on
# a fresh clone; make test builds the rest. The build's lines go to a log,
# shown only when the build fails, so the run's own lines are the ones seen.
# VEK_APP and VEK_MODEL are checked first: a mistake in them is said at once.
run:
	@./scripts/run.sh --check
	@$(MAKE) --no-print-directory configure
	@echo "Building the programs (log: $(BUILD)/run-build.log)..."
	@cmake --build $(BUILD) -j $(JOBS) --target programs >$(BUILD)/run-build.log 2>&1 || \
	  { tail -n 60 $(BUILD)/run-build.log; echo "run: the build failed; the whole log is $(BUILD)/run-build.log" >&2; exit 1; }
	@./scripts/run.sh $(BUILD)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEK_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEK_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900 -L tsan

# Every fuzz target (fuzz/) with clang's libFuzzer and ASan/UBSan, each run
# for FUZZ_SECONDS, FUZZ_JOBS at a time; findings fail the run.
fuzz: deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	./scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

bench: build
	@for b in $(BUILD)/bin/bench_*; do [ -x "$$b" ] && "$$b"; done

screenshots: build
	./scripts/screenshots.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
