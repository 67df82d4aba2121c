#!/usr/bin/env bash
# Benchmark: zarvent-scan against nmap and fping on a /20 (10.88.0.0/20, 40
# answering hosts and the router's 16 addresses) behind a router namespace,
# then on one bridge; and the pace of new addresses that the router can
# resolve without dropping requests to live hosts. Prints medians, ratios,
# hosts lost against the reference set (fping -r 1 -t 1000), our peak memory,
# and the neighbour table overflows (global counter) each tool caused. Run as
# root:
#
#   bash bench/routed.sh [PATH/TO/zarvent-scan]     ROUNDS=3, PACE_ROUNDS=2
#   SECTIONS="routed pace onlink" (the default) picks what runs.
#
# Without a path it builds zarvent-scan in build/bench; the pace table needs
# build/bench/bin/zarvent-sweep-pace, built likewise. The kernel's neighbour
# table limits (gc_thresh*) are one setting for the whole machine: read,
# never changed. Raw outputs stay in the directory printed at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-3}
PACE_ROUNDS=${PACE_ROUNDS:-2}
SECTIONS=${SECTIONS:-routed pace onlink}
RANGE=10.88.0.0/20

if [ "$(id -u)" -ne 0 ]; then
  echo "run as root: the lab is made of network namespaces" >&2
  exit 1
fi
for tool in fping nmap /usr/bin/time dnsmasq python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/deps.sh --bench)" >&2; exit 1; }
done

scan=${1:-}
targets=(zarvent-sweep-pace)
[ -z "$scan" ] && targets+=(zarvent-scan)
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZARVENT_BUILD_GUI=OFF -DZARVENT_BUILD_TESTS=OFF >/dev/null || exit 1
cmake --build build/bench -j2 --target "${targets[@]}" >/dev/null || exit 1
scan=$(realpath "${scan:-build/bench/bin/zarvent-scan}")
pace_tool=$(realpath build/bench/bin/zarvent-sweep-pace)

source bench/routed_lab.sh
trap rlab_down EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

out=$(mktemp -d /tmp/zarvent-routed.XXXX)
results="$out/results.tsv"
: >"$results"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# Overflows of the (machine-wide) IPv4 neighbour table so far.
table_fulls() { ip -s ntable show name arp_cache | awk '/table_fulls/ { print $NF; exit }'; }

found_hosts() {
  case "$1" in
    zarvent) awk -F'\t' '$3 == "连接成功" { print $2 }' "$2" ;;
    nmap) sed -nE 's/^Host: ([0-9.]+) .*Status: Up.*/\1/p' "$2" ;;
    *) grep -E '^[0-9.]+$' "$2" ;;
  esac | sort -t. -k1,1n -k2,2n -k3,3n -k4,4n | paste -sd' '
}

# run_one SECTION ROUND TOOL KIND CMD...: one run from empty neighbour tables
# (scanner and router), its wall time, peak memory, overflows and finds.
run_one() {
  local section=$1 round=$2 tool=$3 kind=$4
  shift 4
  local file="$out/$section.$tool.$round"
  rlab_exec ip neigh flush all
  [ -n "$RLAB_ROUTER_NS" ] && rlab_router_exec ip neigh flush all
  sleep 1
  local fulls0 t0 t1
  fulls0=$(table_fulls)
  t0=${EPOCHREALTIME/./}
  rlab_exec /usr/bin/time -f '%M' -o "$file.rss" "$@" >"$file.out" 2>"$file.err"
  t1=${EPOCHREALTIME/./}
  printf '%s\t%s\t%s\t%d\t%s\t%d\t%s\n' "$section" "$round" "$tool" $(((t1 - t0) / 1000)) \
    "$(tail -n 1 "$file.rss")" $(($(table_fulls) - fulls0)) "$(found_hosts "$kind" "$file.out")" \
    >>"$results"
}

# run_tools SECTION ROUNDS NAME... : every named tool (TOOL_KIND, TOOL_CMD)
# each round, in a different order every round.
declare -A TOOL_KIND TOOL_CMD
run_tools() {
  local section=$1 rounds=$2 round k
  shift 2
  local -a tools=("$@")
  for ((round = 1; round <= rounds; round++)); do
    for ((k = 0; k < ${#tools[@]}; k++)); do
      local tool=${tools[$(((k + round) % ${#tools[@]}))]}
      echo "  $section round $round: $tool" >&2
      # shellcheck disable=SC2086 # a command line, split into words on purpose
      run_one "$section" "$round" "$tool" "${TOOL_KIND[$tool]}" ${TOOL_CMD[$tool]}
    done
  done
}

TOOL_KIND=([nmap]=nmap [fping_r1]=fping [fping_r0_i1]=fping [zarvent]=zarvent)
TOOL_CMD=(
  [nmap]="nmap -sn -n -oG - $RANGE"
  [fping_r1]="fping -a -q -g -r 1 -t 1000 $RANGE"
  [fping_r0_i1]="fping -a -q -g -r 0 -t 500 -i 1 $RANGE"
  [zarvent]="$scan $RANGE"
)
# The pace table: the sweep alone at first requests per window (none, or
# PER_WINDOW:WINDOW_MS); "inflight512" is the former on-link cap of 512
# targets awaiting their verdict. 512:3500 is what zarvent-scan uses.
PACES=(none 1024:3500 768:3500 512:3500 384:3500 512:3000 inflight512)
for pace in "${PACES[@]}"; do
  TOOL_KIND[pace_$pace]=pace
  case "$pace" in
    none) TOOL_CMD[pace_$pace]="$pace_tool 0 0 0 1000 1 $RANGE" ;;
    inflight*) TOOL_CMD[pace_$pace]="$pace_tool 0 0 ${pace#inflight} 1000 1 $RANGE" ;;
    *) TOOL_CMD[pace_$pace]="$pace_tool ${pace%:*} ${pace#*:} 0 1000 1 $RANGE" ;;
  esac
done

for section in routed onlink; do
  want=0
  case " $SECTIONS " in *" $section "*) want=1 ;; esac
  [ "$section" = routed ] && case " $SECTIONS " in *" pace "*) want=1 ;; esac
  [ "$want" = 1 ] || continue
  echo "building the $section lab" >&2
  rlab_up "$section" || exit 1
  # What the lab itself says answers: its hosts, and the router's addresses.
  {
    printf '%s\n' "${RLAB_HOSTS[@]}"
    if [ "$section" = routed ]; then for ((k = 0; k < RLAB_SUBNET_COUNT; k++)); do echo "10.88.$k.1"; done; fi
  } | sort -t. -k1,1n -k2,2n -k3,3n -k4,4n | paste -sd' ' >"$out/$section.answering"
  [ "$section" = routed ] && cp "$out/routed.answering" "$out/pace.answering"
  if [ "$section" = routed ]; then
    case " $SECTIONS " in
      *" routed "*) run_tools routed "$ROUNDS" nmap fping_r1 fping_r0_i1 zarvent ;;
    esac
    case " $SECTIONS " in
      *" pace "*)
        pace_tools=()
        for pace in "${PACES[@]}"; do pace_tools+=("pace_$pace"); done
        run_tools pace "$PACE_ROUNDS" "${pace_tools[@]}"
        ;;
    esac
  else
    run_tools onlink "$ROUNDS" fping_r1 zarvent
  fi
  rlab_down
done

echo "zarvent-scan: $scan"
echo "lab: $RANGE, 40 hosts over its 16 /24s (2-3 each) + the router's 16 addresses (routed only);"
echo "     routed: scanner 10.89.0.2/24 -> router 10.89.0.1; onlink: all on one bridge"
echo "neighbour table limits (machine-wide): gc_thresh1..3 =" \
  "$(sysctl -n net.ipv4.neigh.default.gc_thresh1 net.ipv4.neigh.default.gc_thresh2 \
    net.ipv4.neigh.default.gc_thresh3 | paste -sd' '), unres_qlen $(sysctl -n net.ipv4.neigh.default.unres_qlen)"
echo "rounds: $ROUNDS (pace table: $PACE_ROUNDS); raw outputs: $out"
echo "load average (1, 5, 15 min) before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
echo
python3 - "$results" "$out" <<'EOF'
import collections, os, statistics, sys

rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])]
wall, rss, fulls, found = (collections.defaultdict(list) for _ in range(4))
for section, rnd, tool, ms, kb, full, hosts in rows:
    wall[section, tool].append(int(ms))
    rss[section, tool].append(int(kb or 0))
    fulls[section, tool].append(int(full or 0))
    found[section, tool].append(frozenset(hosts.split()))

def lab_answering(section):
    path = os.path.join(sys.argv[2], section + ".answering")
    return frozenset(open(path).read().split()) if os.path.exists(path) else None

def reference(section):
    # Every host the reference fping found in any round of that lab; without
    # it, the hosts the lab says answer.
    sets = found.get((section, "fping_r1"), [])
    if section == "pace" or not sets:
        sets = found.get(("routed", "fping_r1"), []) if section == "pace" else []
    return frozenset().union(*sets) if sets else lab_answering(section)

def lost_text(section, tool, ref):
    if ref is None:
        return "?"
    lost = [len(ref - s) for s in found[section, tool]]
    return "/".join(map(str, lost))

med = {k: statistics.median(v) for k, v in wall.items()}

def label(tool):
    pace = tool.removeprefix("pace_")
    if pace == tool:
        return tool
    if pace == "none":
        return "unpaced"
    if pace.startswith("inflight"):
        return f"{pace.removeprefix('inflight')} awaiting at once"
    per, window = pace.split(":")
    return f"{per} new per {window} ms" + (" *" if pace == "512:3500" else "")

for section, title in (("routed", "/20 behind a router"), ("onlink", "/20 on one bridge"),
                       ("pace", "pace table: the sweep alone behind the router, wait 1000 ms, 1 resend")):
    keys = [k for k in wall if k[0] == section]
    if not keys:
        continue
    ref = reference(section)
    lab = lab_answering(section)
    note = f"; answering hosts: {len(ref)}"
    if lab is not None and ref != lab:
        note += f" (the lab's own list: {len(lab)}; differ: {' '.join(sorted(ref ^ lab))})"
    print(title + note)
    print(f"  {'tool / pace':24} {'median ms':>9} {'min':>6} {'max':>6} {'RSS MB':>7} {'found':>11} "
          f"{'lost/round':>11} {'overflows':>10}")
    for key in sorted(keys, key=lambda k: med[k]):
        tool = key[1]
        counts = "/".join(str(len(s)) for s in found[key])
        print(f"  {label(tool):24} {med[key]:9.0f} {min(wall[key]):6} {max(wall[key]):6} "
              f"{max(rss[key]) / 1024:7.1f} {counts:>11} {lost_text(section, tool, ref):>11} "
              f"{statistics.median(fulls[key]):10.0f}")
    if section == "pace":
        print("  * zarvent-scan's pace; overflows: the machine-wide neighbour table refused an entry")
    print()

def verdict(ok):
    return "met" if ok else "MISSED"

def all_found(section, tool):
    ref = reference(section)
    return ref is not None and (section, tool) in found and all(ref <= s for s in found[section, tool])

if ("routed", "zarvent") in wall:
    ref = reference("routed")
    print(f"routed: zarvent-scan found every answering host in every round: "
          f"{verdict(all_found('routed', 'zarvent'))}")
    if ("routed", "nmap") in med:
        r = med["routed", "zarvent"] / med["routed", "nmap"]
        print(f"routed: zarvent-scan / nmap -sn -n wall time: {r:.2f} (target <= 0.1) {verdict(r <= 0.1)}")
        nmap_lost = lost_text("routed", "nmap", ref)
        print(f"routed: nmap -sn -n hosts lost per round: {nmap_lost}")
    if ("routed", "fping_r0_i1") in wall:
        print(f"routed: fping -r 0 -t 500 -i 1 hosts lost per round: {lost_text('routed', 'fping_r0_i1', ref)}"
              f" (median {med['routed', 'fping_r0_i1']:.0f} ms)")
    peak = max(rss["routed", "zarvent"]) / 1024
    print(f"routed: zarvent-scan peak RSS on the /20: {peak:.1f} MB (target <= 32 MB) {verdict(peak <= 32)}")
if ("onlink", "zarvent") in wall:
    print(f"onlink: zarvent-scan found every answering host in every round: "
          f"{verdict(all_found('onlink', 'zarvent'))}")
    if ("onlink", "fping_r1") in med:
        r = med["onlink", "zarvent"] / med["onlink", "fping_r1"]
        print(f"onlink: zarvent-scan / fping -r 1 -t 1000 wall time: {r:.2f} (no target)")
    peak = max(rss["onlink", "zarvent"]) / 1024
    print(f"onlink: zarvent-scan peak RSS on the /20: {peak:.1f} MB (target <= 32 MB) {verdict(peak <= 32)}")
EOF
