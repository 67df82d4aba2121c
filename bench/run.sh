#!/usr/bin/env bash
# Benchmark: zarvent-scan against nmap and fping on a /24 of network
# namespaces (24 hosts, most with reverse names, some answering late, one
# only on a resend, one named only by NetBIOS and one only by mDNS, two that
# drop ping but answer ARP). zarvent-scan runs by its echo socket and through
# zarvent-icmp-helper beside it, which also asks by ARP. Prints
# medians, ratios with their targets, the hosts and names each tool found and
# our peak memory. Run as root:
#
#   bash bench/run.sh [PATH/TO/zarvent-scan]      (ROUNDS=5 by default)
#
# BASELINE=PATH/TO/zarvent-scan scans with another build too (the previous
# commit's, say), at the defaults by its echo socket and through the helper
# beside it, in the same rounds.
#
# Without a path it builds zarvent-scan in build/bench. Every run starts from
# an empty neighbour table (lab_reset). Raw outputs stay in the directory
# printed at the end. The routed /20 is bench/routed.sh.
set -uo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-5}

if [ "$(id -u)" -ne 0 ]; then
  echo "run as root: the lab is made of network namespaces" >&2
  exit 1
fi
for tool in fping nmap /usr/bin/time dnsmasq python3 nmbd avahi-daemon nft; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/deps.sh --bench)" >&2; exit 1; }
done

scan=${1:-}
if [ -z "$scan" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZARVENT_BUILD_GUI=OFF -DZARVENT_BUILD_TESTS=OFF >/dev/null || exit 1
  cmake --build build/bench -j2 --target zarvent-scan zarvent-icmp-helper >/dev/null || exit 1
  scan=build/bench/bin/zarvent-scan
fi
scan=$(realpath "$scan")

# Host number, MAC, reverse name, kind (tests/lab/lab.sh).
LAB_HOSTS="
1   02:be:00:00:00:01  -                         scanner
2   02:be:00:00:00:02  ns.bench.example          dns
3   02:be:00:00:00:03  printer.bench.example     echo
14  02:be:00:00:00:0e  -                         echo
27  02:be:00:00:00:1b  nas.bench.example         echo
33  02:be:00:00:00:21  pc-033.office.bench.example echo
41  02:be:00:00:00:29  late5.bench.example       late 5
46  02:be:00:00:00:2e  quiet.bench.example       noping
58  02:be:00:00:00:3a  pc-058.office.bench.example echo
66  02:be:00:00:00:42  pc-066.office.bench.example echo
71  02:be:00:00:00:47  -                         nmbd OFFICE-PC71
79  02:be:00:00:00:4f  camera.bench.example      echo
88  02:be:00:00:00:58  -                         echo
92  02:be:00:00:00:5c  -                         avahi macbook-92
97  02:be:00:00:00:61  late50.bench.example      late 50
105 02:be:00:00:00:69  pc-105.office.bench.example echo
119 02:be:00:00:00:77  pc-119.office.bench.example echo
130 02:be:00:00:00:82  lossy.bench.example       lossy
142 02:be:00:00:00:8e  pc-142.office.bench.example echo
157 02:be:00:00:00:9d  late150.bench.example     late 150
168 02:be:00:00:00:a8  phone.bench.example       echo
175 02:be:00:00:00:af  -                         noping
181 02:be:00:00:00:b5  -                         echo
199 02:be:00:00:00:c7  pc-199.office.bench.example echo
213 02:be:00:00:00:d5  late300.bench.example     late 300
236 02:be:00:00:00:ec  -                         echo
253 02:be:00:00:00:fd  -                         deafdns
"

source tests/lab/lab.sh
LAB_PREFIX=10.77.5
lab_up || exit 1
P=$LAB_PREFIX

out=$(mktemp -d /tmp/zarvent-bench.XXXX)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
results="$out/results.tsv"
: >"$results"

# Tools: name, then the command line run in the scanner's namespace. Each
# prints the live addresses (and names) in its own format; found_hosts turns
# that into "host=name" items, the name empty when there is none.
declare -A CMD=(
  [zarvent]="$scan $P 1 254"
  [zarvent_r0_t500]="$scan --retries 0 --timeout 500 $P 1 254"
  [nmap]="nmap -sn -oG - $P.1-254"
  [fping_r3]="fping -a -q -r 3 -t 1000 -g $P.1 $P.254"
  [fping_t500]="fping -a -q -r 0 -t 500 -i 1 -g $P.1 $P.254"
  [zarvent_t1]="$scan --retries 0 --timeout 1 $P 1 254"
  [fping_t1]="fping -a -q -r 0 -t 1 -i 1 -g $P.1 $P.254"
  [zarvent_n_t1]="$scan --no-names --timeout 1 --retries 0 $P 1 254"
  [zarvent_helper]="env ZARVENT_ICMP_SOCKET=helper $scan $P 1 254"
)
TOOLS=(zarvent zarvent_r0_t500 nmap fping_r3 fping_t500 zarvent_t1 fping_t1 zarvent_n_t1
       zarvent_helper)
if [ -n "${BASELINE:-}" ]; then
  baseline=$(realpath "$BASELINE")
  CMD[baseline]="$baseline $P 1 254"
  CMD[baseline_helper]="env ZARVENT_ICMP_SOCKET=helper $baseline $P 1 254"
  TOOLS+=(baseline baseline_helper)
fi

found_hosts() {
  case "$1" in
    # Present: answered, or a MAC without an answer (ARP only).
    zarvent* | baseline*) awk -F'\t' '$3 == "连接成功" || ($3 == "网络断开" && $5 != "无") { split($2, a, "."); n = $4 == "无" ? "" : $4; print a[4] "=" n }' "$2" ;;
    nmap) sed -nE 's/^Host: [0-9]+\.[0-9]+\.[0-9]+\.([0-9]+) \(([^)]*)\).*Status: Up.*/\1=\2/p' "$2" ;;
    fping*) sed -E 's/.*\.([0-9]+)$/\1=/' "$2" ;;
  esac | sort -n | paste -sd' '
}

run_one() {
  local dns=$1 round=$2 tool=$3
  local file="$out/$dns.$tool.$round"
  # As the first scan of a LAN: an empty neighbour table, and the lossy host
  # drops the first request again.
  lab_reset
  local t0=${EPOCHREALTIME/./}
  # shellcheck disable=SC2086 # a command line, split into words on purpose
  lab_exec /usr/bin/time -f '%M' -o "$file.rss" ${CMD[$tool]} >"$file.out" 2>"$file.err"
  local t1=${EPOCHREALTIME/./}
  printf '%s\t%s\t%s\t%d\t%s\t%s\n' "$dns" "$round" "$tool" $(((t1 - t0) / 1000)) \
    "$(tail -n 1 "$file.rss")" "$(found_hosts "$tool" "$file.out")" >>"$results"
}

for dns in real deaf; do
  lab_dns "$dns"
  for ((round = 1; round <= ROUNDS; round++)); do
    # A different order every round, so that no tool always runs first.
    for ((k = 0; k < ${#TOOLS[@]}; k++)); do
      run_one "$dns" "$round" "${TOOLS[$(((k + round) % ${#TOOLS[@]}))]}"
    done
  done
done
lab_dns real

lab_reset
lab_exec /usr/bin/time -v "$scan" --vendor "$P" 1 254 >"$out/vendor.out" 2>"$out/vendor.err"
peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$out/vendor.err")

# What the lab says: hosts that answer, and the names they give themselves.
peers=
for n in "${LAB_NUMBERS[@]}"; do
  [ "${LAB_PTR[$n]}" = 无 ] && [ "${LAB_PEER_NAME[$n]}" != 无 ] && peers+="$n=${LAB_PEER_NAME[$n]} "
done

echo "zarvent-scan: $scan"
echo "lab: $P.0/24; hosts: $(( ${#LAB_NUMBERS[@]} - 1 )) + the scanner, 2 of them DNS servers;" \
  "late: 41 (5 ms), 97 (50 ms), 157 (150 ms), 213 (300 ms); lossy (drops the first request): 130;"
echo "     named only by themselves: $peers"
echo "rounds: $ROUNDS; raw outputs: $out"
echo "load average (1, 5, 15 min) before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
echo
arp_only=
for n in "${LAB_NUMBERS[@]}"; do
  [ "${LAB_PRESENT[$n]}" = 1 ] && [ "${LAB_ANSWERS[$n]}" = 0 ] && arp_only+="$n "
done
echo "ARP only (drop ping): $arp_only"
echo
python3 - "$results" "$peak" "$peers" "$arp_only" <<'EOF'
import collections, statistics, sys

rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])]
peak_kb = int(sys.argv[2] or 0)
peers = dict(item.split("=", 1) for item in sys.argv[3].split())
arp_only = set(sys.argv[4].split())
wall = collections.defaultdict(list)
rss = collections.defaultdict(list)
hosts = collections.defaultdict(list)  # per round: {host: name}
for dns, rnd, tool, ms, kb, found in rows:
    wall[dns, tool].append(int(ms))
    rss[dns, tool].append(int(kb or 0))
    hosts[dns, tool].append(dict(item.split("=", 1) for item in found.split()))

def verdict(ok):
    return "met" if ok else "MISSED"

med = {k: statistics.median(v) for k, v in wall.items()}
print(f"{'DNS':5} {'tool':16} {'median ms':>9} {'min':>6} {'max':>6} {'RSS MB':>7} {'names':>5}  answering hosts (rounds)")
for (dns, tool), v in sorted(wall.items(), key=lambda kv: (kv[0][0] != "real", med[kv[0]])):
    sets = collections.Counter(tuple(sorted(map(int, h))) for h in hosts[dns, tool])
    text = "; ".join(f"{len(s)}: {' '.join(map(str, s))} (x{c})" for s, c in sets.most_common())
    names = statistics.median(sum(1 for n in h.values() if n) for h in hosts[dns, tool])
    print(f"{dns:5} {tool:16} {med[dns, tool]:9.0f} {min(v):6} {max(v):6} "
          f"{statistics.median(rss[dns, tool]) / 1024:7.1f} {names:5.0f}  {text}")

print()
def ratio(a, b, dns, target=None, note=""):
    r = med[dns, a] / med[dns, b]
    if target is None:
        print(f"{dns:5} {a} / {b}: {r:.2f} ({note})")
    else:
        print(f"{dns:5} {a} / {b}: {r:.2f} (target <= {target}) {verdict(r <= target)}")

print("targets:")
ratio("zarvent", "nmap", "real", 0.5)
ratio("zarvent", "nmap", "deaf", 0.25)
for dns in ("real", "deaf"):
    reference = set().union(*hosts[dns, "fping_r3"])
    missed = collections.Counter(h for found in hosts[dns, "zarvent"] for h in reference - set(found))
    n = len(hosts[dns, "zarvent"])
    text = ", ".join(f"{h} in {c}/{n}" for h, c in sorted(missed.items(), key=lambda i: int(i[0])))
    print(f"{dns:5} zarvent finds every host fping -r 3 -t 1000 finds ({len(reference)}) in every round: "
          f"{verdict(not missed)}" + (f" (missed: {text})" if text else ""))

print("through the helper, with ARP (zarvent_helper: defaults, ZARVENT_ICMP_SOCKET=helper):")
ratio("zarvent_helper", "nmap", "real", 0.5)
ratio("zarvent_n_t1", "fping_t1", "real", 1.0)
ratio("zarvent_helper", "zarvent", "real", note="helper and ARP vs the echo socket and the neighbour table")
reference = set().union(*hosts["real", "fping_r3"]) | arp_only
missed = collections.Counter(h for found in hosts["real", "zarvent_helper"] for h in reference - set(found))
n = len(hosts["real", "zarvent_helper"])
text = ", ".join(f"{h} in {c}/{n}" for h, c in sorted(missed.items(), key=lambda i: int(i[0])))
print(f"real  zarvent_helper finds every host fping -r 3 -t 1000 finds and every ARP-only host "
      f"({len(reference)}) in every round: {verdict(not missed)}" + (f" (missed: {text})" if text else ""))
if ("real", "baseline") in med:
    print("side by side with the BASELINE build:")
    for dns in ("real", "deaf"):
        ratio("zarvent", "baseline", dns, note="defaults by the echo socket")
        ratio("zarvent_helper", "baseline_helper", dns, note="defaults through the helper")
for dns in ("real", "deaf"):
    for tool in ("zarvent_helper", "zarvent"):
        pairs = list(zip(hosts[dns, tool], hosts[dns, "nmap"]))
        same = sum(1 for a, b in pairs if set(a) == set(b))
        diff = collections.Counter(f"{h}{'+' if h in a else '-'}" for a, b in pairs for h in set(a) ^ set(b))
        text = ", ".join(f"{h} x{c}" for h, c in sorted(diff.items(), key=lambda i: int(i[0][:-1])))
        print(f"{dns:5} present set of {tool} equals nmap -sn's up hosts in {same}/{len(pairs)} rounds "
              f"(runs side by side): {verdict(same == len(pairs))}" +
              (f" (+ only ours, - only nmap's: {text})" if text else ""))
print()

ours = hosts["real", "zarvent"]
theirs = hosts["real", "nmap"]
nmap_names = statistics.median(sum(1 for n in h.values() if n) for h in theirs)
our_names = statistics.median(sum(1 for n in h.values() if n) for h in ours)
peer_found = min(sum(1 for h, name in peers.items() if r.get(h) == name) for r in ours)
wanted = nmap_names + len(peers)
print(f"real  names: zarvent {our_names:.0f} (of them by NetBIOS/mDNS in every round: {peer_found}/{len(peers)}), "
      f"nmap reverse DNS {nmap_names:.0f}; target >= nmap + {len(peers)} = {wanted:.0f} and every "
      f"NetBIOS/mDNS host named: {verdict(our_names >= wanted and peer_found == len(peers))}")
deaf_names = statistics.median(sum(1 for n in h.values() if n) for h in hosts["deaf", "zarvent"])
deaf_nmap = statistics.median(sum(1 for n in h.values() if n) for h in hosts["deaf", "nmap"])
print(f"deaf  names: zarvent {deaf_names:.0f}, nmap {deaf_nmap:.0f} (no target)")
print(f"peak RSS of zarvent-scan --vendor on the /24: {peak_kb / 1024:.1f} MB (target <= 24 MB) "
      f"{verdict(peak_kb <= 24 * 1024)}")

print()
print("earlier targets, set before names were asked of the hosts themselves "
      "(zarvent_r0_t500: one request, 500 ms wait, as the earlier figures):")
ratio("zarvent_r0_t500", "nmap", "real", 0.3)
ratio("zarvent_r0_t500", "fping_t500", "real", 1.0)
ratio("zarvent_t1", "fping_t1", "real", 1.0)
ratio("zarvent_r0_t500", "nmap", "deaf", 0.25)
ratio("zarvent_t1", "fping_t1", "deaf", note="no target: fping looks up no names")
for dns in ("real", "deaf"):
    for a, b in (("zarvent", "fping_r3"), ("zarvent_r0_t500", "fping_t500"), ("zarvent_t1", "fping_t1")):
        ca = collections.Counter(h for s in hosts[dns, a] for h in s)
        cb = collections.Counter(h for s in hosts[dns, b] for h in s)
        n = len(hosts[dns, a])
        diff = {h: (ca[h], cb[h]) for h in set(ca) | set(cb) if ca[h] != cb[h]}
        text = ", ".join(f"{h}: {x}/{n} vs {y}/{n}" for h, (x, y) in sorted(diff.items(), key=lambda i: int(i[0]))) or "none"
        print(f"{dns:5} hosts found differently, {a} vs {b} (rounds found): {text}")
EOF

echo
echo "names zarvent-scan found (real DNS, defaults, round 1):"
awk -F'\t' '$3 == "连接成功" { printf "  %-14s %-45s %s\n", $2, $4, $5 }' "$out/real.zarvent.1.out"
