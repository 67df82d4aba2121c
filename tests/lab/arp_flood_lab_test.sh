#!/usr/bin/env bash
# zarvent-scan on a lab LAN with a host that answers every ARP request of the
# scanner from fresh random MACs: the scan says so with the count, the
# inventory keeps the real devices and records none of the made-up ones over
# many scans, and --changes stays bounded. As root, and as nobody through the
# installed helper with unprivileged ICMP open and closed; then a churner with
# one fresh MAC a request, which only the churn of a whole range gives away.
# Usage: arp_flood_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: arp_flood_lab_test.sh PATH/TO/zarvent-scan}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lab.sh"
lab_require dnsmasq python3 setpriv setcap

CHURNER=7
LAB_HOSTS="
1   02:5a:00:00:00:01  -                     scanner
2   02:5a:00:00:00:02  ns.lab.example        dns
3   02:5a:00:00:00:03  alpha.lab.example     echo
4   02:5a:00:00:00:04  -                     echo
5   02:5a:00:00:00:05  quiet.lab.example     noecho
7   02:5a:00:00:00:07  churner.lab.example   echo
254 02:5a:00:00:00:fe  -                     deafdns
"
lab_up_with_scanner "$scan_bin"
flood_text='该网络有设备以大量不同的MAC应答ARP（本次检测见到 '
ready_count=0

# start_churner COUNT: the churner on, COUNT replies a request.
start_churner() {
  ready_count=$((ready_count + 1))
  local ready="$LAB_DIR/ready$ready_count"
  lab_spawn "$CHURNER" env HOSTILE_READY="$ready" python3 "$here/arp_churner.py" \
    "$P.$LAB_SCANNER" "$P.$CHURNER" "$1" "$(IFS=,; echo "${LAB_NUMBERS[*]}")"
  churner_pid=$LAB_LAST_PID
  for _ in $(seq 200); do
    [ -e "$ready" ] && return 0
    kill -0 "$churner_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "arp_churner.py did not start:"
  tail -n 5 "$LAB_DIR/host$CHURNER.log"
  exit 1
}
stop_churner() {
  kill -TERM "$churner_pid" 2>/dev/null
  wait "$churner_pid" 2>/dev/null
}

# as USER ARGS...: one zarvent-scan run as root or nobody, each with its own
# inventory; out, err and status as lab_up_with_scanner names them.
as() {
  local user=$1 t0=${EPOCHREALTIME/./}
  shift
  if [ "$user" = root ]; then
    lab_exec "$scan" "$@" >"$out" 2>"$err"
  else
    lab_exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env XDG_STATE_HOME="$LAB_NOBODY_STATE" "$scan" "$@" >"$out" 2>"$err"
  fi
  status=$?
  took_ms=$(((${EPOCHREALTIME/./} - t0) / 1000))
}
forget_inventory() { rm -f "$XDG_STATE_HOME"/zarvent/devices.db* "$LAB_NOBODY_STATE"/zarvent/devices.db*; }
# The number of devices in USER's inventory.
devices_of() {
  as "$1" --devices
  tail -n 1 "$out" | sed -n 's/^共 \([0-9]*\) 台设备$/\1/p'
}

# flood_run NAME USER COUNT SCANS: a quiet scan records the real devices,
# then SCANS scans with the churner on.
flood_run() {
  local name=$1 user=$2 count=$3 scans=$4 i real flooded=0 said='' lines=0 worst=0 quiet first
  local times=''
  forget_inventory
  lab_reset
  as "$user" "$P.1-$P.254"
  quiet=$took_ms
  real=$(devices_of "$user")
  if [ "$status" -ne 0 ] || [ -z "$real" ] || [ "$real" -lt 5 ]; then
    fail "$name: the quiet scan records the lab's devices" "status $status, devices '$real'" \
      "$(head -c 300 "$err")"
    return
  fi
  start_churner "$count"
  for ((i = 1; i <= scans; i++)); do
    lab_reset
    as "$user" --changes "$P.1-$P.254"
    times+=" $took_ms"
    [ "$status" -eq 0 ] || { fail "$name: scan $i" "exit status $status" "$(head -c 300 "$err")"; break; }
    grep -qF "$flood_text" "$err" && flooded=$((flooded + 1)) && said=$(grep -F "$flood_text" "$err")
    lines=$(wc -l <"$out")
    [ "$lines" -gt "$worst" ] && worst=$lines
    [ "$i" -eq 1 ] && first=$(devices_of "$user")
  done
  echo "     $name: quiet scan $quiet ms, churning scans$times ms"
  stop_churner
  local after
  after=$(devices_of "$user")
  # A few MACs an address may be a conflict or a host with several
  # interfaces: the first churning scan records them, the churn of the whole
  # range shows in the next and keeps them out from then on. An address with
  # many MACs records none.
  local allowed=$real
  [ "$count" -eq 1 ] && allowed=$first
  if [ "$flooded" -lt $((count == 1 ? scans - 1 : scans)) ]; then
    fail "$name: each churning scan says so" "said by $flooded of $scans scans"
  elif ! [[ "$said" =~ 本次检测见到\ ([0-9]+)\ 个MAC ]] || [ "${BASH_REMATCH[1]}" -lt 250 ]; then
    fail "$name: with the count of MACs" "$said"
  else
    pass "$name: each churning scan says so, with the count ($said)"
  fi
  if [ -z "$after" ] || [ "$after" -gt "$allowed" ]; then
    fail "$name: the inventory does not grow" \
      "$real before, $first after the first churning scan, '$after' after $scans"
  else
    pass "$name: the inventory does not grow ($real before, $first after the first churning scan, $after after $scans)"
  fi
  # New lines bounded by the scan's 254 addresses, gone lines by the bound.
  if [ "$worst" -gt 1300 ]; then
    fail "$name: --changes stays bounded" "$worst lines"
  else
    pass "$name: --changes stays bounded ($worst lines at most)"
  fi
}

flood_run "root, 8 MACs a request" root 8 3
setcap cap_net_raw+ep "$LAB_DIR/zarvent-icmp-helper" || exit 1
for range in "0 2147483647" "1 0"; do
  lab_exec sysctl -qw net.ipv4.ping_group_range="$range" || exit 1
  flood_run "nobody, ping_group_range $range, 8 MACs a request" nobody 8 2
done
setcap -r "$LAB_DIR/zarvent-icmp-helper"
lab_exec sysctl -qw net.ipv4.ping_group_range="0 2147483647" || exit 1
flood_run "root, 1 MAC a request" root 1 3

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
