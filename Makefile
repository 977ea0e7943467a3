# Two entry points: `make run` (the client on the demo catalogue) and `make test`.
BUILD ?= build
# The product alone, without the tests (BUILD_TESTING=OFF): what `make run`
# and `make package` build. A folder of its own, so that switching between
# them and `make test` never throws the other build away.
PRODUCT_BUILD ?= $(BUILD)/product
JOBS ?= 2
CONFIGURE = cmake -S . -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLABY_WERROR=ON

.PHONY: deps test-deps configure product-configure build run test bench package fuzz clean

deps:
	bash scripts/install-deps.sh

# Besides the build's packages, what the tests and the benchmarks run.
test-deps:
	bash scripts/install-deps.sh --with-tests

configure: test-deps
	$(CONFIGURE) -B $(BUILD) -DBUILD_TESTING=ON

product-configure: deps
	$(CONFIGURE) -B $(PRODUCT_BUILD) -DBUILD_TESTING=OFF

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# Only what it runs: the client and the tool that makes the demo catalogue.
run: product-configure
	cmake --build $(PRODUCT_BUILD) -j$(JOBS) --target quillaby quillaby-cli
	bash scripts/run-demo.sh $(PRODUCT_BUILD)

test: build
	bash scripts/run-tests.sh $(BUILD)

bench: build
	bash bench/hash_bench.sh $(BUILD)
	bash bench/download_bench.sh $(BUILD)
	bash bench/files_bench.sh $(BUILD)
	bash bench/submit_bench.sh $(BUILD)
	bash bench/setaside_bench.sh $(BUILD)
	bash bench/window_bench.sh $(BUILD)
	bash bench/million_bench.sh $(BUILD)
	bash bench/dense_cache_bench.sh $(BUILD)
	$(BUILD)/bench/browser_bench

# A Debian package of the client and its tool, made from the product build
# (build/quillaby_VERSION_ARCH.deb).
package: product-configure
	cmake --build $(PRODUCT_BUILD) -j$(JOBS) --target quillaby quillaby-cli
	cd $(PRODUCT_BUILD) && cpack -G DEB -B $(abspath $(BUILD))

# The cache reader under libFuzzer and AddressSanitizer (clang), for FUZZ_SECONDS.
FUZZ_SECONDS ?= 300
fuzz:
	bash scripts/install-deps.sh --with-fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUILLABY_GUI=OFF -DQUILLABY_FUZZ=ON
	cmake --build build-fuzz -j$(JOBS) --target fuzz_cache_reader make_cache_seeds
	mkdir -p build-fuzz/corpus && build-fuzz/fuzz/make_cache_seeds build-fuzz/corpus
	build-fuzz/fuzz/fuzz_cache_reader build-fuzz/corpus -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048

clean:
	rm -rf $(BUILD) $(PRODUCT_BUILD)
