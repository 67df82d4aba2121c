#!/usr/bin/env bash
# zarvent-scan against a LAN of network namespaces: real echo replies, a real
# DNS server, the kernel's neighbour table.
# Usage: scan_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: scan_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
lab_require dnsmasq python3 setpriv ss

lab_up_with_scanner "$scan_bin"

# run USER SOCKET ARGS...: runs the scanner in the scanner namespace as USER
# (root or nobody) with ZARVENT_ICMP_SOCKET=SOCKET ("" for the automatic choice).
run() {
  local user=$1 socket=$2
  shift 2
  local as=()
  [ "$user" != root ] &&
    as=(setpriv --reuid="$user" --regid=nogroup --clear-groups env XDG_STATE_HOME="$LAB_NOBODY_STATE")
  local drops_before
  # From an empty neighbour table, as lab_expected describes: without the
  # helper's ARP, a host that ignores ping is seen only when the kernel
  # resolves it during the scan.
  lab_reset
  drops_before=$(lab_backlog_drops)
  lab_exec env ${socket:+ZARVENT_ICMP_SOCKET=$socket} "${as[@]}" "$scan" "$@" >"$out" 2>"$err"
  status=$?
  drops=$(($(lab_backlog_drops) - drops_before))
}

# check_output NAME EXPECTED_FILE: exit 0, nothing on stderr, stdout as expected.
check_output() {
  local name=$1 expected=$2
  if [ "$status" -ne 0 ]; then
    fail "$name" "exit status $status" "$(head -c 400 "$err")"
  elif [ -s "$err" ]; then
    fail "$name" "unexpected stderr: $(head -c 400 "$err")"
  elif ! diff -u "$expected" "$out" >"$LAB_DIR/diff"; then
    fail "$name" "output differs from the lab:"
    sed 's/^/     /' "$LAB_DIR/diff" | head -n 40
    echo "     frames the kernel dropped on a full input backlog during the scan: $drops"
  else
    pass "$name"
  fi
}

set_ping_group() { lab_exec sysctl -qw "net.ipv4.ping_group_range=$1"; }

first=0 last=40
expected="$LAB_DIR/expected"
lab_expected "$P" $first $last >"$expected"

# --- Every address of the range: states, whole names, MACs, counts, order.
# Each row: ping_group_range, user, forced socket kind, what it exercises.
while IFS='|' read -r groups user socket what; do
  [ -z "$groups" ] && continue
  set_ping_group "$groups"
  run "$user" "$socket" --timeout 1000 "$P" $first $last
  check_output "full scan: $what" "$expected"
done <<'EOF'
1 0|root|raw|raw socket, ICMP sockets not allowed
1 0|root||automatic choice falls back to the raw socket
1 0|root|helper|the helper's sweep (root starts it; nobody's is in cli and window tests)
0 2147483647|root|datagram|ICMP datagram socket as root
0 2147483647|nobody|datagram|ICMP datagram socket as an unprivileged user
0 2147483647|nobody||automatic choice as an unprivileged user
EOF

# --- No permission to send echo requests: exit 3, the reason and what to do.
# Each row: ping_group_range, user, forced socket kind.
while IFS='|' read -r groups user socket; do
  [ -z "$groups" ] && continue
  name="no ICMP privilege: ping_group_range '$groups', $user, socket '${socket:-auto}'"
  set_ping_group "$groups"
  run "$user" "$socket" --timeout 1000 "$P" 1 5
  if [ "$status" -ne 3 ]; then
    fail "$name" "exit status $status, wanted 3"
  elif [ -s "$out" ]; then
    fail "$name" "printed results: $(head -n 2 "$out")"
  elif [ "$(head -n 1 "$err")" != "Unable to get ping handle" ] ||
    ! grep -qF "sysctl -w net.ipv4.ping_group_range=" "$err" ||
    ! grep -qF "setcap cap_net_raw+ep $(dirname "$scan")/zarvent-icmp-helper" "$err"; then
    fail "$name" "stderr lacks the reason or the hint:" "$(cat "$err")"
  else
    pass "$name"
  fi
done <<'EOF'
1 0|nobody|
1 0|nobody|raw
1 0|root|datagram
0 2147483647|nobody|raw
EOF
set_ping_group "1 0"

# --- Bad ranges: exit 2, exactly the message, nothing scanned.
# Each row: prefix|first|last|message.
while IFS='|' read -r prefix from to message; do
  name="bad range '$prefix' '$from' '$to'"
  run root raw "$prefix" "$from" "$to"
  if [ "$status" -ne 2 ] || [ -s "$out" ] || [ "$(cat "$err")" != "$message" ]; then
    fail "$name" "exit $status, stdout '$(head -c 200 "$out")', stderr '$(cat "$err")', wanted '$message'"
  else
    pass "$name"
  fi
done <<EOF
|||IP地址不能为空!
   |1|10|IP地址不能为空!
$P||10|IP后缀地址不能为空!
$P|1| |IP后缀地址不能为空!
$P|a1|10|请输入数字!
$P|1|+5|请输入数字!
$P|-1|10|请输入数字!
$P|1|１０|请输入数字!
$P|256|300|请输入合法的IP地址!
$P|1|256|请输入合法的IP地址!
10.213|1|10|请输入合法的IP地址!
$P.1|1|10|请输入合法的IP地址!
10..7|1|10|请输入合法的IP地址!
$P.|1|10|请输入合法的IP地址!
10 .213.7|1|10|请输入合法的IP地址!
１０.213.7|1|10|请输入合法的IP地址!
$P|20|10|结束IP地址应大于起始IP地址!
EOF

# --- Prefixes that pass the checks but are not plain dotted decimal: every
# address text is built from the prefix as typed, and the address probed is
# the one the checks read (leading zeros decimal, never octal). Each row:
# prefix as typed, what the rows should hold ("lab" = the lab's hosts, "none"
# = nobody answers).
while IFS='|' read -r prefix hosts; do
  name="prefix '$prefix'"
  trimmed=$(echo "$prefix" | sed -E 's/^[[:space:]]+|[[:space:]]+$//g')
  if [ "$hosts" = lab ]; then
    lab_expected "$trimmed" 0 12 >"$LAB_DIR/want"
  else
    lab_expected "$trimmed" 0 12 --no-answers >"$LAB_DIR/want"
  fi
  run root raw --timeout 500 "$prefix" 0 12
  check_output "$name" "$LAB_DIR/want"
done <<EOF
  $P  |lab
0x0a.213.7|lab
010.213.007|lab
+$P|lab
-0.213.7|none
EOF

# --- The default timeout of 1 ms: whatever answers in time must be a lab host
# that answers echo, with its own name and MAC; the counts must add up.
run root raw "$P" $first $last
name="default timeout: no false answers, details of those that answered"
problems=()
if [ "$status" -ne 0 ]; then
  problems+=("exit status $status")
else
  rows=0 ok=0
  while IFS=$'\t' read -r index ip state host mac; do
    [[ "$index" =~ ^[0-9]+$ ]] || continue
    rows=$((rows + 1))
    n=${ip##*.}
    [ "$index" = $((n - first + 1)) ] || problems+=("row $index is $ip")
    if [ "$state" = 连接成功 ]; then
      ok=$((ok + 1))
      if [ "${LAB_ANSWERS[$n]:-0}" != 1 ] || [ "$host" != "${LAB_PTR[$n]}" ] || [ "$mac" != "${LAB_IFACE_MAC[$n]}" ]; then
        problems+=("wrong row: $index $ip $state $host $mac")
      fi
    elif [ "$state" != 网络断开 ]; then
      problems+=("wrong row: $index $ip $state $host $mac")
    elif [ "$host" != 无 ] || [ "$mac" != 无 ]; then
      # Present without answering ping: its own name and MAC.
      if [ "${LAB_PRESENT[$n]:-0}" != 1 ] || [ "$host" != "${LAB_NAME[$n]}" ] || [ "$mac" != "${LAB_IFACE_MAC[$n]}" ]; then
        problems+=("wrong row: $index $ip $state $host $mac")
      fi
    fi
  done <"$out"
  total=$((last - first + 1))
  [ "$rows" = "$total" ] || problems+=("$rows rows, wanted $total")
  summary=$(printf '  检测结果：%d个IP不能Ping通\n 共%d行,其中%d个IP能Ping通' $((rows - ok)) "$rows" "$ok")
  [ "$(tail -n 2 "$out")" = "$summary" ] || problems+=("count lines: $(tail -n 2 "$out" | tr '\n' '/')")
fi
if [ ${#problems[@]} -eq 0 ]; then pass "$name"; else fail "$name" "${problems[@]}"; fi

# --- The broadcast address and a single-address range.
while IFS='|' read -r from to; do
  lab_expected "$P" "$from" "$to" >"$LAB_DIR/want"
  run root raw --timeout 500 "$P" "$from" "$to"
  check_output "range $from to $to" "$LAB_DIR/want"
done <<EOF
255|255
$LAB_SCANNER|$LAB_SCANNER
40|40
EOF

# --- A DNS server that reads queries and never answers: the scan still ends
# within about one resolver timeout, with states and MACs intact.
lab_dns deaf
lab_expected "$P" $first $last --no-names >"$expected"
started=${EPOCHREALTIME/./}
run root raw --timeout 1000 "$P" $first $last
ms=$(((${EPOCHREALTIME/./} - started) / 1000))
check_output "silent DNS server: names 无, states and MACs intact" "$expected"
if [ "$ms" -lt 30000 ]; then
  pass "silent DNS server: scan ended in $ms ms"
else
  fail "silent DNS server: scan took $ms ms"
fi
lab_dns real

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
