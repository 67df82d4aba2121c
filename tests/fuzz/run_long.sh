#!/usr/bin/env bash
# Runs every fuzz target for longer than the test run does and prints the
# executions and crashes of each. Usage: run_long.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-900}
cmake --preset asan >/dev/null
targets=$(sed -n 's/^zarvent_fuzz_target(\([a-z_]*\).*/\1/p' tests/fuzz/CMakeLists.txt)
cmake --build --preset asan --target $targets >/dev/null
out=build/asan/fuzz-long
mkdir -p "$out"
for t in $targets; do
  mkdir -p "$out/$t/corpus" "$out/$t/crashes"
  log="$out/$t/log"
  build/asan/bin/$t -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$out/$t/crashes/" "$out/$t/corpus" "tests/fuzz/corpus/$t" >"$log" 2>&1 || true
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  crashes=$(find "$out/$t/crashes" -type f | wc -l)
  echo "$t: ${runs:-?} executions, $crashes crashes"
done
