# Two entry points: `make run` (the client on the demo catalogue) and `make test`.
BUILD ?= build
JOBS ?= 2

.PHONY: deps build run test bench clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLABY_WERROR=ON
	cmake --build $(BUILD) -j$(JOBS)

run: build
	bash scripts/run-demo.sh $(BUILD)

test: build
	bash scripts/run-tests.sh $(BUILD)

bench: build
	bash bench/hash_bench.sh $(BUILD)
	bash bench/download_bench.sh $(BUILD)
	bash bench/files_bench.sh $(BUILD)
	$(BUILD)/bench/browser_bench

clean:
	rm -rf $(BUILD)
