#!/usr/bin/env bash
# zarvent-scan through the helper, which sends ARP, on a lab LAN where two
# devices hold one address (a conflict) and one host has two interfaces on
# the link with an address on each: it answers ARP for both addresses from
# both (arp_ignore 0, Linux's default), which is no conflict. JSON, CSV and
# text.
# Usage: conflict_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: conflict_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
lab_require dnsmasq python3

# 22 and its twin hold one address; 25 is alone on its address.
LAB_HOSTS="
1   02:5a:00:00:00:01  -                scanner
2   02:5a:00:00:00:02  ns.lab.example   dns
22  02:5a:00:00:00:16  -                echo conflict 02:5a:00:00:01:16
25  00:1b:21:0a:0b:19  -                echo
254 02:5a:00:00:00:fe  -                deafdns
"
lab_up_with_scanner "$scan_bin"

# The two-interface host: eth0 holds .30, eth1 .31, both plugged into the
# lab's bridge. No reverse-path filter, which would drop the requests that
# come in on the interface its route to the scanner does not use.
multi_ns="${LAB_ID}h30"
first_card=02:5a:00:00:00:1e second_card=02:5a:00:00:01:1e
if ! _lab_plug "$multi_ns" p30 "$first_card" 30 ||
  ! _lab ip -n "$LAB_BRIDGE_NS" link add p31 type veth peer name eth1 netns "$multi_ns" ||
  ! _lab ip -n "$LAB_BRIDGE_NS" link set p31 master br0 up ||
  ! _lab ip -n "$multi_ns" link set eth1 address "$second_card" ||
  ! _lab ip -n "$multi_ns" addr add "$P.31/24" dev eth1 ||
  ! _lab ip -n "$multi_ns" link set eth1 up ||
  ! _lab ip netns exec "$multi_ns" sysctl -qw net.ipv4.conf.all.rp_filter=0 \
    net.ipv4.conf.eth0.rp_filter=0 net.ipv4.conf.eth1.rp_filter=0; then
  echo "could not build the two-interface host"
  exit 1
fi
twin=$(_lab_mac_text 02:5a:00:00:01:16)
cards="$(_lab_mac_text "$first_card") $(_lab_mac_text "$second_card")"

# run ARGS...: one scan through the helper (root's needs no capability on
# the file), from an empty neighbour table. -n: an answering host's record
# is complete at its echo answer, often before the helper has asked for it by
# ARP; the replies that come later must still count.
run() {
  lab_reset
  lab_exec env ZARVENT_ICMP_SOCKET=helper "$scan" -n "$@" "$P.20-$P.32" >"$out" 2>"$err"
  status=$?
}

run --format json
lab_check_json "json: two devices on one address are a conflict, two interfaces of one host are not" '
twin, cards = "'"$twin"'", "'"$cards"'".split()
assert sorted(h[22]["macs"]) == sorted([mac[22], twin]) and h[22]["conflict"] is True, h[22]
for n in (30, 31):
    assert h[n]["answered"] and sorted(h[n]["macs"]) == sorted(cards), h[n]
    assert h[n]["conflict"] is False, h[n]
assert (h[25]["macs"], h[25]["conflict"]) == ([mac[25]], False), h[25]
assert (h[32]["macs"], h[32]["conflict"]) == ([], False), h[32]
'

run --format csv
name="csv: the conflict column"
problem=$(python3 -c '
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="", encoding="utf-8")))
by = {r["address"].rsplit(".", 1)[1]: r for r in rows}
twin, cards = sys.argv[2], sys.argv[3].split()
keys = list(rows[0])
assert keys[keys.index("macs") + 1] == "conflict", keys
assert by["22"]["conflict"] == "true" and twin in by["22"]["macs"].split(), by["22"]
for n in ("30", "31"):
    assert by[n]["conflict"] == "false" and sorted(by[n]["macs"].split()) == sorted(cards), by[n]
assert by["25"]["conflict"] == "false", by["25"]
' "$out" "$twin" "$cards" 2>&1)
if [ "$status" -ne 0 ]; then
  fail "$name" "exit status $status" "$(head -c 400 "$err")"
elif [ -n "$problem" ]; then
  fail "$name" "$problem" "$(cat "$out")"
else
  pass "$name"
fi

# Text: the conflict's row ends with one more column, "IP地址冲突" and every
# MAC; the two-interface host's rows keep the window's five.
run
name="text: a conflict column on the conflict's row only"
conflict_row=$(grep "^[0-9]*	$P.22	" "$out")
columns() { grep "^[0-9]*	$P.$1	" "$out" | awk -F'\t' '{print NF}'; }
if [ "$status" -ne 0 ]; then
  fail "$name" "exit status $status" "$(head -c 400 "$err")"
elif [ "$(columns 22)" != 6 ] || ! [[ "$conflict_row" == *"	IP地址冲突 "* ]] ||
  ! [[ "$conflict_row" == *"${LAB_IFACE_MAC[22]}"* && "$conflict_row" == *"$twin"* ]] ||
  [ "$(columns 30)" != 5 ] || [ "$(columns 31)" != 5 ] || [ "$(columns 25)" != 5 ] ||
  grep -q "$P.3[01]	.*冲突" "$out"; then
  fail "$name" "$(cat "$out")"
else
  pass "$name"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
