#!/usr/bin/env bash
# --wake for a MAC the inventory has never seen, from a scanner on two
# networks (the lab's /24 and a second link's /24, with a /30 beside them):
# the magic packet reaches a listener on each network byte for byte, and a
# capture of the scanner's namespace sees nothing else; --interface keeps it
# to one; a bad interface sends nothing. As root and as nobody. A device
# the inventory knows is woken on its own network, or on --interface's. Every
# network is the lab's: nothing can leave it.
# Usage: wake_any_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: wake_any_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
lab_require dnsmasq python3 setpriv

LAB_HOSTS="
1   02:5a:00:00:00:01  -                scanner
2   02:5a:00:00:00:02  ns.lab.example   dns
3   00:1b:21:0a:0b:03  -                echo
254 02:5a:00:00:00:fe  -                deafdns
"
lab_up_with_scanner "$scan_bin"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_STATE_HOME="$LAB_NOBODY_STATE")

# The second network: the scanner's l0 to a namespace of its own; and a /30
# on a third link, which has no broadcast to use.
second=10.95.0
far="${LAB_ID}w"
ip netns add "$far" || exit 1
LAB_ALL_NS+=("$far")
ip -n "$LAB_NS" link add l0 type veth peer name eth0 netns "$far" || exit 1
ip -n "$LAB_NS" addr add "$second.1/24" dev l0 || exit 1
ip -n "$far" addr add "$second.2/24" dev eth0 || exit 1
ip -n "$LAB_NS" link add p0 type veth peer name p1 || exit 1
ip -n "$LAB_NS" addr add 10.96.0.1/30 dev p0 || exit 1
for up in "$LAB_NS l0" "$far eth0" "$far lo" "$LAB_NS p0" "$LAB_NS p1"; do
  # shellcheck disable=SC2086
  ip -n ${up% *} link set ${up#* } up || exit 1
done

# The listeners, one on each network, and the capture: every UDP datagram
# to port 9 that leaves by any interface of the scanner's namespace, as
# "INTERFACE DESTINATION PAYLOAD-HEX".
listen='
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 9))
with open(sys.argv[1], "a") as f:
    print("ready", file=f, flush=True)
    while True:
        print(s.recv(2048).hex(), file=f, flush=True)
'
near_log="$LAB_DIR/near.log" far_log="$LAB_DIR/far.log" capture="$LAB_DIR/capture.log"
lab_spawn 3 python3 -c "$listen" "$near_log"
ip netns exec "$far" python3 -c "$listen" "$far_log" </dev/null >>"$LAB_DIR/far-listener.log" 2>&1 &
LAB_PIDS+=($!)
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
for log in "$near_log" "$far_log" "$capture"; do
  for _ in $(seq 1 200); do grep -q ready "$log" 2>/dev/null && break; sleep 0.05; done
  grep -q ready "$log" || { fail "the listeners and the capture start" "$log"; exit 1; }
done

lines() { grep -vc ready "$1"; }
wait_lines() {  # FILE N: until FILE holds N lines besides "ready", or 5 seconds
  for _ in $(seq 1 100); do [ "$(lines "$1")" -ge "$2" ] && return 0; sleep 0.05; done
  return 1
}
unknown=00:1b:21:77:66:55
magic="ffffffffffff$(printf '001b21776655%.0s' $(seq 1 16))"
sent_near="已向网络 $P.0/24（eth0）广播唤醒包 (00-1B-21-77-66-55)"
sent_far="已向网络 $second.0/24（l0）广播唤醒包 (00-1B-21-77-66-55)"

near=0 far_count=0 captured=()
for who in root nobody; do
  run=(lab_exec)
  [ "$who" = nobody ] && run=(lab_exec "${as_nobody[@]}")

  # Every network: both listeners, in the order of the interfaces.
  "${run[@]}" "$scan" --wake "$unknown" >"$out" 2>"$err"
  status=$?
  near=$((near + 1)) far_count=$((far_count + 1))
  captured+=("eth0 $P.255 $magic" "l0 $second.255 $magic")
  name="$who: --wake for an unknown MAC reaches both networks byte for byte and says so"
  if [ "$status" -ne 0 ] || [ "$(cat "$out")" != "$(printf '%s\n%s' "$sent_near" "$sent_far")" ] ||
    [ -s "$err" ] || ! wait_lines "$near_log" "$near" || ! wait_lines "$far_log" "$far_count" ||
    [ "$(grep -c "^$magic$" "$near_log")" -ne "$near" ] ||
    [ "$(grep -c "^$magic$" "$far_log")" -ne "$far_count" ]; then
    fail "$name" "status $status" "$(cat "$out" "$err")" "$(cat "$near_log" "$far_log")"
  else
    pass "$name"
  fi

  # Refused interfaces: nothing sent, exit 2, the reason.
  for refused in "p0|点对点链路" "lo|是环回接口" "nope0|没有名为 nope0 的网络接口" "eth0:1|--interface 需要网络接口的名称"; do
    "${run[@]}" "$scan" --wake "$unknown" --interface "${refused%%|*}" >"$out" 2>"$err"
    status=$?
    name="$who: --wake --interface ${refused%%|*} is refused: exit 2, the reason, nothing sent"
    if [ "$status" -ne 2 ] || ! grep -qF -- "${refused#*|}" "$err" || [ -s "$out" ]; then
      fail "$name" "status $status" "$(cat "$err" "$out")"
    else
      pass "$name"
    fi
  done

  # One interface: only its network's listener. It comes last, so once
  # the far listener has it, the capture holds everything sent before.
  "${run[@]}" "$scan" --wake "$unknown" --interface l0 >"$out" 2>"$err"
  status=$?
  far_count=$((far_count + 1))
  captured+=("l0 $second.255 $magic")
  name="$who: --interface l0 keeps the wake to that network"
  if [ "$status" -ne 0 ] || [ "$(cat "$out")" != "$sent_far" ] ||
    ! wait_lines "$far_log" "$far_count" || ! wait_lines "$capture" "${#captured[@]}" ||
    [ "$(lines "$near_log")" -ne "$near" ]; then
    fail "$name" "status $status" "$(cat "$out" "$err")" "$(cat "$near_log" "$far_log")"
  else
    pass "$name"
  fi
  name="$who: nothing but those wakes left the scanner's namespace"
  expected=$(printf '%s\n' "${captured[@]}")
  got=$(grep -v ready "$capture")
  if [ "$got" != "$expected" ]; then
    fail "$name" "$(diff <(echo "$expected") <(echo "$got"))"
  else
    pass "$name"
  fi
done

# A device the inventory knows (planted at host 3's address): the wake goes
# to its network alone, as before; with --interface, to that interface's.
known=00:1b:21:0a:0b:03
known_magic="ffffffffffff$(printf '001b210a0b03%.0s' $(seq 1 16))"
python3 - "$XDG_STATE_HOME/zarvent/devices.db" "$P.3" <<'PY' || exit 1
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1])
now = int(time.time())
db.execute("INSERT INTO devices (mac, address, first_seen, last_seen) VALUES (?, ?, ?, ?)",
           (bytes.fromhex("001b210a0b03"), sys.argv[2], now, now))
db.commit()
PY
lab_exec "$scan" --wake "$known" >"$out" 2>"$err"
status=$?
captured+=("eth0 $P.255 $known_magic")
lab_exec "$scan" --wake "$known" --interface l0 >"$out.2" 2>>"$err"
status2=$?
captured+=("l0 $second.255 $known_magic")
name="a known device: woken on its own network; with --interface l0 on that one"
wait_lines "$capture" "${#captured[@]}"
if [ "$status" -ne 0 ] || [ "$status2" -ne 0 ] ||
  [ "$(cat "$out")" != "已向 $P.3 所在的网络发送唤醒包 (00-1B-21-0A-0B-03)" ] ||
  [ "$(cat "$out.2")" != "已向网络 $second.0/24（l0）广播唤醒包 (00-1B-21-0A-0B-03)" ] ||
  [ "$(grep -v ready "$capture")" != "$(printf '%s\n' "${captured[@]}")" ]; then
  fail "$name" "status $status $status2" "$(cat "$out" "$out.2" "$err")" "$(cat "$capture")"
else
  pass "$name"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
