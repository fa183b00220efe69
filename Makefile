# Entry points: `make demo`, `make app`, `make test`, `make test-asan`, `make fuzz`, `make bench`.
JOBS ?= $(shell nproc)
CTEST_ARGS ?=
# Extra cache settings for both configurations (CI sets -DCW_REQUIRE_FIXTURES=ON).
CMAKE_ARGS ?=

.PHONY: demo app test test-asan fuzz bench deps configure build build-asan format

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake --preset default $(CMAKE_ARGS) >/dev/null

build: configure
	cmake --build --preset default -j $(JOBS)

build-asan: deps
	cmake --preset asan $(CMAKE_ARGS) >/dev/null
	cmake --build --preset asan -j $(JOBS)

# The demo and the application build only what they run; `make test` builds everything.
demo: configure
	cmake --build --preset default -j $(JOBS) --target demo
	@bash scripts/demo.sh build/default

app: configure
	cmake --build --preset default -j $(JOBS) --target app
	@bash scripts/app.sh build/default

test: build
	ctest --preset default -j $(JOBS) $(CTEST_ARGS)

test-asan: build-asan
	ctest --preset asan -j $(JOBS) $(CTEST_ARGS)

# Builds the fuzz targets in the sanitizer build (clang's libFuzzer) and runs each for
# FUZZ_SECONDS, two at a time.
FUZZ_SECONDS ?= 30
fuzz: deps
	cmake --preset asan $(CMAKE_ARGS) >/dev/null
	cmake --build --preset asan -j $(JOBS) --target cw_fuzzers
	@bash scripts/fuzz.sh build/asan $(FUZZ_SECONDS)

# Speed and memory against the floor of one parallel compression, measured in one run
# (bench/README.md). Not tests: they print ratios and assert nothing.
# APP_BENCH_ARGS="--files 1000 --log-lines 50000 --script-mib 2 --repeat 1" is a quick run.
APP_BENCH_ARGS ?=
bench: build
	python3 bench/build/run.py
	python3 bench/pkgbuild/run.py --size-mib 256 --small-files 5000
	QT_QPA_PLATFORM=offscreen build/default/bench/script-editor/bench_script_highlighting
	python3 bench/app-windows/run.py $(APP_BENCH_ARGS)

format:
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format -i
