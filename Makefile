# Two entry points: `make run` (the client on the demo catalogue) and `make test`.
BUILD ?= build
JOBS ?= 2

.PHONY: deps configure build run test bench package fuzz clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLABY_WERROR=ON

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# Only what it runs: the client and the tool that makes the demo catalogue.
run: configure
	cmake --build $(BUILD) -j$(JOBS) --target quillaby quillaby-cli
	bash scripts/run-demo.sh $(BUILD)

test: build
	bash scripts/run-tests.sh $(BUILD)

bench: build
	bash bench/hash_bench.sh $(BUILD)
	bash bench/download_bench.sh $(BUILD)
	bash bench/files_bench.sh $(BUILD)
	bash bench/submit_bench.sh $(BUILD)
	bash bench/window_bench.sh $(BUILD)
	bash bench/million_bench.sh $(BUILD)
	bash bench/dense_cache_bench.sh $(BUILD)
	$(BUILD)/bench/browser_bench

# A Debian package of the client and its tool (build/quillaby_VERSION_ARCH.deb).
package: configure
	cmake --build $(BUILD) -j$(JOBS) --target quillaby quillaby-cli
	cd $(BUILD) && cpack -G DEB

# The cache reader under libFuzzer and AddressSanitizer (clang), for FUZZ_SECONDS.
FUZZ_SECONDS ?= 300
fuzz:
	bash scripts/install-deps.sh --with-fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUILLABY_GUI=OFF -DQUILLABY_FUZZ=ON
	cmake --build build-fuzz -j$(JOBS) --target fuzz_cache_reader make_cache_seeds
	mkdir -p build-fuzz/corpus && build-fuzz/fuzz/make_cache_seeds build-fuzz/corpus
	build-fuzz/fuzz/fuzz_cache_reader build-fuzz/corpus -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048

clean:
	rm -rf $(BUILD)
