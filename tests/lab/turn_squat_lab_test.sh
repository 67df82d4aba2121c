#!/usr/bin/env bash
# A second local user squats the sweep-turn names of the scanning user (the
# first 200 numbers and some that are no plain number): root's scans, on its
# own sockets and through the helper, and nobody's through the installed
# helper, with unprivileged ICMP open and closed, run at once and say nothing
# of a wait. A genuine wait for nobody's own long scan is still told, with
# the squatter there, and ends when that scan goes.
# Usage: turn_squat_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: turn_squat_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
lab_require dnsmasq python3 setpriv setcap

lab_up_with_scanner "$scan_bin"

waiting='另一次检测正在进行，正在等待…'
squatter_uid=4242
first=0 last=40
expected="$LAB_DIR/expected"
lab_expected "$P" $first $last >"$expected"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_STATE_HOME="$LAB_NOBODY_STATE")
nobody_uid=$(id -u nobody)
# A Python of the system's: one under root's home is out of the squatter's reach.
squatter_python=/usr/bin/python3
[ -x "$squatter_python" ] || skip "no $squatter_python for the squatter"

# until_true TRIES CMD...: CMD succeeds within TRIES tenths of a second.
until_true() {
  local tries=$1
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# squat UID: the squatter, as its own user in the scanner's namespace, holds
# UID's names; its pid in squatter_pid (lab_down ends it too).
squat() {
  local log="$LAB_DIR/squatter.log"
  rm -f "$log"
  ip netns exec "$LAB_NS" setpriv --reuid=$squatter_uid --regid=$squatter_uid --clear-groups \
    "$squatter_python" "$LAB_SOURCE_DIR/turn_squatter.py" "$1" 200 >"$log" 2>&1 &
  squatter_pid=$!
  LAB_PIDS+=("$squatter_pid")
  until_true 100 grep -sq '^ready' "$log" || return 1
  # Every name is the squatter's, as the kernel tells it.
  [ "$(lab_exec grep -c "@zarvent-icmp-helper/$1/" /proc/net/unix)" -ge 200 ]
}

unsquat() {
  kill -TERM "$squatter_pid" 2>/dev/null
  wait "$squatter_pid" 2>/dev/null
}

# run_scan NAME CMD...: the scan of the lab's hosts, started in the
# scanner's namespace, must end within 30 s, exit 0, say nothing on stderr
# and find what the lab holds.
run_scan() {
  local name=$1
  shift
  lab_reset
  ip netns exec "$LAB_NS" "$@" --no-record --timeout 1000 "$P" $first $last >"$out" 2>"$err" &
  local pid=$!
  until_true 300 eval '! kill -0 "$pid" 2>/dev/null'
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  if [ "$status" -ne 0 ]; then
    fail "$name" "exit status $status (143: still waiting at 30 s)" "$(head -c 400 "$err")"
  elif [ -s "$err" ]; then
    fail "$name" "stderr is not empty:" "$(head -c 400 "$err")"
  elif ! diff -u "$expected" "$out" >"$LAB_DIR/diff"; then
    fail "$name" "output differs from the lab:" "$(head -n 40 "$LAB_DIR/diff")"
  else
    pass "$name"
  fi
}

if ! squat 0; then
  fail "the squatter holds root's names" "$(head -c 400 "$LAB_DIR/squatter.log")"
else
  run_scan "root, own sockets, names squatted: the scan runs" "$scan"
  run_scan "root, through the helper, names squatted: the scan runs" \
    env ZARVENT_ICMP_SOCKET=helper "$scan"
fi
unsquat

setcap cap_net_raw+ep "$LAB_DIR/zarvent-icmp-helper" || exit 1
if ! squat "$nobody_uid"; then
  fail "the squatter holds nobody's names" "$(head -c 400 "$LAB_DIR/squatter.log")"
fi
for range in "0 2147483647" "1 0"; do
  lab_exec sysctl -qw net.ipv4.ping_group_range="$range" || exit 1
  run_scan "nobody, ping_group_range $range, names squatted: the scan runs" "${as_nobody[@]}" "$scan"

  # The same user's long scan holds the turn (one ARP request a second),
  # above the squatted names: the short scan waits for it and says so once.
  name="nobody, ping_group_range $range, names squatted: a wait for the user's own scan is told"
  lab_reset
  ip netns exec "$LAB_NS" "${as_nobody[@]}" "$scan" -n --no-record --rate 1 "$P" 41 253 \
    >"$LAB_DIR/long.out" 2>"$LAB_DIR/long.err" &
  long_pid=$!
  # The long scan's helper holds a name of nobody's own besides the squatter's.
  nobody_names() { lab_exec grep -c "@zarvent-icmp-helper/$nobody_uid/" /proc/net/unix; }
  if ! until_true 100 eval '[ "$(nobody_names)" -gt 205 ]'; then
    kill -TERM "$long_pid"
    wait "$long_pid"
    fail "$name" "the long scan never took the turn" "$(head -c 400 "$LAB_DIR/long.err")"
    continue
  fi
  rm -f "$err"
  ip netns exec "$LAB_NS" "${as_nobody[@]}" "$scan" --no-record --timeout 1000 "$P" $first $last \
    >"$out" 2>"$err" &
  short_pid=$!
  until_true 300 grep -sqF "$waiting" "$err"
  told=$?
  kill -TERM "$long_pid"
  wait "$long_pid"
  until_true 300 eval '! kill -0 "$short_pid" 2>/dev/null'
  kill -TERM "$short_pid" 2>/dev/null
  wait "$short_pid"
  status=$?
  if [ "$told" -ne 0 ]; then
    fail "$name" "not told within 30 s; stderr:" "$(head -c 400 "$err")"
  elif [ "$status" -ne 0 ]; then
    fail "$name" "exit status $status" "$(head -c 400 "$err")"
  elif [ "$(cat "$err")" != "$waiting" ]; then
    fail "$name" "stderr is not the one notice:" "$(head -c 400 "$err")"
  elif ! diff -u "$expected" "$out" >"$LAB_DIR/diff"; then
    fail "$name" "output differs from the lab:" "$(head -n 40 "$LAB_DIR/diff")"
  else
    pass "$name"
  fi
done
unsquat
setcap -r "$LAB_DIR/zarvent-icmp-helper"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
