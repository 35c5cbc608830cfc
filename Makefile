# Entry points: `make demo` rides the bundled example, `make test` builds and runs every test.
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
GEN   := -G Ninja

.PHONY: all deps build demo images check test test-plain test-asan test-tsan fuzz bench bench-peers clean

all: build

deps:
	@scripts/deps.sh

build: deps
	cmake -S . -B build $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_WERROR=ON $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

demo: build
	@scripts/demo.sh

# Redraws the editor's images into resources/img/ from the geometry table.
images: build
	cmake --build build --target zv_images

# Includes run one way, the core includes the toolkit in one place, every source follows .clang-format.
check: deps
	@scripts/check_house.sh

test: deps check test-plain test-asan test-tsan

test-plain:
	cmake -S . -B build $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_WERROR=ON $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS)

# AddressSanitizer + UndefinedBehaviorSanitizer over the whole suite.
test-asan:
	cmake -S . -B build-asan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DZV_WERROR=ON -DZV_SANITIZE=address,undefined -DZV_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer over the tests labelled concurrency.
test-tsan:
	cmake -S . -B build-tsan $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_WERROR=ON -DZV_SANITIZE=thread -DZV_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --output-on-failure -j $(JOBS) -L concurrency

# Every fuzz target (one per corpus folder) under ASan+UBSan, for FUZZ_SECONDS each (or until
# FUZZ_ITERATIONS mutations ran); a failing input is kept as build-asan/crash-<target>.bin and
# replays with `build-asan/bin/zv_fuzz <target> --run <file>`.
FUZZ_SECONDS    ?= 60
FUZZ_ITERATIONS ?= 1000000000
FUZZ_SEED       ?= $(shell date +%s)
fuzz:
	cmake -S . -B build-asan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DZV_WERROR=ON -DZV_SANITIZE=address,undefined -DZV_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS) --target zv_fuzz
	@set -e; for dir in tests/fuzz/corpus/*/; do t=$$(basename $$dir); \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  build-asan/bin/zv_fuzz $$t --corpus $$dir --seconds $(FUZZ_SECONDS) --iterations $(FUZZ_ITERATIONS) \
	    --seed $(FUZZ_SEED) --crash-dir build-asan; done

# Every benchmark program (the Info files beside some of them are not programs); stops at the
# first that fails.
bench: build
	@set -e; for b in build/bin/bench_*; do \
	  case "$$b" in *.plist) continue ;; esac; \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  echo "== $$b"; "$$b"; done

# The host program against ffmpeg's dynaudnorm and loudnorm on about 12 minutes of speech made
# from the bundled example; PAIRS interleaved runs each, medians with their spread and the ratios.
PAIRS ?= 5
bench-peers: build
	@scripts/bench_peers.sh $(PAIRS)

clean:
	rm -rf build build-asan build-tsan
