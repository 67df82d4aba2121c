#!/usr/bin/env bash
# Benchmark: an ordinary user's scan through the installed helper (nobody,
# unprivileged ICMP closed, the lab's 41 addresses) while another user holds
# N of that user's sweep-turn names, for N in COUNTS. Prints each scan's
# wall time and the median per N: the names cost the helper one look in the
# kernel's list of Unix sockets, and never a wait. Run as root:
#
#   bash bench/turn_squat.sh [PATH/TO/zarvent-scan]     ROUNDS=3, COUNTS="0 200 5000 15000"
set -uo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-3}
COUNTS=${COUNTS:-0 200 5000 15000}
scan_bin=${1:-build/default/bin/zarvent-scan}
if [ "$(id -u)" -ne 0 ]; then
  echo "run as root: the lab is made of network namespaces" >&2
  exit 1
fi
source tests/lab/lab.sh
lab_require dnsmasq python3 setpriv setcap
lab_up_with_scanner "$scan_bin"
setcap cap_net_raw+ep "$LAB_DIR/zarvent-icmp-helper" || exit 1
lab_exec sysctl -qw net.ipv4.ping_group_range="1 0" || exit 1
squatter_uid=4242
nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_STATE_HOME="$LAB_NOBODY_STATE")

for n in $COUNTS; do
  squatter=
  if [ "$n" -gt 0 ]; then
    ip netns exec "$LAB_NS" setpriv --reuid=$squatter_uid --regid=$squatter_uid --clear-groups \
      bash -c "ulimit -n $((n + 100)) && exec /usr/bin/python3 tests/lab/turn_squatter.py $(id -u nobody) $n" \
      >"$LAB_DIR/squatter.log" 2>&1 &
    squatter=$!
    LAB_PIDS+=("$squatter")
    for _ in $(seq 600); do grep -sq '^ready' "$LAB_DIR/squatter.log" && break; sleep 0.1; done
    grep -sq '^ready' "$LAB_DIR/squatter.log" || { echo "the squatter did not bind $n names" >&2; exit 1; }
  fi
  times=()
  for _ in $(seq "$ROUNDS"); do
    lab_reset
    start=$(date +%s%N)
    ip netns exec "$LAB_NS" "${nobody[@]}" "$scan" --no-record --timeout 1000 "$P" 0 40 \
      >/dev/null 2>"$LAB_DIR/err"
    rc=$?
    elapsed=$((($(date +%s%N) - start) / 1000000))
    [ "$rc" -eq 0 ] || echo "  $n names: exit status $rc: $(head -c 200 "$LAB_DIR/err")"
    times+=("$elapsed")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((ROUNDS + 1) / 2))p")
  printf '%6d names squatted: %s ms (median %s ms)\n' "$n" "${times[*]}" "$median"
  if [ -n "$squatter" ]; then
    kill "$squatter"
    wait "$squatter" 2>/dev/null
  fi
done
