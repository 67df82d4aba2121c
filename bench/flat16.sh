#!/usr/bin/env bash
# Benchmark: a flat on-link /16 in network namespaces (one bridge, 40 live
# addresses spread over the range, 4 of them dropping echo requests but
# answering ARP): zarvent-scan as root (its own packet sockets) and as the
# user nobody through the helper (cap_net_raw on a copy of it), against
# arp-scan with its defaults and nmap -sn, each as root when installed.
# Prints, for each, the median time of ROUNDS rounds, the fewest live
# addresses found in a round, and the ARP rate used. Run as root:
#
#   bash bench/flat16.sh PATH/TO/zarvent-scan        (ROUNDS=3, RATE=4000)
#
# OTHERS=0 leaves arp-scan and nmap out (they take minutes each round);
# NMAP=0 leaves nmap alone out (about 16 minutes a round).
set -uo pipefail
ROUNDS=${ROUNDS:-3}
RATE=${RATE:-4000}
OTHERS=${OTHERS:-1}
NMAP=${NMAP:-1}
scan=$(realpath "${1:?usage: flat16.sh PATH/TO/zarvent-scan}")
helper="$(dirname "$scan")/zarvent-icmp-helper"
[ "$(id -u)" -eq 0 ] || { echo "run as root: the lab is made of network namespaces" >&2; exit 1; }

id=zf$$
ns=${id}s br=${id}b
dir=$(mktemp -d)
chmod 755 "$dir"
cleanup() {
  for n in $(ip netns list | awk '{print $1}' | grep "^$id"); do ip netns del "$n"; done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

ip netns add "$br" && ip -n "$br" link add br0 type bridge && ip -n "$br" link set br0 up || exit 1
plug() { # NS PORT ADDRESS MAC
  ip link add "$2" netns "$br" type veth peer name eth0 netns "$1" &&
    ip -n "$br" link set "$2" master br0 up && ip -n "$1" link set eth0 address "$4" up &&
    ip -n "$1" addr add "$3/16" dev eth0 && ip -n "$1" link set lo up
}
ip netns add "$ns" && plug "$ns" s0 10.50.0.1 02:f1:00:00:00:01 || exit 1
ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1
# 40 live hosts spread over the /16; every tenth drops echo requests.
live=()
for i in $(seq 1 40); do
  a=$((i * 1637 % 65534 + 1))
  address="10.50.$((a / 256)).$((a % 256))"
  [ "$address" = 10.50.0.1 ] && continue
  h="${id}h$i"
  ip netns add "$h" && plug "$h" "p$i" "$address" "$(printf '02:f1:01:00:%02x:%02x' $((i / 256)) $((i % 256)))" || exit 1
  if [ $((i % 10)) -eq 0 ]; then
    ip netns exec "$h" nft add table ip noecho &&
      ip netns exec "$h" nft add chain ip noecho input '{ type filter hook input priority 0; }' &&
      ip netns exec "$h" nft add rule ip noecho input icmp type echo-request drop || exit 1
  fi
  live+=("$address")
done
printf '%s\n' "${live[@]}" | sort >"$dir/live"
cp "$scan" "$dir/zarvent-scan" && cp "$helper" "$dir/zarvent-icmp-helper" && chmod 755 "$dir"/* || exit 1
setcap cap_net_raw+ep "$dir/zarvent-icmp-helper" || exit 1
# Unprivileged ICMP closed, as on Debian 12: nobody's scan runs in the helper.
ip netns exec "$ns" sysctl -qw net.ipv4.ping_group_range="1 0"

# round NAME FOUND-FILTER CMD...: one round; prints seconds and live addresses found.
round() {
  local name=$1 filter=$2
  shift 2
  ip -n "$ns" neigh flush all
  local start end
  start=$(date +%s.%N)
  ip netns exec "$ns" "$@" >"$dir/out" 2>/dev/null
  end=$(date +%s.%N)
  local found
  found=$(eval "$filter" <"$dir/out" | sort -u | comm -12 - "$dir/live" | wc -l)
  echo "$(echo "$end - $start" | bc) $found"
}
ours='python3 -c "import json,sys; [print(h[\"address\"]) for h in json.load(sys.stdin)[\"hosts\"] if h[\"present\"]]"'
tools=(
  "zarvent root|$ours|env ZARVENT_ARP=own $dir/zarvent-scan -n --rate $RATE --format json 10.50.0.0/16"
  "zarvent nobody (helper)|$ours|setpriv --reuid=nobody --regid=nogroup --clear-groups $dir/zarvent-scan -n --rate $RATE --format json 10.50.0.0/16"
)
if [ "$OTHERS" = 1 ]; then
  command -v arp-scan >/dev/null &&
    tools+=("arp-scan (defaults)|awk '{print \$1}'|arp-scan -I eth0 10.50.0.0/16")
  [ "$NMAP" = 1 ] && command -v nmap >/dev/null && tools+=("nmap -sn|awk '/report for/{print \$NF}'|nmap -sn -n 10.50.0.0/16")
fi
echo "flat /16, ${#live[@]} live addresses (4 drop echo), ARP rate $RATE/s, $ROUNDS rounds"
for t in "${tools[@]}"; do
  IFS='|' read -r name filter cmd <<<"$t"
  times=() least=999
  for _ in $(seq "$ROUNDS"); do
    read -r s f < <(round "$name" "$filter" $cmd)
    times+=("$s")
    [ "$f" -lt "$least" ] && least=$f
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  printf '%-26s median %7.2f s   fewest found %d/%d   rounds: %s\n' "$name" "$median" "$least" \
    "${#live[@]}" "${times[*]}"
done
