#!/usr/bin/env bash
# Runs every fuzz target built in $1 (the sanitizer build) for $2 seconds each, two at a time.
set -euo pipefail
build_dir=${1:-build/asan}
seconds=${2:-30}
cd "$(dirname "$0")/.."

run_one() {
  local target=$1 name corpus seeds=()
  name=$(basename "$target")
  corpus=${build_dir}/corpus/$name
  mkdir -p "$corpus"
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  if "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 "$corpus" "${seeds[@]}" \
      2>"${build_dir}/$name.log"; then
    echo "fuzz: $name: $(tail -n 1 "${build_dir}/$name.log")"
  else
    echo "fuzz: $name FAILED"
    tail -n 40 "${build_dir}/$name.log"
    return 1
  fi
}

shopt -s nullglob
targets=("${build_dir}"/fuzz/*_fuzzer)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets in ${build_dir}/fuzz" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, ${seconds}s each, two at a time"
failed=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for target in "${targets[@]:i:2}"; do
    run_one "$target" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
  done
done
exit $failed
