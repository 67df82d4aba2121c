#!/usr/bin/env bash
# Benchmark: zarvent-scan against nmap and fping on a /24 of network
# namespaces (20 hosts, most with reverse names, some answering late, one
# dropping requests). Prints medians, ratios, the hosts each tool found and our
# peak memory. Run as root:
#
#   bash bench/run.sh [PATH/TO/zarvent-scan]      (ROUNDS=5 by default)
#
# Without a path it builds zarvent-scan in build/bench. Raw outputs stay in the
# directory printed at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-5}

if [ "$(id -u)" -ne 0 ]; then
  echo "run as root: the lab is made of network namespaces" >&2
  exit 1
fi
for tool in fping nmap /usr/bin/time dnsmasq python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/deps.sh --bench)" >&2; exit 1; }
done

scan=${1:-}
if [ -z "$scan" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZARVENT_BUILD_GUI=OFF -DZARVENT_BUILD_TESTS=OFF >/dev/null || exit 1
  cmake --build build/bench -j2 --target zarvent-scan >/dev/null || exit 1
  scan=build/bench/bin/zarvent-scan
fi
scan=$(realpath "$scan")

# Host number, MAC, reverse name, kind; late and lossy hosts are "noecho" to
# the kernel and get a responder below.
LAB_HOSTS="
1   02:be:00:00:00:01  -                         scanner
2   02:be:00:00:00:02  ns.bench.example          dns
3   02:be:00:00:00:03  printer.bench.example     echo
14  02:be:00:00:00:0e  -                         echo
27  02:be:00:00:00:1b  nas.bench.example         echo
33  02:be:00:00:00:21  pc-033.office.bench.example echo
41  02:be:00:00:00:29  late5.bench.example       noecho
58  02:be:00:00:00:3a  pc-058.office.bench.example echo
66  02:be:00:00:00:42  pc-066.office.bench.example echo
79  02:be:00:00:00:4f  camera.bench.example      echo
88  02:be:00:00:00:58  -                         echo
97  02:be:00:00:00:61  late50.bench.example      noecho
105 02:be:00:00:00:69  pc-105.office.bench.example echo
119 02:be:00:00:00:77  pc-119.office.bench.example echo
130 02:be:00:00:00:82  lossy.bench.example       noecho
142 02:be:00:00:00:8e  pc-142.office.bench.example echo
157 02:be:00:00:00:9d  late150.bench.example     noecho
168 02:be:00:00:00:a8  phone.bench.example       echo
181 02:be:00:00:00:b5  -                         echo
199 02:be:00:00:00:c7  pc-199.office.bench.example echo
213 02:be:00:00:00:d5  late300.bench.example     noecho
236 02:be:00:00:00:ec  -                         echo
253 02:be:00:00:00:fd  -                         deafdns
"
# host: delay in ms, share of requests dropped
declare -A RESPONDER=([41]="5 0" [97]="50 0" [130]="0 0.5" [157]="150 0" [213]="300 0")

source tests/lab/lab.sh
LAB_PREFIX=10.77.5
lab_up || exit 1
P=$LAB_PREFIX
for n in "${!RESPONDER[@]}"; do
  read -r delay loss <<<"${RESPONDER[$n]}"
  lab_spawn "$n" python3 "$PWD/bench/echo_responder.py" "$P.$n" "$delay" "$loss"
done
# Ready once each responder holds its raw socket.
for n in "${!RESPONDER[@]}"; do
  for _ in $(seq 200); do
    [ -n "$(lab_host_exec "$n" ss -Hwa 2>/dev/null)" ] && break
    sleep 0.05
  done
  [ -n "$(lab_host_exec "$n" ss -Hwa 2>/dev/null)" ] || { echo "responder of host $n did not start" >&2; exit 1; }
done

out=$(mktemp -d /tmp/zarvent-bench.XXXX)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
results="$out/results.tsv"
: >"$results"

# Tools: name, then the command line run in the scanner's namespace. Each
# prints the live addresses in its own format; found_hosts turns that into
# host numbers.
declare -A CMD=(
  [zarvent_t500]="$scan --timeout 500 $P 1 254"
  [nmap]="nmap -sn -oG - $P.1-254"
  [fping_t500]="fping -a -q -r 0 -t 500 -i 1 -g $P.1 $P.254"
  [zarvent_t1]="$scan $P 1 254"
  [fping_t1]="fping -a -q -r 0 -t 1 -i 1 -g $P.1 $P.254"
)
TOOLS=(zarvent_t500 nmap fping_t500 zarvent_t1 fping_t1)

found_hosts() {
  case "$1" in
    zarvent*) awk -F'\t' '$3 == "连接成功" { split($2, a, "."); print a[4] }' "$2" ;;
    nmap) grep -o "Host: $P\.[0-9]*.*Status: Up" "$2" | sed -E 's/^Host: [0-9]+\.[0-9]+\.[0-9]+\.([0-9]+).*/\1/' ;;
    fping*) sed -E 's/.*\.([0-9]+)$/\1/' "$2" ;;
  esac | sort -n | paste -sd' '
}

run_one() {
  local dns=$1 round=$2 tool=$3
  local file="$out/$dns.$tool.$round"
  # Every run starts with an empty neighbour table, as the first scan of a LAN does.
  ip -n "$LAB_NS" neigh flush all
  local t0=${EPOCHREALTIME/./}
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

lab_exec /usr/bin/time -v "$scan" --timeout 500 "$P" 1 254 >"$out/verbose.out" 2>"$out/verbose.err"
peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$out/verbose.err")

echo "zarvent-scan: $scan"
echo "lab: $P.0/24, answering: 20 hosts + scanner + 2 DNS servers; late: 41 (5 ms), 97 (50 ms), 157 (150 ms), 213 (300 ms); lossy (50 %): 130"
echo "rounds: $ROUNDS; raw outputs: $out"
echo "load average (1, 5, 15 min) before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
echo
python3 - "$results" "$peak" <<'EOF'
import collections, statistics, sys

rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])]
peak_kb = int(sys.argv[2] or 0)
wall = collections.defaultdict(list)
rss = collections.defaultdict(list)
found = collections.defaultdict(list)
for dns, rnd, tool, ms, kb, hosts in rows:
    wall[dns, tool].append(int(ms))
    rss[dns, tool].append(int(kb or 0))
    found[dns, tool].append(tuple(int(h) for h in hosts.split()))

med = {k: statistics.median(v) for k, v in wall.items()}
print(f"{'DNS':5} {'tool':13} {'median ms':>9} {'min':>6} {'max':>6} {'RSS MB':>7}  answering hosts (rounds)")
for (dns, tool), v in sorted(wall.items(), key=lambda kv: (kv[0][0] != "real", kv[0][1])):
    sets = collections.Counter(found[dns, tool])
    text = "; ".join(f"{len(s)}: {' '.join(map(str, s))} (x{c})" for s, c in sets.most_common())
    print(f"{dns:5} {tool:13} {med[dns, tool]:9.0f} {min(v):6} {max(v):6} "
          f"{statistics.median(rss[dns, tool]) / 1024:7.1f}  {text}")

print()
def ratio(a, b, dns, target=None, note=""):
    r = med[dns, a] / med[dns, b]
    if target is None:
        print(f"{dns:5} {a} / {b}: {r:.2f} ({note})")
        return
    verdict = "met" if r <= target else "MISSED"
    print(f"{dns:5} {a} / {b}: {r:.2f} (target <= {target}) {verdict}")

ratio("zarvent_t500", "nmap", "real", 0.3)
ratio("zarvent_t500", "fping_t500", "real", 1.0)
ratio("zarvent_t1", "fping_t1", "real", 1.0)
ratio("zarvent_t500", "nmap", "deaf", 0.25)
ratio("zarvent_t1", "fping_t1", "deaf", note="no target: fping looks up no names")

print()
for dns in ("real", "deaf"):
    for ours, peer in (("zarvent_t500", "fping_t500"), ("zarvent_t1", "fping_t1")):
        a = collections.Counter(h for s in found[dns, ours] for h in s)
        b = collections.Counter(h for s in found[dns, peer] for h in s)
        n = len(found[dns, ours])
        diff = {h: (a[h], b[h]) for h in set(a) | set(b) if a[h] != b[h]}
        text = ", ".join(f"{h}: {x}/{n} vs {y}/{n}" for h, (x, y) in sorted(diff.items())) or "none"
        print(f"{dns:5} hosts found differently, {ours} vs {peer} (rounds found): {text}")

print()
print(f"peak RSS of zarvent-scan --timeout 500 on the /24: {peak_kb / 1024:.1f} MB (target <= 16 MB) "
      f"{'met' if peak_kb <= 16 * 1024 else 'MISSED'}")
EOF

echo
echo "names zarvent-scan found (real DNS, --timeout 500, round 1):"
awk -F'\t' '$3 == "连接成功" { printf "  %-14s %-45s %s\n", $2, $4, $5 }' "$out/real.zarvent_t500.1.out"
