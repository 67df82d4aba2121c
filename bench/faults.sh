#!/usr/bin/env bash
# Load and faults on the lab /24, each printed as figures (run as root; it
# builds its own network namespaces and removes them):
#   1. ROUNDS (300) scans in one window process: descriptors, threads and
#      resident memory after the first ten and at the end;
#   2. 8 command-line scans at once through the helper, as one user and as
#      eight users: the hosts each found;
#   3. the helper killed mid-sweep, the scanner's interface taken down
#      mid-scan, a resolver that never answers: how each scan ended, how long
#      it took, and whether any process was left behind.
#   bash bench/faults.sh [BUILD_DIR]        (ROUNDS=300 by default)
set -uo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-300}
build=$(realpath "${1:-build/default}")
if [ "$(id -u)" -ne 0 ]; then
  echo "run as root: the lab is made of network namespaces" >&2
  exit 1
fi
for p in zarvent-scan zarvent-icmp-helper zarvent-window-soak; do
  [ -x "$build/bin/$p" ] || { echo "missing $build/bin/$p: build it first" >&2; exit 1; }
done
source tests/lab/lab.sh
source tests/processes.sh
lab_up || exit 1
lab_dns real

# Copies for ordinary users: only the helper's copy holds cap_net_raw.
progs="$LAB_DIR/progs"
chmod 755 "$LAB_DIR"
mkdir -m 755 "$progs"
cp "$build/bin/zarvent-scan" "$build/bin/zarvent-icmp-helper" "$progs/"
chmod 755 "$progs"/*
setcap cap_net_raw+ep "$progs/zarvent-icmp-helper"
lab_exec sysctl -qw net.ipv4.ping_group_range="1 0"  # closed: the helper sweeps

answering=$(lab_expected "$LAB_PREFIX" 0 255 | grep -c '连接成功')
echo "lab: $LAB_PREFIX.0/24, $answering hosts answer ping"

# as_user UID CMD...: CMD as that user, with an empty environment.
as_user() {
  local uid=$1
  shift
  lab_exec setpriv --reuid="$uid" --regid="$uid" --clear-groups env -i PATH=/usr/bin:/bin "$@"
}

# The processes left of this run's copies (their path is this lab's own).
leftovers() { pgrep -c -f "$progs/zarvent" || true; }
none_left() { [ "$(leftovers)" = 0 ]; }
# The helper a scan started: its child, by the scan's process id.
helper_of() {
  local pid
  for pid in $(proc_descendants "$1"); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = zarvent-icmp-he ] && { echo "$pid"; return 0; }
  done
  return 1
}

echo
echo "== 1. $ROUNDS scans in one window process"
lab_exec env QT_QPA_PLATFORM=offscreen "$build/bin/zarvent-window-soak" "$LAB_PREFIX" 0 255 "$ROUNDS"

echo
echo "== 2. 8 command-line scans at once through the helper"
for mode in one-user eight-users; do
  pids=()
  for i in $(seq 0 7); do
    uid=65534
    [ $mode = eight-users ] && uid=$((60100 + i))
    as_user $uid "$progs/zarvent-scan" --alive -n "$LAB_PREFIX" 0 255 >"$LAB_DIR/load-$mode-$i.out" 2>&1 &
    pids+=($!)
  done
  found=()
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}"
    status=$?
    found+=("$(grep -c '连接成功' "$LAB_DIR/load-$mode-$i.out")/$answering (exit $status)")
  done
  echo "$mode: ${found[*]}"
done

echo
echo "== 3. faults"
# The helper killed a second into a sweep with a 5 s wait.
start=$(date +%s%N)
as_user 65534 "$progs/zarvent-scan" -n --timeout 5000 "$LAB_PREFIX" 0 255 >"$LAB_DIR/kill.out" 2>"$LAB_DIR/kill.err" &
scan_pid=$!
sleep 1
if helper=$(helper_of $scan_pid); then
  kill -KILL "$helper"
else
  echo "  (no helper found under the scan)"
fi
wait $scan_pid
status=$?
echo "helper killed: exit $status after $((($(date +%s%N) - start) / 1000000)) ms," \
  "message: $(head -c 200 "$LAB_DIR/kill.err" | tr '\n' ' ')"
# Those that end on their own get up to 5 s.
wait_until 5 none_left
echo "  processes left: $(leftovers)"

# The scanner's interface down half a second into a scan (as root: its own sockets).
lab_reset
start=$(date +%s%N)
lab_exec "$build/bin/zarvent-scan" -n --timeout 3000 "$LAB_PREFIX" 0 255 >"$LAB_DIR/down.out" 2>"$LAB_DIR/down.err" &
scan_pid=$!
sleep 0.5
lab_exec ip link set eth0 down
wait $scan_pid
status=$?
echo "interface down: exit $status after $((($(date +%s%N) - start) / 1000000)) ms (wait 3000 ms)," \
  "$(grep -c '连接成功' "$LAB_DIR/down.out") answering," \
  "message: $(head -c 200 "$LAB_DIR/down.err" | tr '\n' ' ')"
lab_exec ip link set eth0 up
sleep 1

# A resolver that never answers, through the helper as an ordinary user.
lab_dns deaf
lab_reset
start=$(date +%s%N)
as_user 65534 "$progs/zarvent-scan" "$LAB_PREFIX" 0 255 >"$LAB_DIR/deaf.out" 2>"$LAB_DIR/deaf.err"
status=$?
echo "silent resolver: exit $status after $((($(date +%s%N) - start) / 1000000)) ms," \
  "$(grep -c '连接成功' "$LAB_DIR/deaf.out")/$answering answering"
# Those that end on their own get up to 5 s.
wait_until 5 none_left
echo "  processes left: $(leftovers)"
lab_dns real
