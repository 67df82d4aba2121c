#!/usr/bin/env bash
# Benchmark: the device inventory against a host that answers every ARP
# request of the scanner from fresh random MACs (tests/lab/arp_churner.py).
# On a /24 of the lab, as root:
#   1. zarvent-scan: QUIET scans with the churner off, then SCANS scans
#      (default 100) with it on, for each churner (8 MACs a request, then 1):
#      the inventory file every 10 scans, the median scan times and their
#      ratio (target <= 1.2), the file at the end (target under 10 MB).
#   2. The window (zarvent-window-soak, offscreen, the gone devices' list
#      open) for SCANS scans with the 8-MAC churner on: its longest frame
#      (target <= 200 ms) and peak memory (target under 200 MB).
#   3. The window for WINDOW_PLANTED scans (default 10) on an inventory that an
#      earlier version let grow: PLANTED (default 1 000 000) passing devices at
#      the /24's addresses, all gone: the same figures.
#
#   bash bench/arp_flood.sh [BUILD_DIR]      (default build/default)
set -uo pipefail
cd "$(dirname "$0")/.."
SCANS=${SCANS:-100}
QUIET=${QUIET:-9}
PLANTED=${PLANTED:-1000000}
WINDOW_PLANTED=${WINDOW_PLANTED:-10}
build=$(realpath "${1:-build/default}")
for f in zarvent-scan zarvent-icmp-helper zarvent-window-soak; do
  [ -x "$build/bin/$f" ] || { echo "missing $build/bin/$f (cmake --build $build --target $f)" >&2; exit 1; }
done
if [ "$(id -u)" -ne 0 ]; then
  echo "run as root: the lab is made of network namespaces" >&2
  exit 1
fi

CHURNER=7
LAB_PREFIX=10.77.30
LAB_HOSTS="
1   02:5a:00:00:00:01  -                     scanner
2   02:5a:00:00:00:02  ns.lab.example        dns
3   02:5a:00:00:00:03  alpha.lab.example     echo
4   02:5a:00:00:00:04  -                     echo
5   02:5a:00:00:00:05  quiet.lab.example     noecho
7   02:5a:00:00:00:07  churner.lab.example   echo
254 02:5a:00:00:00:fe  -                     deafdns
"
source tests/lab/lab.sh
lab_up_with_scanner "$build/bin/zarvent-scan"
db=$XDG_STATE_HOME/zarvent/devices.db

start_churner() {  # COUNT
  local ready="$LAB_DIR/ready.$1"
  lab_spawn "$CHURNER" env HOSTILE_READY="$ready" python3 tests/lab/arp_churner.py \
    "$P.$LAB_SCANNER" "$P.$CHURNER" "$1" "$(IFS=,; echo "${LAB_NUMBERS[*]}")"
  churner_pid=$LAB_LAST_PID
  for _ in $(seq 200); do [ -e "$ready" ] && return 0; sleep 0.05; done
  echo "arp_churner.py did not start" >&2
  exit 1
}
stop_churner() { kill -TERM "$churner_pid"; wait "$churner_pid" 2>/dev/null; }
forget_inventory() { rm -f "$db" "$db-wal" "$db-shm"; }
# The inventory's bytes on disk: the file and its write-ahead log.
file_bytes() { cat "$db" "$db-wal" 2>/dev/null | wc -c; }
devices() { lab_exec "$scan" --devices | tail -n 1; }
scan_ms() {  # one scan of the /24, its wall time in ms on stdout
  lab_reset
  local t0=${EPOCHREALTIME/./}
  lab_exec "$scan" "$P.1-$P.254" >"$out" 2>"$err" || { echo "scan failed: $(head -c 300 "$err")" >&2; exit 1; }
  echo $(((${EPOCHREALTIME/./} - t0) / 1000))
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "lab: $P.0/24, the scanner, 5 hosts and a churner; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for count in 8 1; do
  forget_inventory
  quiet=()
  for ((i = 0; i < QUIET; i++)); do quiet+=("$(scan_ms)"); done
  echo
  echo "churner with $count fresh MAC(s) a request, $SCANS scans by zarvent-scan:"
  echo "  quiet: median $(median "${quiet[@]}") ms ($QUIET scans); $(devices); $(file_bytes) bytes"
  start_churner "$count"
  churning=()
  for ((i = 1; i <= SCANS; i++)); do
    churning+=("$(scan_ms)")
    if ((i % 10 == 0)); then
      printf '  after %3d scans: %7d bytes, %s, scans %s ms\n' "$i" "$(file_bytes)" "$(devices)" \
        "${churning[*]: -10}"
    fi
  done
  stop_churner
  grep -F 'MAC应答ARP' "$err" | sed 's/^/  last scan said: /'
  python3 - "$(median "${quiet[@]}")" "$(median "${churning[@]}")" "$(file_bytes)" <<'PY'
import sys
quiet, churning, size = map(int, sys.argv[1:])
r = churning / quiet
print(f"  median scan: quiet {quiet} ms, churning {churning} ms: {r:.2f}x (target <= 1.2) {'met' if r <= 1.2 else 'MISSED'}")
print(f"  file: {size / 1e6:.2f} MB (target < 10 MB) {'met' if size < 10e6 else 'MISSED'}")
PY
done

soak() {  # ROUNDS: the window's figures
  lab_reset
  lab_exec env QT_QPA_PLATFORM=offscreen "$build/bin/zarvent-window-soak" "$P" 1 254 "$1" \
    >"$LAB_DIR/soak.out" 2>"$LAB_DIR/soak.err"
  local status=$?
  sed 's/^/  /' "$LAB_DIR/soak.out"
  [ "$status" -eq 0 ] || echo "  soak exit status $status: $(head -c 300 "$LAB_DIR/soak.err")"
  python3 - "$LAB_DIR/soak.out" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
m = re.search(r"longest frame (\d+) ms, (\d+) frames over 200 ms; peak (\d+) KiB", text)
if m:
    frame, slow, peak = map(int, m.groups())
    print(f"  longest frame {frame} ms (target <= 200) {'met' if frame <= 200 else 'MISSED'};"
          f" peak {peak / 1024:.0f} MiB (target < 200) {'met' if peak < 200 * 1024 else 'MISSED'}")
PY
}

echo
echo "the window, $SCANS scans with the 8-MAC churner on:"
forget_inventory
start_churner 8
soak "$SCANS"
stop_churner
echo "  $(devices); $(file_bytes) bytes"

echo
echo "the window, $WINDOW_PLANTED scans on an inventory of $PLANTED passing devices at the /24's addresses:"
forget_inventory
lab_exec "$scan" -n "$P.1" >/dev/null 2>&1  # makes the file at this version
python3 - "$db" "$PLANTED" "$P" <<'PY'
import os, sqlite3, sys
path, count, prefix = sys.argv[1], int(sys.argv[2]), sys.argv[3]
db = sqlite3.connect(path)
seen = 1797000000
rows = ((bytes([2, 0xee]) + i.to_bytes(4, "big"), f"{prefix}.{1 + i % 254}", seen - i % 86400,
         seen - i % 86400) for i in range(count))
db.executemany("INSERT OR IGNORE INTO devices (mac, address, first_seen, last_seen) VALUES (?, ?, ?, ?)", rows)
db.commit()
db.close()
PY
echo "  planted: $(devices); $(file_bytes) bytes"
soak "$WINDOW_PLANTED"
echo "  after: $(devices); $(file_bytes) bytes"
