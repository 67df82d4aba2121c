#!/usr/bin/env bash
# An ordinary user's scan started while the same user's long scan holds the
# installed helper: it says once that it waits, then finds the lab as any
# scan would, once the long one has gone. With unprivileged ICMP open the
# helper only asks ARP beside the datagram socket; closed, it runs the echo
# sweep itself.
# Usage: helper_wait_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: helper_wait_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
lab_require dnsmasq python3 setpriv setcap

lab_up_with_scanner "$scan_bin"

waiting='另一次检测正在进行，正在等待…'
first=0 last=40
expected="$LAB_DIR/expected"
lab_expected "$P" $first $last >"$expected"
long_out="$LAB_DIR/long.out" long_err="$LAB_DIR/long.err"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_STATE_HOME="$LAB_NOBODY_STATE")

# Whether a helper of nobody's holds that user's sweep turn (an abstract
# socket name of the helper's, per network namespace).
nobody_holds_turn() {
  lab_exec grep -q "@zarvent-icmp-helper/$(id -u nobody)/" /proc/net/unix
}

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

setcap cap_net_raw+ep "$LAB_DIR/zarvent-icmp-helper" || exit 1
for range in "0 2147483647" "1 0"; do
  name="nobody, ping_group_range $range: a scan that waits for the user's other scan says so once"
  lab_exec sysctl -qw net.ipv4.ping_group_range="$range" || exit 1
  lab_reset
  # A slow scan of the addresses above the lab's hosts: one ARP request a
  # second holds the turn for minutes, until it is stopped.
  # Started as a plain command, not through a function: its pid is the scan's own.
  ip netns exec "$LAB_NS" "${as_nobody[@]}" "$scan" -n --no-record --rate 1 "$P" 41 253 \
    >"$long_out" 2>"$long_err" &
  long_pid=$!
  if ! until_true 100 nobody_holds_turn; then
    kill -TERM "$long_pid"
    wait "$long_pid"
    fail "$name" "the long scan never took the turn" "$(head -c 400 "$long_err")"
    continue
  fi
  # Gone first: the last round's notice must not count for this one.
  rm -f "$err"
  ip netns exec "$LAB_NS" "${as_nobody[@]}" "$scan" --timeout 1000 "$P" $first $last \
    >"$out" 2>"$err" &
  short_pid=$!
  until_true 300 grep -sqF "$waiting" "$err"
  told=$?
  # TERM, as a background job of a script ignores INT.
  kill -TERM "$long_pid"
  wait "$long_pid"
  # The long scan gone, the short one goes on at once: bounded, so that a
  # scan still waiting fails here instead of holding the test.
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
setcap -r "$LAB_DIR/zarvent-icmp-helper"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
