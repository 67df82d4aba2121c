#!/usr/bin/env bash
# zarvent-scan at its defaults on a lab LAN whose hosts are found only late,
# only on a resend, or named only by NetBIOS, mDNS or a punycode reverse name;
# with --vendor, the MAC vendor from the IEEE registry; with a DNS server that
# never answers, the names the hosts give themselves. Every scan starts with an
# empty neighbour table.
# Usage: names_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: names_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
lab_require dnsmasq python3 ss nft unshare nmbd avahi-daemon nmblookup dig ping

# The names lab's hosts (lab.sh: NetBIOS, mDNS, punycode, late and lossy
# hosts, MACs of the IEEE registry), as the window's lab test scans them too.
LAB_HOSTS=$LAB_NAMES_HOSTS

lab_up_with_scanner "$scan_bin"
first=1 last=70

# The lab's own answers first, so that a failing scan is not blamed on it.
# A client configuration whose state stays in the lab folder.
client_conf="$LAB_DIR/nmblookup.conf"
mkdir -p "$LAB_DIR/nmblookup"
{
  echo '[global]'
  for option in "lock directory" "state directory" "cache directory" "private dir" "nmbd:socket dir"; do
    echo "  $option = $LAB_DIR/nmblookup"
  done
} >"$client_conf"

# check_lab NAME WANTED CMD...: CMD, run in the scanner's namespace, prints a
# line matching the extended regular expression WANTED.
check_lab() {
  local name=$1 wanted=$2 seen
  shift 2
  seen=$(lab_exec timeout 10 "$@" 2>&1)
  if grep -qE "$wanted" <<<"$seen"; then
    pass "$name"
  else
    fail "$name" "wanted a line matching '$wanted', saw:" "$(head -n 12 <<<"$seen")"
  fi
}

lab_reset
check_lab "lab: nmbd gives its unique workstation name" '^\s+WINBOX-07\s+<00> -\s+B <ACTIVE>' \
  nmblookup -s "$client_conf" -A "$P.50"
check_lab "lab: avahi answers a unicast reverse query" '^macmini-lab\.local\.$' \
  dig +short +time=2 +tries=2 -p 5353 "@$P.51" -x "$P.51"
check_lab "lab: DNS gives the punycode name" '^xn--mller-pc-65a\.lab\.example\.$' \
  dig +short +time=2 +tries=2 "@$P.$LAB_DNS" -x "$P.53"
check_lab "lab: the late host answers" ' 0% packet loss' ping -n -c 1 -W 2 "$P.62"
check_lab "lab: the lossy host drops the first request and answers the second" \
  '2 packets transmitted, 1 received' ping -n -c 2 -i 0.2 -W 1 "$P.63"

# What lab_expected derives from the host table, spelled out once.
seen=
for n in 50 51 52 53 54; do seen+="$n=${LAB_NAME[$n]} "; done
for n in 50 51 52 54; do seen+="$n=${LAB_PEER_NAME[$n]} "; done
wanted="50=WINBOX-07 51=macmini-lab.local 52=DUALBOX 53=müller-pc.lab.example 54=wiki.lab.example "
wanted+="50=WINBOX-07 51=macmini-lab.local 52=DUALBOX 54=WIKIBOX "
if [ "$seen" = "$wanted" ]; then
  pass "lab: expected names"
else
  fail "lab: expected names" "wanted $wanted" "saw    $seen"
fi

# run ARGS...: one scan as root in the scanner's namespace, from an empty
# neighbour table and lossy hosts that drop the first request again.
run() {
  local drops_before
  lab_reset
  drops_before=$(lab_backlog_drops)
  lab_exec "$scan" "$@" >"$out" 2>"$err"
  status=$?
  drops=$(($(lab_backlog_drops) - drops_before))
}

# check_ran NAME: exit 0, nothing on stderr.
check_ran() {
  if [ "$status" -ne 0 ] || [ -s "$err" ]; then
    fail "$1" "exit status $status" "$(head -c 600 "$err")"
  else
    pass "$1"
  fi
}

# check_fields NAME FIELDS WANTED_FILE [rows]: the fields (a cut -f list) of
# every row, and the count lines unless "rows", are as in WANTED_FILE; each
# differing line is shown as wanted and as seen.
check_fields() {
  local name=$1 fields=$2 wanted=$3 only=()
  [ "${4:-}" = rows ] && only=(-s)
  if [ ! -s "$out" ]; then
    fail "$name" "the scan printed nothing"
    return
  fi
  local -a differ
  mapfile -t differ < <(paste -d '\n' <(cut "${only[@]}" -f "$fields" "$wanted") \
    <(cut "${only[@]}" -f "$fields" "$out") |
    awk 'NR % 2 { wanted = $0; next } wanted != $0 { print "wanted: " wanted; print "saw:    " $0 }' |
    head -n 40)
  if [ ${#differ[@]} -eq 0 ]; then
    pass "$name"
  else
    fail "$name" "${differ[@]}" "frames the kernel dropped on a full input backlog during the scan: $drops"
  fi
}

expected="$LAB_DIR/expected"

# --- Defaults: every host that answers is found, late, lossy or not, with its
# MAC; names from DNS, NetBIOS and mDNS, punycode decoded.
lab_expected "$P" $first $last >"$expected"
run "$P" $first $last
check_ran "defaults: scan ran"
check_fields "defaults: states, MACs and counts" 1,2,3,5 "$expected"
check_fields "defaults: names (reverse name, else NetBIOS, else mDNS)" 1,2,4 "$expected" rows

# --- JSON: where each name came from, locally administered MACs, and the
# host that drops echo present with its name.
run --format json "$P" $first $last
check_ran "json: scan ran"
lab_check_json "json: name sources, mac_local, a present host that ignores ping" '
want = {3: ("resolver", False), 4: (None, True), 50: ("netbios", True), 51: ("mdns", False),
        52: ("netbios", True), 53: ("resolver", True), 54: ("resolver", True)}
for n, (source, local) in want.items():
    if (h[n]["name_source"], h[n]["mac_local"]) != (source, local):
        print(n, h[n])
q = h[5]
if (q["answered"], q["present"], q["name"], q["name_source"]) != (False, True, "quiet.lab.example", "resolver"):
    print(5, q)
'

# --- --vendor: a sixth column, the registry's organization for a MAC in it
# (longest prefix), empty for the rest.
while IFS= read -r line; do
  IFS=$'\t' read -r index ip _ <<<"$line"
  if [[ "$index" =~ ^[0-9]+$ ]]; then
    printf '%s\t%s\n' "$line" "${LAB_NAMES_VENDOR[${ip##*.}]:-}"
  else
    printf '%s\n' "$line"
  fi
done <"$expected" >"$LAB_DIR/expected-vendor"
run --vendor "$P" $first $last
check_ran "--vendor: scan ran"
check_fields "--vendor: states, MACs, vendors and counts" 1,2,3,5,6 "$LAB_DIR/expected-vendor"

# --- A DNS server that never answers: the names the hosts give themselves
# still come, and the scan ends within the resolver's own bound.
lab_dns deaf
lab_expected "$P" $first $last --no-names >"$expected"
started=${EPOCHREALTIME/./}
run "$P" $first $last
ms=$(((${EPOCHREALTIME/./} - started) / 1000))
check_ran "silent DNS server: scan ran"
check_fields "silent DNS server: states, MACs and counts" 1,2,3,5 "$expected"
check_fields "silent DNS server: NetBIOS and mDNS names" 1,2,4 "$expected" rows
if [ "$ms" -lt 30000 ]; then
  pass "silent DNS server: scan ended in $ms ms"
else
  fail "silent DNS server: scan took $ms ms"
fi
lab_dns real

# --- Tear-down leaves no namespace and no process of the lab behind.
lab_id=$LAB_ID
pids=()
for ns in "${LAB_ALL_NS[@]}"; do mapfile -t -O "${#pids[@]}" pids < <(ip netns pids "$ns"); done
lab_down
left=$(ip netns list | grep -F "$lab_id")
for pid in "${pids[@]}"; do
  [ -e "/proc/$pid" ] && left+=$'\n'"process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline")"
done
if [ -z "$left" ]; then pass "lab removed"; else fail "lab removed" "$left"; fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
