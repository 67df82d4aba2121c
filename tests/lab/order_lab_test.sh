#!/usr/bin/env bash
# The device inventory against scans that record out of order and against
# rows planted in its file. A scan whose resolver never answers sees the
# device at .3 and is held up; the device moves to .9; a second scan sees it
# there and records first; the held one records last: the device stays at
# .9, neither scan reports a move back, and --wake to .9 goes out. Then rows
# with escape sequences, BEL, a right-to-left override and an address with a
# line break in the file: --devices and --changes print none of them raw.
# As root and as nobody (unprivileged ICMP closed: the helper sweeps; open:
# the datagram socket, ARP through the helper).
# Usage: order_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: order_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
lab_require dnsmasq python3 setpriv setcap

LAB_HOSTS="
1   02:5a:00:00:00:01  -                scanner
2   02:5a:00:00:00:02  ns.lab.example   dns
3   02:5a:00:00:00:03  -                echo
254 02:5a:00:00:00:fe  -                deafdns
"
lab_up_with_scanner "$scan_bin"
# Every scan's resolver is the one that never answers: a scan with names is
# held up for the resolver's whole timeout, one with -n is not.
lab_dns deaf
setcap cap_net_raw+ep "$LAB_DIR/zarvent-icmp-helper" || exit 1
device=${LAB_IFACE_MAC[3]}
slow_out="$LAB_DIR/slow.out" slow_err="$LAB_DIR/slow.err"

address() {  # ACTION N: add or del the device's address .N
  lab_host_exec 3 ip addr "$1" "$P.$2/24" dev eth0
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

# The scanner has asked its resolver: the deaf server's address is
# resolved, which only the name lookup needs (the sweep covers .3 to .9).
resolver_asked() { lab_exec ip neigh show "$P.254" | grep -q lladdr; }

# as USER CMD...: CMD in the scanner's namespace as root or nobody, with
# that user's inventory.
as() {
  local user=$1
  shift
  if [ "$user" = root ]; then
    lab_exec "$@"
  else
    lab_exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env XDG_STATE_HOME="$LAB_NOBODY_STATE" "$@"
  fi
}
state_of() { if [ "$1" = root ]; then echo "$XDG_STATE_HOME"; else echo "$LAB_NOBODY_STATE"; fi; }

# check_json NAME FILE PYTHON [ARG...]: PYTHON, given FILE's JSON as d, its
# hosts by last octet as h and ARGs from sys.argv[3], neither raises nor
# prints.
check_json() {
  local name=$1 file=$2 code=$3 problem
  shift 3
  problem=$(python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
h = {int(x["address"].rsplit(".", 1)[1]): x for x in d.get("hosts", [])}
try:
    exec(sys.argv[2])
except Exception as e:
    print(type(e).__name__, e)
' "$file" "$code" "$@" 2>&1)
  if [ -z "$problem" ]; then pass "$name"; else fail "$name" "$problem" "$(head -c 1500 "$file")"; fi
}

out_of_order() {  # USER LABEL
  local user=$1 label=$2 slow_pid slow_status held
  rm -f "$(state_of "$user")"/zarvent/devices.db*
  # The inventory knows the device at .3 first.
  lab_reset
  as "$user" "$scan" -n --timeout 500 "$P" 3 9 >"$out" 2>"$err"
  as "$user" "$scan" --devices --format json >"$out" 2>"$err"
  check_json "$label: a first scan records the device at .3" "$out" '
assert [(x["mac"], x["address"]) for x in d["devices"]] == [("'"$device"'", "'"$P"'.3")], d
'
  lab_reset
  # Started as a plain command: its pid is the scan's own.
  if [ "$user" = root ]; then
    ip netns exec "$LAB_NS" "$scan" --timeout 500 --format json "$P" 3 9 \
      >"$slow_out" 2>"$slow_err" &
  else
    ip netns exec "$LAB_NS" setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env XDG_STATE_HOME="$LAB_NOBODY_STATE" "$scan" --timeout 500 --format json "$P" 3 9 \
      >"$slow_out" 2>"$slow_err" &
  fi
  slow_pid=$!
  if ! until_true 100 resolver_asked; then
    fail "$label: the slow scan never asked its resolver" "$(head -c 400 "$slow_err")"
    kill -TERM "$slow_pid"
    wait "$slow_pid"
    return
  fi
  # It saw the device at .3 before it asked; the move and the second scan
  # come in a later second.
  sleep 1.1
  address del 3 && address add 9
  lab_reset
  as "$user" "$scan" -n --timeout 500 --format json "$P" 3 9 >"$out" 2>"$err"
  status=$?
  kill -0 "$slow_pid" 2>/dev/null
  held=$?
  wait "$slow_pid"
  slow_status=$?
  if [ "$held" -ne 0 ]; then
    fail "$label: the slow scan was still held up when the quick one recorded" \
      "it ended before; its resolver answered?" "$(head -c 400 "$slow_err")"
  fi
  if [ "$status" -ne 0 ]; then
    fail "$label: the quick scan" "exit status $status" "$(head -c 400 "$err")"
  else
    check_json "$label: the quick scan sees the device moved from .3 to .9" "$out" '
assert h[9]["mac"] == "'"$device"'" and h[9]["previous_address"] == "'"$P"'.3", h[9]
'
  fi
  cp "$out" "$LAB_DIR/quick.out"
  if [ "$slow_status" -ne 0 ]; then
    fail "$label: the slow scan" "exit status $slow_status" "$(head -c 400 "$slow_err")"
  else
    check_json "$label: the slow scan, recorded last, saw it at .3 and reports no move back" \
      "$slow_out" '
assert h[3]["mac"] == "'"$device"'", h[3]
assert h[3]["new"] is False and h[3]["previous_address"] is None, h[3]
assert d["gone"] == [], d["gone"]
'
  fi
  as "$user" "$scan" --devices --format json >"$out" 2>"$err"
  check_json "$label: --devices keeps the newest sighting: at .9, at the quick scan's time" "$out" '
quick = {x["address"]: x for x in json.load(open(sys.argv[3]))["hosts"]}["'"$P"'.9"]
assert [(x["mac"], x["address"]) for x in d["devices"]] == [("'"$device"'", "'"$P"'.9")], d
assert d["devices"][0]["last_seen"] == quick["last_seen"], (d, quick)
assert d["devices"][0]["first_seen"] < quick["last_seen"], (d, quick)
' "$LAB_DIR/quick.out"
  as "$user" "$scan" --wake "$P.9" >"$out" 2>"$err"
  status=$?
  check "$label: --wake $P.9 goes out (status $status: $(cat "$err"))" \
    grep -qF "已向 $P.9 所在的网络发送唤醒包 ($device)" "$out"
  as "$user" "$scan" --wake "$P.3" >"$out" 2>"$err"
  check "$label: --wake $P.3 finds no device there now" test "$?" = 2
  address del 9 && address add 3
}

lab_exec sysctl -qw net.ipv4.ping_group_range="1 0" || exit 1
out_of_order root "root"
out_of_order nobody "nobody, ping_group_range 1 0"
lab_exec sysctl -qw net.ipv4.ping_group_range="0 2147483647" || exit 1
out_of_order nobody "nobody, ping_group_range open"

# --- Planted rows: names and vendors with control, format and invisible
# characters, and an address with a line break, as a file written before
# such names were refused or edited by hand.
plant() {  # USER
  as "$1" python3 -c '
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
p = sys.argv[2]
rows = [
    ("025a00000101", p + ".5", "\x1b]0;owned\x07\x1b[31mred", "Evil\x1b[2J"),
    ("025a00000102", p + ".6", "\u202emoc.elgoog", "Ok\u200bVendor"),
    ("025a00000103", p + ".7\nforged\tline", "line", ""),
    ("025a00000104", p + ".8", "bell\x07", "\u202eVendor"),
]
for mac, address, name, vendor in rows:
    db.execute("INSERT OR REPLACE INTO devices (mac, address, name, name_source, vendor,"
               " first_seen, last_seen) VALUES (?, ?, ?, 1, ?, 100, 200)",
               (bytes.fromhex(mac), address, name, vendor))
db.commit()
' "$(state_of "$1")/zarvent/devices.db" "$P"
}

# raw_free NAME FILE: FILE holds no ESC, BEL, RLO nor the planted line.
raw_free() {
  local name=$1 file=$2 problem
  problem=$(python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
for bad in (b"\x1b", b"\x07", "\u202e".encode(), b"forged", b"\xe2\x80\x8b"):
    if bad in data:
        print("holds", bad)
' "$file")
  if [ -z "$problem" ]; then pass "$name"; else fail "$name" "$problem" "$(head -c 600 "$file" | od -c | head -20)"; fi
}

planted() {  # USER LABEL
  local user=$1 label=$2 format
  plant "$user" || { fail "$label: planting the rows"; return; }
  for format in text csv json; do
    as "$user" "$scan" --devices --format "$format" >"$out" 2>"$err"
    status=$?
    check "$label: --devices --format $format exits 0 ($(head -c 200 "$err"))" test "$status" = 0
    raw_free "$label: --devices --format $format prints nothing raw" "$out"
  done
  check_json "$label: --devices lists the planted rows checked, not the one without an address" \
    <(as "$user" "$scan" --devices --format json) '
by = {x["mac"]: x for x in d["devices"]}
assert "02-5A-00-00-01-03" not in by, by
assert by["02-5A-00-00-01-01"]["name"] == "" and by["02-5A-00-00-01-01"]["vendor"] == "", by
assert by["02-5A-00-00-01-02"]["name"] == "" and by["02-5A-00-00-01-02"]["vendor"] == "OkVendor", by
assert by["02-5A-00-00-01-04"]["name"] == "" and by["02-5A-00-00-01-04"]["vendor"] == "", by
'
  lab_reset
  as "$user" "$scan" -n --timeout 500 --changes "$P" 3 9 >"$out" 2>"$err"
  status=$?
  check "$label: --changes exits 0 ($(head -c 200 "$err"))" test "$status" = 0
  raw_free "$label: --changes prints nothing raw" "$out"
  check "$label: --changes lists the three planted devices gone" \
    test "$(grep -c "^已离线	$P\.[568]	02-5A-00-00-01-0[124]	无	" "$out")" = 3
  lab_reset
  as "$user" "$scan" -n --timeout 500 --format json "$P" 3 9 >"$out" 2>"$err"
  raw_free "$label: a scan's JSON gone list prints nothing raw" "$out"
  # The row's address is unusable: the device's network is not known, so
  # the wake goes to every network of ours, never to the forged text.
  as "$user" "$scan" --wake 02-5A-00-00-01-03 >"$out" 2>"$err"
  check "$label: --wake to the row without an address goes to our network only ($(cat "$out" "$err"))" \
    test "$?" = 0 -a "$(cat "$out")" = "已向网络 $P.0/24（eth0）广播唤醒包 (02-5A-00-00-01-03)"
}

planted root "root"
lab_exec sysctl -qw net.ipv4.ping_group_range="1 0" || exit 1
planted nobody "nobody, ping_group_range 1 0"
setcap -r "$LAB_DIR/zarvent-icmp-helper"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
