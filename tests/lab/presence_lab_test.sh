#!/usr/bin/env bash
# zarvent-scan on a lab LAN of hosts that hold their address without answering
# ping: presence from the neighbour table (no ARP of our own), the STALE entry
# of a host that has left, a locally administered MAC, --present, -n and
# --localnet; on every path that sends ARP (root's own packet sockets, the
# datagram socket with the helper's ARP, the helper alone; as root and as an
# ordinary user), an address conflict, silent hosts from an empty table and
# from STALE entries, and a host that loses the first ARP request.
# Usage: presence_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: presence_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
lab_require dnsmasq python3 nft setpriv setcap

LAB_HOSTS=$LAB_PRESENCE_HOSTS
lab_up_with_scanner "$scan_bin"

# run PATH ARGS...: one scan as root in the scanner's namespace on PATH:
# fallback (own raw socket, no ARP: the neighbour table), own (raw socket and
# packet sockets of its own), datagram (datagram socket, ARP through the
# helper), helper (echo and ARP through the helper). The neighbour table is
# as the caller left it.
run() {
  local path=$1
  shift
  local -a how
  case "$path" in
    fallback) how=(ZARVENT_ICMP_SOCKET=raw ZARVENT_ARP=none) ;;
    own) how=(ZARVENT_ICMP_SOCKET=raw ZARVENT_ARP=own) ;;
    datagram) how=(ZARVENT_ICMP_SOCKET=datagram ZARVENT_ARP=helper) ;;
    helper) how=(ZARVENT_ICMP_SOCKET=helper) ;;
  esac
  lab_exec env "${how[@]}" "$scan" "$@" >"$out" 2>"$err"
  status=$?
}

# as_nobody ARGS...: one scan as the user nobody, on whatever path it finds.
as_nobody() {
  lab_exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env XDG_STATE_HOME="$LAB_NOBODY_STATE" "$scan" "$@" >"$out" 2>"$err"
  status=$?
}

# Root may open datagram ICMP sockets here (for the datagram rows).
lab_exec sysctl -qw net.ipv4.ping_group_range="0 2147483647" || exit 1

twin=$(echo 02:5a:00:00:01:16 | tr 'a-f:' 'A-F-')

# --- Without the helper's ARP, from an empty neighbour table (the cold case):
# our echo request makes the kernel resolve every on-link target, and a reply
# confirmed during this scan makes a silent host present.
lab_reset
run fallback --format json "$P.20-$P.25"
lab_check_json "cold neighbour table: hosts that ignore ping are present" '
assert d["answered"] == 3 and d["total"] == 6, (d["answered"], d["total"])
s = h[20]
assert (s["answered"], s["present"], s["state"]) == (False, True, "网络断开"), s
assert (s["name"], s["name_source"]) == ("silent.lab.example", "resolver"), s
assert s["mac"] == mac[20] and s["macs"] == [mac[20]] and s["mac_local"] is True, s
assert (h[21]["present"], h[21]["name"], h[21]["name_source"], h[21]["mac"]) == (True, "", None, mac[21]), h[21]
assert h[22]["answered"] and h[22]["mac"] in (mac[22], "'"$twin"'"), h[22]
assert (h[23]["present"], h[23]["mac"], h[23]["macs"]) == (False, "", []), h[23]
assert h[24]["answered"] and h[24]["mac_local"] is True and h[24]["name"] == "phone.lab.example", h[24]
assert h[25]["answered"] and h[25]["mac_local"] is False and h[25]["name_source"] is None, h[25]
'

# --- A STALE entry left by a host that has gone is no evidence; neither is
# the STALE entry of a host still there (the kernel waits 5 s before it asks
# again): the fallback's blind spot.
lab_reset
lab_stale 23
lab_stale 21
run fallback --format json "$P.20-$P.25"
lab_check_json "STALE entries: a gone host is not present" '
assert (h[23]["present"], h[23]["mac"]) == (False, ""), h[23]
assert h[21]["present"] is False, ("the fallback cannot see a host whose entry was STALE", h[21])
assert h[20]["present"] is True, h[20]
'

# --- -n: no names from anywhere; presence and MACs stay.
lab_reset
run fallback -n --format json "$P.20-$P.25"
lab_check_json "-n: no names, presence and MACs stay" '
assert all(x["name"] == "" and x["name_source"] is None for x in d["hosts"]), d["hosts"]
assert h[20]["present"] and h[20]["mac"] == mac[20], h[20]
assert h[24]["answered"] and h[24]["mac"] == mac[24], h[24]
'

# --- --present in text: the addresses in use, silent ones with name and MAC;
# the count lines count the rows printed (the gone host's is not).
lab_reset
run fallback --present "$P.20-$P.25"
name="--present: answered and ARP-only hosts, in text"
wanted=$(printf '1\t%s\t网络断开\tsilent.lab.example\t%s\n2\t%s\t网络断开\t无\t%s\n' \
  "$P.20" "${LAB_IFACE_MAC[20]}" "$P.21" "${LAB_IFACE_MAC[21]}")
got=$(head -n 2 "$out")
if [ "$status" -ne 0 ]; then
  fail "$name" "exit status $status" "$(head -c 400 "$err")"
elif [ "$got" != "$wanted" ] || grep -q "$P.23	" "$out" ||
  [ "$(grep -c "^[0-9]" "$out")" != 5 ] ||
  [ "$(tail -n 2 "$out")" != "$(printf '  检测结果：2个IP不能Ping通\n 共5行,其中3个IP能Ping通')" ]; then
  fail "$name" "$(cat "$out")"
else
  pass "$name"
fi

# --- --localnet inside the scanner's namespace: its /24 without the network
# and broadcast addresses; a network above /16 beside it is left out with a
# message.
ip -n "$LAB_NS" link add zpbig0 type veth peer name zpbig1 &&
  ip -n "$LAB_NS" addr add 172.16.9.1/12 dev zpbig0 &&
  ip -n "$LAB_NS" link set zpbig0 up
lab_reset
run fallback --localnet -n --timeout 500 --format json
lab_check_json "--localnet: the scanner's own /24" '
addresses = [x["address"] for x in d["hosts"]]
p = "'"$P"'"
assert d["total"] == 254 and addresses[0] == p + ".1" and addresses[-1] == p + ".254", addresses[:2]
assert h[20]["present"] and h[1]["answered"], (h[20], h[1])
'
name="--localnet: a network above /16 is named and left out"
if grep -qF "接口 zpbig0 的网络 172.16.0.0/12 大于 /16，未扫描；请直接输入要扫描的范围" "$err"; then
  pass "$name"
else
  fail "$name" "stderr: $(head -c 400 "$err")"
fi
ip -n "$LAB_NS" link del zpbig0

# --- Every path that sends ARP (root's needs no capability on the helper):
# the two holders of one address, silent hosts from an empty neighbour table
# and from STALE entries (which the fallback cannot see), a host that loses
# the first ARP request, and a gone host's STALE entry.
cold_checks='
assert sorted(h[22]["macs"]) == sorted([mac[22], "'"$twin"'"]), h[22]
assert h[22]["answered"] and h[22]["mac"] in h[22]["macs"], h[22]
assert (h[20]["present"], h[20]["answered"], h[20]["mac"]) == (True, False, mac[20]), h[20]
assert (h[20]["name"], h[20]["name_source"]) == ("silent.lab.example", "resolver"), h[20]
assert (h[21]["present"], h[21]["macs"]) == (True, [mac[21]]), h[21]
assert (h[23]["present"], h[23]["macs"]) == (False, []), h[23]
assert (h[26]["present"], h[26]["answered"], h[26]["macs"]) == (True, False, [mac[26]]), h[26]
assert h[24]["answered"] and h[25]["answered"], (h[24], h[25])
assert d["answered"] == 3 and d["total"] == 7, (d["answered"], d["total"])
'
stale_checks='
assert (h[21]["present"], h[21]["mac"]) == (True, mac[21]), h[21]
assert (h[20]["present"], h[20]["mac"]) == (True, mac[20]), h[20]
assert (h[23]["present"], h[23]["mac"]) == (False, ""), h[23]
assert sorted(h[22]["macs"]) == sorted([mac[22], "'"$twin"'"]), h[22]
assert h[26]["present"], h[26]
'
for path in own datagram helper; do
  lab_reset
  run "$path" --format json "$P.20-$P.26"
  lab_check_json "$path ARP, empty neighbour table: conflict, silent and lossy hosts present" "$cold_checks"
  lab_reset
  lab_stale 21
  lab_stale 20
  lab_stale 23
  run "$path" --format json "$P.20-$P.26"
  lab_check_json "$path ARP, STALE entries: silent hosts present, a gone host not" "$stale_checks"
done

# --- An ordinary user, with the helper installed as the package installs it
# (cap_net_raw on the file): with unprivileged ICMP open (Debian 13, Ubuntu,
# Fedora) the scan pings on the datagram socket and asks by ARP through the
# helper; closed (Debian 12), the helper does both. Host 20 from an empty
# table, 21 from a STALE entry, 23 gone.
setcap cap_net_raw+ep "$LAB_DIR/zarvent-icmp-helper" || exit 1
for range in "0 2147483647" "1 0"; do
  lab_exec sysctl -qw net.ipv4.ping_group_range="$range" || exit 1
  lab_reset
  lab_stale 21
  lab_stale 23
  as_nobody --format json "$P.20-$P.26"
  lab_check_json "nobody, ping_group_range $range: ARP through the installed helper" "$stale_checks"'
assert (h[20]["name"], h[20]["answered"]) == ("silent.lab.example", False), h[20]
assert h[24]["answered"] and d["answered"] == 3, d["answered"]
'
done
setcap -r "$LAB_DIR/zarvent-icmp-helper"
lab_exec sysctl -qw net.ipv4.ping_group_range="0 2147483647" || exit 1

# The conflict in text: the row still counts as answered, the other MAC is in
# the JSON only; the present list has both silent hosts.
lab_reset
run helper --present -n "$P.20-$P.25"
name="helper ARP: --present -n lists the silent hosts and the conflict"
if [ "$status" -ne 0 ]; then
  fail "$name" "exit status $status" "$(head -c 400 "$err")"
elif ! grep -q "^[0-9]*	$P.20	网络断开	无	${LAB_IFACE_MAC[20]}\$" "$out" ||
  ! grep -q "^[0-9]*	$P.21	网络断开	无	${LAB_IFACE_MAC[21]}\$" "$out" ||
  ! grep -q "^[0-9]*	$P.22	连接成功	" "$out" || grep -q "	$P.23	" "$out"; then
  fail "$name" "$(cat "$out")"
else
  pass "$name"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
