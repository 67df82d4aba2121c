#!/usr/bin/env bash
# Benchmark: the name queries of a crowded LAN. One namespace holds HOSTS
# live addresses of a /22 (echo and ARP answered, UDP 137 and 5353 dropped
# silently, so every host's questions wait the whole wait), another runs two
# builds of zarvent-scan as root over the /22, a DNS server that answers at
# once beside the crowd. Prints, per build, the median time of ROUNDS rounds,
# the most descriptors the scan held at once, and the hosts found; then the
# ratio of the medians. Run as root:
#
#   bash bench/peer_names.sh BASELINE/zarvent-scan NEW/zarvent-scan   (ROUNDS=3, HOSTS=1000)
set -uo pipefail
ROUNDS=${ROUNDS:-3}
HOSTS=${HOSTS:-1000}
[ "$(id -u)" -eq 0 ] || { echo "run as root: the LAN is made of network namespaces" >&2; exit 1; }
[ $# -eq 2 ] || { echo "usage: peer_names.sh BASELINE/zarvent-scan NEW/zarvent-scan" >&2; exit 2; }
[ "$HOSTS" -ge 1 ] && [ "$HOSTS" -le 1000 ] || { echo "HOSTS: 1 to 1000" >&2; exit 2; }
for tool in dnsmasq nft python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/deps.sh --bench)" >&2; exit 1; }
done
base=$(realpath "$1") new=$(realpath "$2")

id=zpn$$
ns=${id}s crowd=${id}c
dir=$(mktemp -d)
cleanup() {
  [ -n "${dns_pid:-}" ] && kill "$dns_pid" 2>/dev/null
  for n in "$ns" "$crowd"; do ip netns del "$n" 2>/dev/null; done
  rm -rf "/etc/netns/$ns" "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

ip netns add "$ns" && ip netns add "$crowd" || exit 1
for n in "$ns" "$crowd"; do
  ip netns exec "$n" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
  ip -n "$n" link set lo up
done
ip -n "$ns" link add eth0 type veth peer name eth0 netns "$crowd" || exit 1
ip -n "$ns" addr add 10.61.0.1/22 dev eth0 && ip -n "$ns" link set eth0 up || exit 1
# The crowd: 10.61.0.2 on, every address on one interface; the DNS server last.
{
  for i in $(seq 2 $((HOSTS + 1))); do echo "address add 10.61.$((i / 256)).$((i % 256))/22 dev eth0"; done
  echo "address add 10.61.3.254/22 dev eth0"
} | ip -n "$crowd" -batch - || exit 1
ip -n "$crowd" link set eth0 up || exit 1
ip netns exec "$crowd" nft -f - <<'EOF' || exit 1
table ip silent {
  chain input {
    type filter hook input priority 0;
    udp dport { 137, 5353 } drop
  }
}
EOF
# Reverse lookups of private addresses answered "no such name" at once.
ip netns exec "$crowd" dnsmasq --keep-in-foreground --no-resolv --no-hosts --bogus-priv \
  --listen-address=10.61.3.254 --bind-interfaces --port=53 --user=root --pid-file="$dir/dns.pid" \
  >"$dir/dns.log" 2>&1 &
dns_pid=$!
mkdir -p "/etc/netns/$ns" && echo "nameserver 10.61.3.254" >"/etc/netns/$ns/resolv.conf" || exit 1
sleep 0.5

# round BIN: one scan; prints seconds, the most descriptors held, hosts found.
round() {
  ip -n "$ns" neigh flush all
  local start end pid most=0 n
  start=$(date +%s.%N)
  ip netns exec "$ns" "$1" --no-record --format json 10.61.0.0/22 >"$dir/out" 2>/dev/null &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    # ip netns exec runs the scan as its child, then in its place.
    for p in $pid $(pgrep -P "$pid"); do
      n=$(ls "/proc/$p/fd" 2>/dev/null | wc -l)
      [ "$n" -gt "$most" ] && most=$n
    done
    sleep 0.01
  done
  wait "$pid"
  end=$(date +%s.%N)
  local found
  found=$(python3 -c 'import json,sys; print(sum(h["present"] for h in json.load(sys.stdin)["hosts"]))' <"$dir/out" 2>/dev/null || echo 0)
  echo "$(echo "$end - $start" | bc) $most $found"
}

echo "crowded /22: $HOSTS live hosts silent on UDP 137 and 5353, $ROUNDS rounds"
declare -A median
for build in base new; do
  bin=$base
  [ "$build" = new ] && bin=$new
  times=() most=0 least=999999
  for _ in $(seq "$ROUNDS"); do
    read -r s m f < <(round "$bin")
    times+=("$s")
    [ "$m" -gt "$most" ] && most=$m
    [ "$f" -lt "$least" ] && least=$f
  done
  median[$build]=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  # Present: the crowd, the DNS server's address and the scanner's own.
  printf '%-5s median %6.2f s   most descriptors %4d   fewest present %d/%d   rounds: %s\n' \
    "$build" "${median[$build]}" "$most" "$least" $((HOSTS + 2)) "${times[*]}"
done
printf 'ratio new/base %.3f\n' "$(echo "${median[new]} / ${median[base]}" | bc -l)"
