#!/usr/bin/env bash
# zarvent-scan on a lab LAN with hostile hosts: forged, near-miss, duplicate,
# late and malformed ICMP; floods of ICMP errors; computer names that are no
# host names at all, shown on the console and exported.
# Usage: hostile_peers_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: hostile_peers_test.sh PATH/TO/zarvent-scan}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lab.sh"
lab_require dnsmasq ss iconv xxd od
# The system's python, where the Debian workbook readers are.
py=/usr/bin/python3
for module in openpyxl xlrd; do
  "$py" -c "import $module" 2>/dev/null || { echo "skipped: python3-$module is missing"; exit 77; }
done

# Host numbers: 4 is the host the spoofer poses as, 5 and 6 drop echo
# requests, 7..13 answer through hostile_peers.py with the kernel's own echo
# answers off, 14 serves hostile reverse names, 20..45 carry those names.
# Nobody owns 50..60.
SPOOFER=4 NAMES_DNS=14
LAB_HOSTS="
1   02:5a:00:00:00:01  -                     scanner
2   02:5a:00:00:00:02  ns.lab.example        dns
3   02:5a:00:00:00:03  plain.lab.example     echo
4   02:5a:00:00:00:04  spoofer.lab.example   echo
5   02:5a:00:00:00:05  quiet.lab.example     noecho
6   0a:1b:2c:3d:4e:5f  -                     noecho
7   02:5a:00:00:00:07  dup.lab.example       noecho
8   02:5a:00:00:00:08  late.lab.example      noecho
9   02:5a:00:00:00:09  options.lab.example   noecho
10  02:5a:00:00:00:0a  wrongsrc.lab.example  noecho
11  02:5a:00:00:00:0b  garbled.lab.example   noecho
12  02:5a:00:00:00:0c  errfirst.lab.example  noecho
13  02:5a:00:00:00:0d  erronly.lab.example   noecho
14  02:5a:00:00:00:0e  names.lab.example     echo
20  02:5a:00:00:00:14  -                     echo
21  02:5a:00:00:00:15  -                     echo
22  02:5a:00:00:00:16  -                     echo
23  02:5a:00:00:00:17  -                     echo
24  02:5a:00:00:00:18  -                     echo
25  02:5a:00:00:00:19  -                     echo
26  02:5a:00:00:00:1a  -                     echo
27  02:5a:00:00:00:1b  -                     echo
28  02:5a:00:00:00:1c  -                     echo
29  02:5a:00:00:00:1d  -                     echo
30  02:5a:00:00:00:1e  -                     echo
31  02:5a:00:00:00:1f  -                     echo
32  02:5a:00:00:00:20  -                     echo
33  02:5a:00:00:00:21  -                     echo
34  02:5a:00:00:00:22  -                     echo
35  02:5a:00:00:00:23  -                     echo
36  02:5a:00:00:00:24  -                     echo
37  02:5a:00:00:00:25  -                     echo
38  02:5a:00:00:00:26  -                     echo
39  02:5a:00:00:00:27  -                     echo
40  02:5a:00:00:00:28  -                     echo
41  02:5a:00:00:00:29  -                     echo
42  02:5a:00:00:00:2a  -                     echo
43  02:5a:00:00:00:2b  -                     echo
44  02:5a:00:00:00:2c  -                     echo
45  02:5a:00:00:00:2d  -                     echo
254 02:5a:00:00:00:fe  -                     deafdns
"
lab_up_with_scanner "$scan_bin"

# run SOCKET ARGS...: the scanner as root in its namespace, with the given
# kind of ICMP socket.
run() {
  local socket=$1
  shift
  local drops_before
  # From an empty neighbour table, as lab_expected describes.
  lab_reset
  drops_before=$(lab_backlog_drops)
  lab_exec env ZARVENT_ICMP_SOCKET="$socket" "$scan" "$@" >"$out" 2>"$err"
  status=$?
  drops=$(($(lab_backlog_drops) - drops_before))
}

# The scanner's exit status tells a crash (128+signal) or a sanitizer's report
# (stderr) apart from a wrong answer.
check_ran() {
  local name=$1
  if [ "$status" -ne 0 ]; then
    fail "$name" "exit status $status" "$(head -c 600 "$err")"
    return 1
  elif [ -s "$err" ]; then
    fail "$name" "unexpected stderr: $(head -c 600 "$err")"
    return 1
  fi
  return 0
}

# Bytes of $1 as hex, for names that must survive any shell quoting.
hx() { printf '%s' "$1" | od -v -An -tx1 | tr -d ' \n'; }

# Datagram ICMP sockets for root too, for the rows that ask for them.
lab_exec sysctl -qw net.ipv4.ping_group_range="0 2147483647" || exit 1

unused=$(seq -s, -f "$P.%g" 50 60)
peers="$here/hostile_peers.py"

# spawn_peer N ARGS...: starts hostile_peers.py ARGS in host N (N "bridge":
# in the bridge's namespace) and waits until its socket is open.
ready_count=0
spawn_peer() {
  local n=$1 i
  shift
  ready_count=$((ready_count + 1))
  local ready="$LAB_DIR/ready$ready_count"
  lab_spawn "$n" env HOSTILE_READY="$ready" "$py" "$peers" "$@"
  for i in $(seq 400); do
    [ -e "$ready" ] && return 0
    kill -0 "$LAB_LAST_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "hostile_peers.py $* in host $n did not start:"
  tail -n 20 "$LAB_DIR/host$n.log"
  exit 1
}

# Responders that stay up for the whole test.
while read -r n mode; do
  [ -z "$n" ] && continue
  spawn_peer "$n" responder "$P.$n" "$mode"
done <<EOF
7  dup:3
8  late:1000
9  options
10 wrongsrc:$P.55
11 garbled-first
EOF

# Started per row of the table below, stopped after it.
row_pids=()
start_row_peers() {
  local behaviours=$1
  row_pids=()
  if [ "$behaviours" != none ]; then
    # On the bridge's end of the scanner's link it sees all the scanner's
    # requests and reaches the scanner directly, posing as host $SPOOFER.
    spawn_peer bridge spoofer "p$LAB_SCANNER" "$P.$SPOOFER" "${LAB_IFACE_MAC[$SPOOFER]}" \
      "$P.$LAB_SCANNER" "${LAB_IFACE_MAC[$LAB_SCANNER]}" "$unused" "$behaviours"
    row_pids+=("$LAB_LAST_PID")
  fi
  # Hosts that send errors quoting the requests to themselves belong to the
  # rows about errors only: elsewhere 12 and 13 just stay silent.
  if [[ "$behaviours" == *errors* ]]; then
    spawn_peer 12 responder "$P.12" error-first
    row_pids+=("$LAB_LAST_PID")
    spawn_peer 13 responder "$P.13" error-only
    row_pids+=("$LAB_LAST_PID")
  fi
}
stop_row_peers() {
  local pid keep=() p
  for pid in "${row_pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  # lab_down must not signal these numbers again: they may belong to others by then.
  for p in "${LAB_PIDS[@]}"; do [[ " ${row_pids[*]} " == *" $p "* ]] || keep+=("$p"); done
  LAB_PIDS=("${keep[@]}")
  row_pids=()
}

# ===== Part one: hostile ICMP. Only a reply from the address asked, to the
# request sent there, in time and intact, makes a host answer. Every row scans
# the whole /24, so that the scanner is still sending while the hostile
# packets come in.
# Each row: socket kind|spoofer behaviours (none: no spoofer)|timeout ms
first=0 last=255
expected="$LAB_DIR/expected"
while IFS='|' read -r socket behaviours timeout; do
  [ -z "$socket" ] && continue
  name="hostile ICMP: $socket socket, spoofer '$behaviours', timeout $timeout ms"
  # What each helper host should come to: dup, options and garbled-first
  # answer; late only when the timeout outlasts its delay; a reply from the
  # wrong source never counts; error-first answers after its error.
  LAB_ANSWERS[7]=1 LAB_ANSWERS[9]=1 LAB_ANSWERS[11]=1 LAB_ANSWERS[10]=0 LAB_ANSWERS[13]=0
  LAB_ANSWERS[8]=$((timeout > 1000 ? 1 : 0))
  LAB_ANSWERS[12]=$([[ "$behaviours" == *errors* ]] && echo 1 || echo 0)
  lab_expected "$P" $first $last >"$expected"
  start_row_peers "$behaviours"
  started=${EPOCHREALTIME/./}
  run "$socket" --timeout "$timeout" "$P" $first $last
  ms=$(((${EPOCHREALTIME/./} - started) / 1000))
  stop_row_peers
  check_ran "$name" || continue
  if ! diff -u "$expected" "$out" >"$LAB_DIR/diff"; then
    fail "$name" "output differs from the lab:"
    grep '^[-+][^-+]' "$LAB_DIR/diff" | head -n 30 | sed 's/^/     /'
    echo "     frames the kernel dropped on a full input backlog during the scan: $drops"
  else
    pass "$name"
  fi
  # A flood must not keep a scan going: bounded by the timeout and one
  # resolver timeout per answering host's name at the very most.
  if [ "$ms" -gt $((timeout + 60000)) ]; then
    fail "$name: scan took $ms ms"
  fi
done <<'EOF'
raw|none|300
raw|none|3000
datagram|none|3000
raw|forge|3000
datagram|forge|3000
raw|garbage|300
datagram|garbage|300
raw|errors|3000
datagram|errors|3000
raw|errorflood|300
EOF

# ===== Part two: computer names that are no host names.
# Each row: host number|served by (dns: the hostile DNS server; dnsKIND: one of
# its broken answers; hosts: a line of the scanner's /etc/hosts)|the name as
# served, hex (dns: each label hex, labels joined by ":")|the name as a
# resolver that took it would print it, hex|what may be printed: "exact" (that
# name only), "either" (that name or 无, as the system resolver decides), "none".
# A name with control characters (C0, DEL, C1), bytes that are not UTF-8 or
# invisible characters (format characters, blank fillers) is "none" from
# every source: whatever the resolver passes on, the scanner takes
# it for no name at all, in every output.
L63=$(printf 'a%.0s' $(seq 63)) L61=$(printf 'b%.0s' $(seq 61))
long253="$L63.$L63.$L63.$L61"
long1024=$(printf 'x%.0s' $(seq 1024))
long1025=$(printf 'y%.0s' $(seq 1025))
labels() { local l h=(); for l in "$@"; do h+=("$(hx "$l")"); done; (IFS=:; echo "${h[*]}"); }
dns_row() { local n=$1 want=$2 printed=$3; shift 3; echo "$n|dns|$(labels "$@")|$(hx "$printed")|$want"; }
hosts_row() { echo "$1|hosts|$(hx "$2")|$(hx "$2")|${3:-exact}"; }
names_table="$LAB_DIR/names"
{
  dns_row 20 either 'pipe|host.lab.example' 'pipe|host' lab example
  dns_row 21 either 'comma,host.lab' 'comma,host' lab
  dns_row 22 either 'two words.lab' 'two words' lab
  dns_row 23 none $'tab\there.lab' $'tab\there' lab
  dns_row 24 exact "$long253" "$L63" "$L63" "$L63" "$L61"
  dns_row 25 none $'\xff\xfehost.lab' $'\xff\xfehost' lab
  dns_row 26 none $'ctl\001\033[31m.lab' $'ctl\001\033[31m' lab
  dns_row 27 either 'dot\.inside.lab' 'dot.inside' lab
  dns_row 28 either '=1+2.lab' '=1+2' lab
  echo "29|dnstoolong|||none"
  echo "30|dnsloop|||none"
  echo "31|dnstruncated|||none"
  dns_row 32 none $'next\xc2\x85line.lab' $'next\xc2\x85line' lab
  hosts_row 20 'pipe|host'
  hosts_row 21 'comma,host'
  hosts_row 22 $'esc\033[2J\033[31mred' none
  hosts_row 23 $'\xff\xfe\xc0\x80host' none
  hosts_row 24 "$long253"
  hosts_row 25 "$long1024"
  hosts_row 26 "$long1025" none
  hosts_row 27 '=HYPERLINK("x")'
  hosts_row 28 'under_x0041_score'
  hosts_row 29 "$(printf '%s' 中文名 | iconv -f UTF-8 -t GB18030)" none
  hosts_row 30 $'bell\007host' none
  hosts_row 31 $'next\xc2\x85line' none  # U+0085, a C1 control
  hosts_row 32 $'ctl\001\177' none
  hosts_row 33 '-2+3'
  # Invisible and direction-changing characters, one row per kind: "none"
  # wherever they stand; names of other scripts and combining marks stay.
  hosts_row 34 $'ad\xe2\x80\x8bmin' none                               # zero-width space
  hosts_row 35 $'\xe2\x80\x8f\xd7\x90\xd7\x91.10.77.0.99\xe2\x80\x8f' none  # RLM, Hebrew, a fake address
  hosts_row 36 $'\xd8\x9c\xd9\x85\xd8\xb1.10.77.0.99' none            # Arabic letter mark
  hosts_row 37 $'\xe3\x85\xa4' none                                   # Hangul filler: looks blank
  hosts_row 38 $'\xe2\xa0\x80' none                                   # Braille blank
  hosts_row 39 $'\xc2\xa0' none                                       # a no-break space only
  hosts_row 40 $'host\xf3\xa0\x81\x81\xf3\xa0\x81\xbf' none           # tag characters
  hosts_row 41 $'\xef\xbb\xbfhost' none                               # byte order mark
  hosts_row 42 $'ad\xc2\xadmin' none                                  # soft hyphen
  hosts_row 43 $'a\xef\xbf\xb9b' none                                 # interlinear annotation anchor
  hosts_row 44 $'cafe\xcc\x81'                                        # a combining mark
  hosts_row 45 $'\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7'            # Arabic, right to left
} >"$names_table"

a=${P##*.} rest=${P%.*}
b=${rest##*.} c=${rest%.*}
dns_records="$LAB_DIR/dns-records"
hosts_file="/etc/netns/$LAB_NS/hosts"
{
  while IFS='|' read -r n how served printed want; do
    case "$how" in
      dns) echo "$n.$a.$b.$c.in-addr.arpa name $served" ;;
      dns*) echo "$n.$a.$b.$c.in-addr.arpa ${how#dns}" ;;
    esac
  done <"$names_table"
  echo "3.$a.$b.$c.in-addr.arpa name $(labels plain lab example)"
} >"$dns_records"
lab_spawn "$NAMES_DNS" "$py" "$here/hostile_dns.py" "$P.$NAMES_DNS" "$dns_records"
_lab_wait_dns "${LAB_HOST_NS[$NAMES_DNS]}" || { echo "hostile DNS server did not start"; exit 1; }
echo "nameserver $P.$NAMES_DNS" >"/etc/netns/$LAB_NS/resolv.conf"

# expect_names SOURCE: the EXPECT file of hostile_names_check.py for 3..45
# when names come from the hostile DNS server and, with SOURCE hosts, from
# /etc/hosts first.
none_hex=$(hx 无)
expect_names() {
  local source=$1 n how served printed want
  declare -A allowed=([3]=$(hx plain.lab.example))
  while IFS='|' read -r n how served printed want; do
    [ "$how" = hosts ] && [ "$source" != hosts ] && continue
    case "$want" in
      exact) allowed[$n]=$printed ;;
      either) allowed[$n]=$printed,$none_hex ;;
      none) allowed[$n]=$none_hex ;;
    esac
  done <"$names_table"
  for ((n = 3; n <= 45; n++)); do
    if [ "${LAB_ANSWERS[$n]:-0}" = 1 ]; then
      echo "$P.$n 连接成功 ${LAB_IFACE_MAC[$n]} ${allowed[$n]:-$none_hex}"
    elif [ "${LAB_PRESENT[$n]:-0}" = 1 ]; then
      # Answers ARP only: present, looked up as an answering host is.
      echo "$P.$n 网络断开 ${LAB_IFACE_MAC[$n]} ${allowed[$n]:-$none_hex}"
    else
      echo "$P.$n 网络断开 无 $none_hex"
    fi
  done
}

LAB_ANSWERS[7]=1 LAB_ANSWERS[8]=1 LAB_ANSWERS[9]=1 LAB_ANSWERS[11]=1
LAB_ANSWERS[10]=0 LAB_ANSWERS[12]=0 LAB_ANSWERS[13]=0
for source in dns hosts; do
  if [ "$source" = hosts ]; then
    {
      printf '127.0.0.1 localhost\n'
      while IFS='|' read -r n how served printed want; do
        [ "$how" = hosts ] && { printf '%s ' "$P.$n"; printf '%s' "$served" | xxd -r -p; echo; }
      done <"$names_table"
    } >"$hosts_file"
  fi
  expect_names "$source" >"$LAB_DIR/expect-$source"
  # Each export format from a scan of its own; each scan's console output
  # is checked too.
  for format in txt xls xlsx; do
    name="names from $source, exported as .$format"
    file="$LAB_DIR/names-$source.$format"
    run raw --timeout 1500 --output "$file" "$P" 3 45
    check_ran "$name" || continue
    if ! "$py" "$here/hostile_names_check.py" console "$out" "$LAB_DIR/expect-$source" >"$LAB_DIR/problems"; then
      fail "$name: console rows" "$(cat "$LAB_DIR/problems")"
    else
      pass "$name: console rows"
    fi
    if [ "$format" = txt ] && ! iconv -f GB18030 -t UTF-8 "$file" >/dev/null 2>"$LAB_DIR/iconv"; then
      fail "$name: iconv cannot read it as GB18030" "$(cat "$LAB_DIR/iconv")"
    fi
    if ! "$py" "$here/hostile_names_check.py" export "$format" "$file" "$out" >"$LAB_DIR/problems"; then
      fail "$name: file" "$(cat "$LAB_DIR/problems")"
    else
      pass "$name: file"
    fi
  done
  # The formats for scripts: the same names, and a formula only as text.
  for format in csv json; do
    name="names from $source, printed as $format"
    run raw --timeout 1500 --format "$format" "$P" 3 45
    check_ran "$name" || continue
    if ! "$py" "$here/hostile_names_check.py" "$format" "$out" "$LAB_DIR/expect-$source" >"$LAB_DIR/problems"; then
      fail "$name" "$(cat "$LAB_DIR/problems")"
    else
      pass "$name"
    fi
  done
done
printf '127.0.0.1 localhost\n' >"$hosts_file"
lab_dns real

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
