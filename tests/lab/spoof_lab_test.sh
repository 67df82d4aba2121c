#!/usr/bin/env bash
# A peer on the LAN that floods forged NetBIOS and mDNS answers from other
# hosts' addresses: every transaction id to each port the scanner asked it
# from, then the ports around it and random ones. The forged answers never
# name the host they pose as: host 3 listens and never answers, and keeps no
# name; host 4 (avahi) keeps its own; the spoofer itself is named by its own
# honest answers. As root, and as nobody with unprivileged ICMP open and
# closed (through a copy of the helper with cap_net_raw).
# Usage: spoof_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: spoof_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
lab_require dnsmasq python3 avahi-daemon setpriv setcap

LAB_HOSTS="
1   02:5a:00:00:00:01  -                    scanner
2   02:5a:00:00:00:02  ns.lab.example       dns
3   02:5a:00:00:00:03  -                    echo
4   02:5a:00:00:00:04  -                    avahi honest-lab services _ssh._tcp
5   02:5a:00:00:00:05  -                    echo
254 02:5a:00:00:00:fe  -                    deafdns
"
lab_up_with_scanner "$scan_bin"
peer="$(dirname "$0")/spoof_peer.py"
rounds=${SPOOF_ROUNDS:-3}

# spawn N ARGS...: spoof_peer.py ARGS in host N, waited for until its
# sockets are open.
spawned=0
spawn() {
  local n=$1 i ready
  shift
  spawned=$((spawned + 1))
  ready="$LAB_DIR/spoof-ready$spawned"
  lab_spawn "$n" env SPOOF_READY="$ready" SPOOF_IDLE="$LAB_DIR/spoof-idle" python3 "$peer" "$@"
  for i in $(seq 200); do
    [ -e "$ready" ] && return 0
    kill -0 "$LAB_LAST_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "spoof_peer.py $* in host $n did not start:"
  tail -n 20 "$LAB_DIR/host$n.log"
  exit 1
}
spawn 3 silent "$P.3"
spawn 5 spoofer "$P.5" "$P.$LAB_SCANNER" "$P.3,$P.4"

# The names each host must end with, whatever the flood did.
check='
assert all(h[n]["present"] for n in (3, 4, 5)), [h[n] for n in (3, 4, 5)]
assert (h[3]["name"], h[3]["name_source"], h[3]["kind"], h[3]["services"]) == ("", None, None, []), h[3]
assert (h[4]["name"], h[4]["services"]) == ("honest-lab.local", ["_ssh._tcp"]), h[4]
assert (h[5]["name"], h[5]["services"]) == ("SPOOFER", ["_ssh._tcp"]), h[5]
'

# The last scan's floods over, so that the next starts from a quiet link
# (their port-unreachables keep the neighbour tables busy).
quiet() {
  local i
  for i in $(seq 600); do
    [ -e "$LAB_DIR/spoof-idle" ] && return 0
    sleep 0.05
  done
  echo "the spoofer's floods did not end within 30 s"
}

for round in $(seq 1 "$rounds"); do
  quiet
  lab_reset
  lab_exec "$scan" --format json "$P.3-$P.5" >"$out" 2>"$err"
  status=$?
  lab_check_json "root, round $round of $rounds: the flood names no host it poses as" "$check"
done

setcap cap_net_raw+ep "$LAB_DIR/zarvent-icmp-helper" || exit 1
for range in "0 2147483647" "1 0"; do
  lab_exec sysctl -qw net.ipv4.ping_group_range="$range" || exit 1
  quiet
  lab_reset
  lab_exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env XDG_STATE_HOME="$LAB_NOBODY_STATE" "$scan" --format json "$P.3-$P.5" >"$out" 2>"$err"
  status=$?
  lab_check_json "nobody, ping_group_range $range: the flood names no host it poses as" "$check"
done
setcap -r "$LAB_DIR/zarvent-icmp-helper"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
