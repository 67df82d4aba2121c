#!/usr/bin/env bash
# --wake on a machine whose VPN split the address space into two on-link
# routes (0.0.0.0/1 and 128.0.0.0/1 without a gateway), with devices
# recorded at 8.8.8.8 and 200.1.2.3, at the far end of a /30 and inside an
# address's /7: every one is refused with a message and exit 2, and a
# capture of every interface of the scanner's namespace sees nothing but the
# wakes to the lab's own /24, which a listener on the link receives byte for
# byte. As root and as nobody. The routes and addresses are the lab
# namespace's, on its lab interface: nothing can leave the lab.
# Usage: wake_routes_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: wake_routes_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
lab_require dnsmasq python3 setpriv setcap

LAB_HOSTS="
1   02:5a:00:00:00:01  -                scanner
2   02:5a:00:00:00:02  ns.lab.example   dns
3   00:1b:21:0a:0b:03  -                echo
254 02:5a:00:00:00:fe  -                deafdns
"
lab_up_with_scanner "$scan_bin"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_STATE_HOME="$LAB_NOBODY_STATE")

# Planted rows: MAC, address, the refusal's words.
planted=(
  "02:5a:00:08:08:08 8.8.8.8 本机没有包含 8.8.8.8 的局域网"
  "02:5a:00:c8:01:03 200.1.2.3 本机没有包含 200.1.2.3 的局域网"
  "02:5a:00:0a:d6:02 10.214.0.2 所在的网络 10.214.0.0/30（eth0）是点对点链路"
  "02:5a:00:65:02:03 101.2.3.4 所在的网络 100.0.0.0/7（eth0）的前缀短于 /8"
)

# plant DB: the rows above into the inventory DB, as a scan would have left
# them (the caller runs it as the file's owner).
plant() {
  python3 - "$1" "${planted[@]}" <<'EOF'
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1])
now = int(time.time())
for row in sys.argv[2:]:
    mac, address = row.split()[:2]
    db.execute("INSERT INTO devices (mac, address, first_seen, last_seen) VALUES (?, ?, ?, ?)",
               (bytes.fromhex(mac.replace(":", "")), address, now, now))
db.commit()
EOF
}

# A scan records host 3 in root's inventory, and through the installed
# helper in nobody's; then the rows are planted.
setcap cap_net_raw+ep "$LAB_DIR/zarvent-icmp-helper" || exit 1
lab_exec sysctl -qw net.ipv4.ping_group_range="0 2147483647" || exit 1
lab_reset
lab_exec "$scan" -n --timeout 500 "$P" 3 3 >"$out" 2>"$err"
check "root's scan records host 3" grep -q "${LAB_IFACE_MAC[3]}" "$out"
lab_reset
lab_exec "${as_nobody[@]}" "$scan" -n --timeout 500 "$P" 3 3 >"$out" 2>"$err"
check "nobody's scan records host 3" grep -q "${LAB_IFACE_MAC[3]}" "$out"
setcap -r "$LAB_DIR/zarvent-icmp-helper"
plant "$XDG_STATE_HOME/zarvent/devices.db" || exit 1
"${as_nobody[@]}" bash -c "cd /; $(declare -p planted); $(declare -f plant); plant \"\$1\"" _ \
  "$LAB_NOBODY_STATE/zarvent/devices.db" || exit 1

# The split routes, a /30 and a /7 address, on the lab namespace's eth0.
for route in 0.0.0.0/1 128.0.0.0/1; do
  ip -n "$LAB_NS" route add "$route" dev eth0 || exit 1
done
ip -n "$LAB_NS" addr add 10.214.0.1/30 dev eth0 || exit 1
ip -n "$LAB_NS" addr add 100.100.0.1/7 dev eth0 || exit 1
for address in 8.8.8.8 200.1.2.3; do
  check "the kernel reaches $address on link, without a gateway" \
    bash -c '[[ "$(ip -n "$1" route get "$2")" =~ ^"$2 dev eth0 " ]]' _ "$LAB_NS" "$address"
done

# The capture: every UDP datagram to port 9 that leaves by any interface of
# the scanner's namespace (loopback included), as "INTERFACE DESTINATION
# PAYLOAD-HEX".
capture="$LAB_DIR/capture.log"
lab_spawn "$LAB_SCANNER" python3 -c '
import socket, struct, sys
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
with open(sys.argv[1], "a") as f:
    print("ready", file=f, flush=True)
    while True:
        frame, where = s.recvfrom(65535)
        if where[2] != socket.PACKET_OUTGOING or len(frame) < 14 + 28:
            continue
        if struct.unpack("!H", frame[12:14])[0] != 0x0800:
            continue
        ip = frame[14:]
        header = (ip[0] & 15) * 4
        if ip[9] != 17 or struct.unpack("!H", ip[header + 2:header + 4])[0] != 9:
            continue
        print(where[0], socket.inet_ntoa(ip[16:20]), ip[header + 8:].hex(), file=f, flush=True)
' "$capture"
# The listener on host 3's link.
listener="$LAB_DIR/listener.log"
lab_spawn 3 python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 9))
with open(sys.argv[1], "a") as f:
    print("ready", file=f, flush=True)
    while True:
        print(s.recv(2048).hex(), file=f, flush=True)
' "$listener"
for log in "$capture" "$listener"; do
  for _ in $(seq 1 200); do grep -q ready "$log" 2>/dev/null && break; sleep 0.05; done
  grep -q ready "$log" || { fail "the capture and the listener start" "$log"; exit 1; }
done

magic_of() {  # MAC (any notation): the magic packet in hex
  local mac
  mac=$(echo "$1" | tr -d ':-' | tr 'A-F' 'a-f')
  echo "ffffffffffff$(printf "$mac%.0s" $(seq 1 16))"
}
magic3=$(magic_of "${LAB_IFACE_MAC[3]}")
lines() { grep -vc ready "$1"; }
wait_lines() {  # FILE N: until FILE holds N lines besides "ready", or 5 seconds
  for _ in $(seq 1 100); do [ "$(lines "$1")" -ge "$2" ] && return 0; sleep 0.05; done
  return 1
}

sent=0
for who in root nobody; do
  run=(lab_exec)
  [ "$who" = nobody ] && run=(lab_exec "${as_nobody[@]}")
  for row in "${planted[@]}"; do
    read -r mac address words <<<"$row"
    for given in "$address" "$mac"; do
      "${run[@]}" "$scan" --wake "$given" >"$out" 2>"$err"
      status=$?
      name="$who: --wake $given (a device last seen at $address) is refused: exit 2, the reason"
      if [ "$status" -ne 2 ] || ! grep -qF "无法唤醒：" "$err" || ! grep -qF "$words" "$err" ||
        [ -s "$out" ]; then
        fail "$name" "status $status" "$(cat "$err")" "$(cat "$out")"
      else
        pass "$name"
      fi
    done
  done
  # The wake to the lab's /24 still goes, and it comes last: once the
  # capture shows it, it has shown everything sent before it.
  "${run[@]}" "$scan" --wake "$P.3" >"$out" 2>"$err"
  status=$?
  sent=$((sent + 1))
  name="$who: --wake $P.3 reaches the listener on the /24 byte for byte"
  if [ "$status" -ne 0 ] || ! wait_lines "$listener" "$sent" ||
    [ "$(grep -c "^$magic3$" "$listener")" -ne "$sent" ]; then
    fail "$name" "status $status" "$(cat "$err")" "$(cat "$listener")"
  else
    pass "$name"
  fi
  wait_lines "$capture" "$sent"
  name="$who: nothing but the /24's wakes left the scanner's namespace"
  expected=$(for _ in $(seq 1 "$sent"); do echo "eth0 $P.255 $magic3"; done)
  got=$(grep -v ready "$capture")
  if [ "$got" != "$expected" ]; then
    fail "$name" "$(diff <(echo "$expected") <(echo "$got"))"
  else
    pass "$name"
  fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
