#!/usr/bin/env bash
# Benchmark: two builds of zarvent-scan side by side on the /24 lab of
# bench/run.sh, on each echo path: as root (raw socket, own packet sockets),
# as nobody by the ICMP datagram socket (unprivileged ICMP open, the helper
# asks ARP) and as nobody through the helper (unprivileged ICMP closed), with
# a real and a silent DNS server; and --timeout 500 --retries 0 against
# fping -t 500 -r 0. Prints medians and ratios, and whether both builds found
# the same hosts, names, kinds and MACs (the JSON of each round, time fields
# aside). Run as root:
#
#   bash bench/side_by_side.sh BASELINE/zarvent-scan NEW/zarvent-scan   (ROUNDS=5)
#
# Each build's zarvent-icmp-helper must sit beside its zarvent-scan.
set -uo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-5}
[ "$(id -u)" -eq 0 ] || { echo "run as root: the lab is made of network namespaces" >&2; exit 1; }
[ $# -eq 2 ] || { echo "usage: side_by_side.sh BASELINE/zarvent-scan NEW/zarvent-scan" >&2; exit 2; }
for tool in fping setpriv setcap python3 dnsmasq nmbd avahi-daemon nft; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/deps.sh --bench)" >&2; exit 1; }
done

out=$(mktemp -d /tmp/zarvent-side.XXXX)
chmod 755 "$out"
# Copies nobody can run, each helper with the capability it has when installed.
for build in base new; do
  src=$1
  [ "$build" = new ] && src=$2
  mkdir -p "$out/$build" && chmod 755 "$out/$build"
  cp "$src" "$out/$build/zarvent-scan" || exit 1
  cp "$(dirname "$src")/zarvent-icmp-helper" "$out/$build/" || exit 1
  chmod 755 "$out/$build"/*
  setcap cap_net_raw+ep "$out/$build/zarvent-icmp-helper" || exit 1
done

LAB_HOSTS=$(sed -n '/^LAB_HOSTS="/,/^"/p' bench/run.sh | sed '1d;$d')
source tests/lab/lab.sh
LAB_PREFIX=10.77.6
lab_up || exit 1
P=$LAB_PREFIX
results="$out/results.tsv"
: >"$results"

as_nobody="setpriv --reuid=nobody --regid=nogroup --clear-groups"
declare -A CMD=(
  [root]="%s --format json $P 1 254"
  [datagram]="$as_nobody %s --format json $P 1 254"
  [helper]="$as_nobody %s --format json $P 1 254"
  [r0_t500]="%s --format json --retries 0 --timeout 500 $P 1 254"
)

# run_one DNS ROUND MODE BUILD
run_one() {
  local dns=$1 round=$2 mode=$3 build=$4 file="$out/$1.$3.$4.$2" cmd
  # The datagram socket is open to everybody in the scanner's namespace only
  # for that mode; closed, nobody's scan runs in the helper.
  if [ "$mode" = datagram ]; then
    lab_exec sysctl -qw net.ipv4.ping_group_range="0 2147483647"
  else
    lab_exec sysctl -qw net.ipv4.ping_group_range="1 0"
  fi
  if [ "$build" = fping ]; then
    cmd="fping -a -q -r 0 -t 500 -i 1 -g $P.1 $P.254"
  else
    # shellcheck disable=SC2059 # the scan program goes into the command
    cmd=$(printf "${CMD[$mode]}" "$out/$build/zarvent-scan")
  fi
  local state
  state=$(mktemp -d "$out/state.XXXX") && chmod 777 "$state"
  lab_reset
  local t0=${EPOCHREALTIME/./}
  # shellcheck disable=SC2086 # a command line, split into words on purpose
  lab_exec env XDG_STATE_HOME="$state" $cmd >"$file.out" 2>"$file.err"
  local t1=${EPOCHREALTIME/./}
  printf '%s\t%s\t%s\t%s\t%d\t%s\n' "$dns" "$round" "$mode" "$build" $(((t1 - t0) / 1000)) "$file.out" >>"$results"
}

for dns in real deaf; do
  lab_dns "$dns"
  for ((round = 1; round <= ROUNDS; round++)); do
    runs=()
    for mode in root datagram helper; do runs+=("$mode base" "$mode new"); done
    [ "$dns" = real ] && runs+=("r0_t500 base" "r0_t500 new" "r0_t500 fping")
    # A different order every round, so that no build always runs first.
    for ((k = 0; k < ${#runs[@]}; k++)); do
      # shellcheck disable=SC2086
      run_one "$dns" "$round" ${runs[$(((k + round) % ${#runs[@]}))]}
    done
  done
done

echo "builds: base $1, new $2; rounds: $ROUNDS; $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg); raw outputs: $out"
python3 - "$results" <<'EOF'
import collections, json, statistics, sys

TIME_FIELDS = {"first_seen", "last_seen", "started", "finished", "elapsed_ms", "rtt_ms", "time"}

def facts(path):
    try:
        doc = json.load(open(path))
    except (OSError, ValueError):
        return None
    hosts = doc.get("hosts", doc) if isinstance(doc, dict) else doc
    def strip(value):
        if isinstance(value, dict):
            return {k: strip(v) for k, v in value.items() if k not in TIME_FIELDS}
        if isinstance(value, list):
            return [strip(v) for v in value]
        return value
    return json.dumps(strip(hosts), sort_keys=True, ensure_ascii=False)

wall = collections.defaultdict(list)
files = collections.defaultdict(list)
for line in open(sys.argv[1]):
    dns, rnd, mode, build, ms, path = line.rstrip("\n").split("\t")
    wall[dns, mode, build].append(int(ms))
    files[dns, mode, int(rnd)].append((build, path))

med = {k: statistics.median(v) for k, v in wall.items()}
print(f"{'DNS':5} {'mode':9} {'base ms':>8} {'new ms':>8} {'new/base':>8}  same facts (rounds)")
for (dns, mode, build) in sorted(wall):
    if build != "base":
        continue
    same = total = 0
    for (d, m, r), pairs in files.items():
        if (d, m) != (dns, mode):
            continue
        by = dict(pairs)
        total += 1
        same += facts(by["base"]) is not None and facts(by["base"]) == facts(by["new"])
    ratio = med[dns, mode, "new"] / med[dns, mode, "base"]
    print(f"{dns:5} {mode:9} {med[dns, mode, 'base']:8.0f} {med[dns, mode, 'new']:8.0f} "
          f"{ratio:8.3f}  {same}/{total}")
def answered(path):
    try:
        return {h["address"] for h in json.load(open(path))["hosts"] if h["answered"]}
    except (OSError, ValueError, KeyError):
        return None

if ("real", "r0_t500", "fping") in med:
    lost = collections.Counter()
    for (d, m, r), pairs in files.items():
        if m != "r0_t500":
            continue
        by = dict(pairs)
        reference = set(open(by["fping"]).read().split())
        for build in ("base", "new"):
            lost[build] += len(reference - (answered(by[build]) or set()))
    print(f"hosts fping answered that a build missed, over all rounds: base {lost['base']}, new {lost['new']}")
    for build in ("base", "new"):
        r = med["real", "r0_t500", build] / med["real", "r0_t500", "fping"]
        print(f"--timeout 500 --retries 0 ({build}) / fping -t 500 -r 0: {r:.2f} "
              f"({med['real', 'r0_t500', build]:.0f} ms against {med['real', 'r0_t500', 'fping']:.0f} ms)")
EOF
