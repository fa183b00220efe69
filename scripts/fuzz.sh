#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer and runs each for $1 seconds.
set -euo pipefail
seconds=${1:-30}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found; skipping the fuzz targets"
  exit 0
fi
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCW_FUZZ=ON -DCW_WERROR=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target cw_fuzzers
shopt -s nullglob
for target in build/fuzz/fuzz/*_fuzzer; do
  name=$(basename "$target")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "fuzz: running $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 "$corpus" "${seeds[@]}" 2>build/fuzz/"$name".log \
    || { tail -n 40 build/fuzz/"$name".log; exit 1; }
  tail -n 1 build/fuzz/"$name".log
done
