#!/usr/bin/env bash
# zarvent-scan's device inventory on a lab LAN that changes between scans: one
# device moves to another address, one leaves, one arrives. New, moved and
# gone in JSON and --changes, --fail-on-new, --devices, --forget; a stopped
# scan records nothing; and --wake's magic packet as a listener on the
# device's link receives it, byte for byte.
# Usage: inventory_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: inventory_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
lab_require dnsmasq python3 setpriv setcap

LAB_HOSTS="
1   02:5a:00:00:00:01  -                scanner
2   02:5a:00:00:00:02  ns.lab.example   dns
3   00:1b:21:0a:0b:03  -                echo
4   02:5a:00:00:00:04  -                echo
5   02:5a:00:00:00:05  -                echo
6   02:5a:00:00:00:06  -                echo
254 02:5a:00:00:00:fe  -                deafdns
"
lab_up_with_scanner "$scan_bin"
db="$XDG_STATE_HOME/zarvent/devices.db"

# scan ARGS...: zarvent-scan -n over .3-.20 with ARGS, as root in the
# scanner's namespace; out, err, status.
scan_range() { scan_typed "$P" "$@"; }
scan_typed() {  # PREFIX ARGS...: the same with the prefix typed so
  local prefix=$1
  shift
  lab_reset
  lab_exec "$scan" -n --timeout 500 "$@" "$prefix" 3 20 >"$out" 2>"$err"
  status=$?
}
address() {  # N ACTION ADDRESS: add or del an address of host N
  lab_host_exec "$1" ip addr "$2" "$P.$3/24" dev eth0
}

# Host 6 arrives only later.
address 6 del 6

scan_range --format json --fail-on-new
name="first scan: every device new, recorded at this scan's time; exit 7 with --fail-on-new"
if [ "$status" -ne 7 ]; then
  fail "$name" "exit status $status" "$(head -c 400 "$err")"
else
  status=0
  lab_check_json "$name" '
import re
for n in (3, 4, 5):
    assert h[n]["new"] is True and h[n]["previous_address"] is None, h[n]
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", h[n]["first_seen"]), h[n]
    assert h[n]["first_seen"] == h[n]["last_seen"], h[n]
for n in (6, 7):
    assert h[n]["new"] is False and h[n]["first_seen"] is None, h[n]
assert d["gone"] == [], d["gone"]
'
fi
check "the inventory file is 0600 in a 0700 folder" \
  test "$(stat -c %a "$db") $(stat -c %a "$(dirname "$db")")" = "600 700"

# Between the scans: 4 moves to .14, 5 leaves, 6 arrives.
sleep 1  # a later second for the second scan's times
address 4 del 4 && address 4 add 14
address 5 del 5
address 6 add 6

scan_range --changes --fail-on-new
name="--changes: the new, the moved (with its old address) and the gone device only"
expected=$(printf '%s\n' \
  "新设备	$P.6	${LAB_IFACE_MAC[6]}	无" \
  "换地址	$P.14	${LAB_IFACE_MAC[4]}	无	原地址 $P.4 (最后在线 T)" \
  "已离线	$P.5	${LAB_IFACE_MAC[5]}	无	最后在线 T" \
  "新设备 1 · 换地址 1 · 已离线 1")
got=$(sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z/T/g' "$out")
if [ "$status" -ne 7 ]; then
  fail "$name" "exit status $status" "$(head -c 400 "$err")"
elif [ "$got" != "$expected" ]; then
  fail "$name" "$(diff <(echo "$expected") <(echo "$got"))"
else
  pass "$name"
fi

scan_range --format json --fail-on-new
name="third scan: nothing new or moved; the gone device still gone; exit 0"
lab_check_json "$name" '
for n in (3, 6, 14):
    assert h[n]["new"] is False and h[n]["previous_address"] is None, h[n]
assert h[14]["first_seen"] < h[14]["last_seen"], h[14]
assert [(g["mac"], g["address"]) for g in d["gone"]] == [(mac[5], "'"$P"'.5")], d["gone"]
# Each seen when the sweep of the first scan reached it: the same moment, give or
# take the second it may have crossed.
import datetime
at = lambda t: datetime.datetime.strptime(t, "%Y-%m-%dT%H:%M:%SZ")
assert abs(at(d["gone"][0]["last_seen"]) - at(h[3]["first_seen"])).total_seconds() <= 1, (d["gone"], h[3])
'

# The prefix typed in other notations --prefix takes: the rows show it as
# typed; the inventory judges the dotted decimal, so nothing moved and .5 is
# still gone; it keeps dotted decimal; the next ordinary scan agrees.
read -r p1 p2 p3 <<<"${P//./ }"
for typed in "$(printf '0x%x.%d.%d' "$p1" "$p2" "$p3")" "$(printf '%03d.%03d.%03d' "$p1" "$p2" "$p3")" \
  "$(printf '$%X.x%x.+%d' "$p1" "$p2" "$p3")"; do
  scan_typed "$typed" --format json
  lab_check_json "prefix typed as $typed: rows as typed, nothing new or moved, .5 gone" '
for n in (3, 6, 14):
    assert h[n]["address"] == "'"$typed"'.%d" % n, h[n]
    assert h[n]["new"] is False and h[n]["previous_address"] is None, h[n]
assert [(g["mac"], g["address"]) for g in d["gone"]] == [(mac[5], "'"$P"'.5")], d["gone"]
'
done
lab_exec "$scan" --devices --format json >"$out" 2>"$err"
status=$?
name="--devices after typed prefixes: every address in dotted decimal"
problem=$(python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
got = sorted(x["address"] for x in d["devices"])
want = sorted(sys.argv[2] + "." + n for n in ("3", "5", "6", "14"))
assert got == want, got
' "$out" "$P" 2>&1)
if [ "$status" -ne 0 ] || [ -n "$problem" ]; then
  fail "$name" "status $status" "$problem" "$(head -c 600 "$out")"
else
  pass "$name"
fi
scan_range --format json
lab_check_json "the next ordinary scan: nothing new or moved; .5 still gone" '
for n in (3, 6, 14):
    assert h[n]["new"] is False and h[n]["previous_address"] is None, h[n]
assert [(g["mac"], g["address"]) for g in d["gone"]] == [(mac[5], "'"$P"'.5")], d["gone"]
'

# A scan stopped before its end records nothing: 5 comes back at .15 while
# a long scan runs, and the scan is interrupted. Without ARP first, the
# silent addresses keep it waiting for its whole timeout.
address 5 add 15
lab_reset
lab_exec env ZARVENT_ARP=none "$scan" -n --timeout 30000 --retries 0 "$P" 3 254 >"$out" 2>"$err" &
scan_pid=$!
for _ in $(seq 1 100); do
  # Stop it once it is under way: its namespace's neighbour table shows
  # the sweep has begun.
  lab_exec ip neigh show | grep -q . && break
  sleep 0.05
done
# TERM, as a background job of a script ignores INT.
kill -TERM "$scan_pid"
wait "$scan_pid"
stopped=$?
lab_exec "$scan" --devices --format json >"$out" 2>"$err"
status=$?
name="a stopped scan records nothing: .15 is not in the inventory"
problem=$(python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
by = {x["mac"]: x for x in d["devices"]}
assert sorted(by) == sorted(sys.argv[3:]), sorted(by)
assert by[sys.argv[3]]["address"] == sys.argv[2] + ".5", by[sys.argv[3]]
' "$out" "$P" "${LAB_IFACE_MAC[5]}" "${LAB_IFACE_MAC[3]}" \
  "${LAB_IFACE_MAC[4]}" "${LAB_IFACE_MAC[6]}" 2>&1)
if [ "$stopped" -eq 0 ] || [ "$status" -ne 0 ] || [ -n "$problem" ]; then
  fail "$name" "scan status $stopped, --devices status $status" "$problem" "$(head -c 600 "$out")"
else
  pass "$name"
fi

# --devices as CSV, with the MAC written as in the other outputs.
lab_exec "$scan" --devices --format csv >"$out" 2>"$err"
check "--devices --format csv: header and the moved device's row" \
  grep -q "^${LAB_IFACE_MAC[4]},$P.14,,,,[0-9T:-]*Z,[0-9T:-]*Z,,"$'\r'"$" "$out"

# --wake: a listener on host 3's link takes every datagram to UDP port 9.
lab_spawn 3 python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", 9))
with open(sys.argv[1], "a") as f:
    print("ready", file=f, flush=True)
    while True:
        data, peer = s.recvfrom(2048)
        print(data.hex(), file=f, flush=True)
' "$LAB_DIR/wake.log"
for _ in $(seq 1 100); do grep -q ready "$LAB_DIR/wake.log" 2>/dev/null && break; sleep 0.05; done
mac3=$(echo "${LAB_IFACE_MAC[3]}" | tr -d '-' | tr 'A-F' 'a-f')
magic="ffffffffffff$(printf "$mac3%.0s" $(seq 1 16))"
received() { grep -c "^$magic$" "$LAB_DIR/wake.log"; }
wait_received() {  # N: until N packets have come, or 5 seconds
  for _ in $(seq 1 100); do [ "$(received)" -ge "$1" ] && return 0; sleep 0.05; done
  return 1
}

lab_exec "$scan" --wake "${LAB_IFACE_MAC[3]}" >"$out" 2>"$err"
status=$?
if [ "$status" -ne 0 ] || ! wait_received 1; then
  fail "--wake MAC: the magic packet arrives byte for byte" "status $status" "$(cat "$err")" \
    "$(cat "$LAB_DIR/wake.log")"
else
  pass "--wake MAC: the magic packet arrives byte for byte"
fi
lab_exec "$scan" --wake "$P.3" >"$out" 2>"$err"
status=$?
if [ "$status" -ne 0 ] || ! wait_received 2; then
  fail "--wake ADDRESS: the MAC from the inventory" "status $status" "$(cat "$err")"
else
  pass "--wake ADDRESS: the MAC from the inventory"
fi

# Refused: exit 2, a message, nothing sent.
for bad in 00-00-00-00-00-00 FF-FF-FF-FF-FF-FF 10.213.7 "$P.99"; do
  lab_exec "$scan" --wake "$bad" >"$out" 2>"$err"
  status=$?
  check "--wake $bad: exit 2 with a message ($(cat "$err"))" test "$status" = 2 -a -s "$err"
done
lab_exec "$scan" --forget 01-00-5E-00-00-01 >"$out" 2>"$err"
check "--forget of a group MAC: exit 2" test "$?" = 2 -a -s "$err"
sleep 0.3
check "nothing sent for the refused ones" test "$(grep -vc ready "$LAB_DIR/wake.log")" = 2
# A MAC the inventory has never seen: sent on every network of the scanner
# (here the lab's one), not refused.
lab_exec "$scan" --wake 0A-0B-0C-0D-0E-0F >"$out" 2>"$err"
status=$?
unseen="ffffffffffff$(printf '0a0b0c0d0e0f%.0s' $(seq 1 16))"
for _ in $(seq 1 100); do grep -q "^$unseen$" "$LAB_DIR/wake.log" && break; sleep 0.05; done
check "--wake for a MAC never seen: sent on the lab's network ($(cat "$out" "$err"))" \
  test "$status" = 0 -a "$(grep -c "^$unseen$" "$LAB_DIR/wake.log")" = 1 -a \
  "$(cat "$out")" = "已向网络 $P.0/24（eth0）广播唤醒包 (0A-0B-0C-0D-0E-0F)"

lab_exec "$scan" --forget "${LAB_IFACE_MAC[6]}" >"$out" 2>"$err"
check "--forget MAC: exit 0" test "$?" = 0
lab_exec "$scan" --devices >"$out" 2>"$err"
check "--devices: the forgotten device is gone from the list" \
  bash -c '! grep -q "^$1" "$2" && grep -q "^共 3 台设备$" "$2"' _ "${LAB_IFACE_MAC[6]}" "$out"

# --- An ordinary user, with the helper installed as the package installs it:
# unprivileged ICMP closed (Debian 12: the helper) records every device as
# new in the user's own inventory; open (Debian 13, Ubuntu, Fedora: the
# datagram socket, ARP through the helper) finds them known.
setcap cap_net_raw+ep "$LAB_DIR/zarvent-icmp-helper" || exit 1
as_nobody() {
  lab_reset
  lab_exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env XDG_STATE_HOME="$LAB_NOBODY_STATE" "$scan" -n --timeout 500 --format json "$P" 3 20 \
    >"$out" 2>"$err"
  status=$?
}
lab_exec sysctl -qw net.ipv4.ping_group_range="1 0" || exit 1
as_nobody
lab_check_json "nobody, ping_group_range 1 0: every device new in nobody's inventory" '
for n in (3, 14, 6):
    assert h[n]["new"] is True and h[n]["first_seen"] == h[n]["last_seen"], h[n]
'
check "nobody's inventory is nobody's own" \
  test "$(stat -c %U "$LAB_NOBODY_STATE/zarvent/devices.db")" = nobody
sleep 1.1  # a later second for the second scan's time
lab_exec sysctl -qw net.ipv4.ping_group_range="0 2147483647" || exit 1
as_nobody
lab_check_json "nobody, ping_group_range open: the same devices known" '
for n in (3, 14, 6):
    assert h[n]["new"] is False and h[n]["first_seen"] < h[n]["last_seen"], h[n]
'
setcap -r "$LAB_DIR/zarvent-icmp-helper"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
