#!/usr/bin/env bash
# Runs fuzz targets for longer than the test run does and prints the
# executions and crashes of each.
# Usage: run_long.sh [--runs N | SECONDS] [TARGET ...]
#   SECONDS per target (default 900), or --runs N executions per target;
#   no TARGET: every target, one after the other.
set -euo pipefail
cd "$(dirname "$0")/../.."
limit=(-max_total_time=900)
if [ "${1:-}" = --runs ]; then limit=(-runs="$2"); shift 2
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then limit=(-max_total_time="$1"); shift; fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(sed -n 's/^zarvent_fuzz_target(\([a-z_]*\).*/\1/p' tests/fuzz/CMakeLists.txt)
cmake --preset asan >/dev/null
cmake --build --preset asan --target "${targets[@]}" >/dev/null
out=build/asan/fuzz-long
for t in "${targets[@]}"; do
  mkdir -p "$out/$t/corpus" "$out/$t/crashes"
  log="$out/$t/log"
  # Each run continues over the corpus the earlier runs grew.
  build/asan/bin/$t "${limit[@]}" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$out/$t/crashes/" "$out/$t/corpus" "tests/fuzz/corpus/$t" >"$log" 2>&1 || true
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  crashes=$(find "$out/$t/crashes" -type f -name 'crash-*' -o -type f -name 'leak-*' -o -type f -name 'oom-*' | wc -l)
  echo "$t: ${runs:-?} executions, $crashes crashes (log: $log)"
done
