#!/usr/bin/env bash
# Benchmark: what the device inventory adds to a scan. A /24 of the lab
# (tests/lab/lab.sh, its default hosts) scanned by zarvent-scan with its
# inventory (filled beforehand to its bound, 65 536 devices) against --no-record,
# alternately, ROUNDS rounds (default 7); prints the medians side by side and
# the ratio (target <= 1.05), then zarvent-inventory-bench's figures for
# recording and judging alone. Run as root:
#
#   bash bench/inventory.sh [BUILD_DIR]      (default build/default)
set -uo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-7}
build=$(realpath "${1:-build/default}")
scan_bin=$build/bin/zarvent-scan
fill=$build/bin/zarvent-inventory-bench
for f in "$scan_bin" "$fill"; do
  [ -x "$f" ] || { echo "missing $f (cmake --build $build --target zarvent-scan zarvent-icmp-helper zarvent-inventory-bench)" >&2; exit 1; }
done
if [ "$(id -u)" -ne 0 ]; then
  echo "run as root: the lab is made of network namespaces" >&2
  exit 1
fi

source tests/lab/lab.sh
LAB_PREFIX=10.77.9
lab_up_with_scanner "$scan_bin"
"$fill" --fill "$XDG_STATE_HOME/zarvent/devices.db" 65536 || exit 1

results="$LAB_DIR/results.tsv"
: >"$results"
run_one() {  # VARIANT ROUND
  local -a extra=()
  [ "$1" = no_record ] && extra=(--no-record)
  lab_reset
  local t0=${EPOCHREALTIME/./}
  lab_exec "$scan" "${extra[@]}" "$P" 1 254 >"$out" 2>"$err"
  local status=$? t1=${EPOCHREALTIME/./}
  [ "$status" -eq 0 ] || { echo "scan failed ($1): $(head -c 300 "$err")" >&2; exit 1; }
  printf '%s\t%s\t%d\n' "$1" "$2" $(((t1 - t0) / 1000)) >>"$results"
}
for ((round = 1; round <= ROUNDS; round++)); do
  # Each variant first in every other round.
  if ((round % 2)); then run_one inventory "$round"; run_one no_record "$round"
  else run_one no_record "$round"; run_one inventory "$round"; fi
done

echo "lab: $P.0/24, $(( ${#LAB_NUMBERS[@]} - 1 )) hosts + the scanner; inventory of 65 536 devices;" \
  "rounds: $ROUNDS; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$results" <<'PY'
import collections, statistics, sys
ms = collections.defaultdict(list)
for line in open(sys.argv[1]):
    variant, _, t = line.split("\t")
    ms[variant].append(int(t))
print(f"{'variant':12} {'median ms':>9} {'min':>6} {'max':>6}  rounds")
for v in ("no_record", "inventory"):
    print(f"{v:12} {statistics.median(ms[v]):9.0f} {min(ms[v]):6} {max(ms[v]):6}  {' '.join(map(str, ms[v]))}")
r = statistics.median(ms["inventory"]) / statistics.median(ms["no_record"])
print(f"inventory / no_record: {r:.3f} (target <= 1.05) {'met' if r <= 1.05 else 'MISSED'}")
PY
echo
"$fill"
