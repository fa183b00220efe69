# Entry points: `make demo`, `make app`, `make test`, `make test-asan`, `make fuzz`.
JOBS ?= $(shell nproc)
CTEST_ARGS ?=

.PHONY: demo app test test-asan fuzz deps build build-asan format

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

build-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

demo: build
	@bash scripts/demo.sh build/default

app: build
	@bash scripts/app.sh build/default

test: build
	ctest --preset default -j $(JOBS) $(CTEST_ARGS)

test-asan: build-asan
	ctest --preset asan -j $(JOBS) $(CTEST_ARGS)

# Builds the fuzz targets with clang's libFuzzer and runs each for FUZZ_SECONDS.
FUZZ_SECONDS ?= 30
fuzz: deps
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)

format:
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format -i
