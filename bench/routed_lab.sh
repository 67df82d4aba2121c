# shellcheck shell=bash
# A /20 of network namespaces for the routed benchmark: ~40 answering hosts
# spread over the 16 /24 subnets of 10.88.0.0/20, and a scanner outside it.
# Source this file (bash), then:
#
#   rlab_up routed    the scanner at 10.89.0.2/24 reaches the /20 through a
#                     router namespace (10.89.0.1, and 10.88.K.1 on subnet K's
#                     bridge); each host's default route is its subnet's
#                     router address.
#   rlab_up onlink    no router: the scanner and every host on one bridge; the
#                     scanner's route to the /20 and the hosts' route back to
#                     10.89.0.0/24 are on the link.
#   rlab_down         removes everything rlab_up made; safe to call twice.
#   rlab_exec CMD...  runs CMD in the scanner's namespace.
#   rlab_router_exec CMD...   runs CMD in the router's namespace (routed only).
#
# After rlab_up: RLAB_HOSTS (the hosts' addresses, ascending), RLAB_NS (the
# scanner's namespace), RLAB_ROUTER_NS (empty when on-link), RLAB_DIR (logs).
# Kernel neighbour table limits stay as they are: gc_thresh1..3 are one
# setting for the whole machine and its namespaces.

RLAB_SUBNET_COUNT=16
RLAB_HOST_COUNT=40

_rlab_say() { echo "routed lab: $*" >&2; }

_rlab() {
  "$@" >>"$RLAB_DIR/setup.log" 2>&1 && return 0
  _rlab_say "failed: $*"
  tail -n 5 "$RLAB_DIR/setup.log" >&2
  return 1
}

rlab_exec() { ip netns exec "$RLAB_NS" "$@"; }
rlab_router_exec() { ip netns exec "$RLAB_ROUTER_NS" "$@"; }

# Host i's subnet and host number: every subnet gets two or three hosts, at
# numbers spread from .2 to .254 (.1 is the router's).
_rlab_host_address() {
  local i=$1
  local subnet=$((i % RLAB_SUBNET_COUNT))
  local number=$((2 + (i * 97 + subnet * 31) % 253))
  echo "10.88.$subnet.$number"
}

_rlab_new_ns() {
  _rlab ip netns add "$1" || return 1
  RLAB_ALL_NS+=("$1")
  # No IPv6: keeps router solicitations and DAD out of the measurements.
  _rlab ip netns exec "$1" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
    net.ipv6.conf.default.disable_ipv6=1 || return 1
  _rlab ip -n "$1" link set lo up
}

# _rlab_plug NS IFACE BRIDGE: a veth pair, IFACE in NS and its peer a port of
# BRIDGE (made in the bridge namespace, so no name exists in the root one).
_rlab_plug() {
  local ns=$1 iface=$2 bridge=$3
  local port="p$((RLAB_PORTS += 1))"
  _rlab ip -n "$RLAB_BRIDGE_NS" link add "$port" type veth peer name "$iface" netns "$ns" || return 1
  _rlab ip -n "$RLAB_BRIDGE_NS" link set "$port" master "$bridge" up || return 1
  _rlab ip -n "$ns" link set "$iface" up
}

_rlab_bridge() {
  _rlab ip -n "$RLAB_BRIDGE_NS" link add "$1" type bridge || return 1
  _rlab ip -n "$RLAB_BRIDGE_NS" link set "$1" up
}

# The scanner resolves names through files and a DNS server on its own
# loopback that knows a reverse name for every other host and nothing else.
_rlab_scanner_dns() {
  local etc="/etc/netns/$RLAB_NS" args=() i=0 a b c d
  mkdir -p "$etc" || return 1
  RLAB_ETC=$etc
  printf '127.0.0.1 localhost\n' >"$etc/hosts"
  printf 'nameserver 127.0.0.1\n' >"$etc/resolv.conf"
  if [ -r /etc/nsswitch.conf ]; then
    sed -E 's/^hosts:.*/hosts: files dns/' /etc/nsswitch.conf >"$etc/nsswitch.conf"
  else
    printf 'hosts: files dns\n' >"$etc/nsswitch.conf"
  fi
  grep -q '^hosts: files dns$' "$etc/nsswitch.conf" || printf 'hosts: files dns\n' >>"$etc/nsswitch.conf"
  for host in "${RLAB_HOSTS[@]}"; do
    i=$((i + 1))
    [ $((i % 2)) -eq 0 ] && continue
    IFS=. read -r a b c d <<<"$host"
    args+=("--ptr-record=$d.$c.$b.$a.in-addr.arpa,h$c-$d.routed.example")
  done
  ip netns exec "$RLAB_NS" dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv \
    --no-hosts --bogus-priv --bind-interfaces --listen-address=127.0.0.1 --user=root \
    --group=root --pid-file= "${args[@]}" </dev/null >>"$RLAB_DIR/dns.log" 2>&1 &
  RLAB_PIDS+=("$!")
  for _ in $(seq 200); do
    [ -n "$(ip netns exec "$RLAB_NS" ss -Hlun 'sport = :53')" ] && return 0
    sleep 0.05
  done
  _rlab_say "DNS server did not start"
  return 1
}

rlab_up() {
  local mode=$1 i
  case "$mode" in
    routed | onlink) ;;
    *) _rlab_say "rlab_up routed|onlink"; return 2 ;;
  esac
  if [ "$(id -u)" -ne 0 ]; then _rlab_say "needs root"; return 1; fi
  RLAB_ID="zr$$r$RANDOM"
  RLAB_DIR=$(mktemp -d "/tmp/$RLAB_ID.XXXX") || return 1
  RLAB_NS="${RLAB_ID}s"
  RLAB_BRIDGE_NS="${RLAB_ID}b"
  RLAB_ROUTER_NS=
  RLAB_ALL_NS=()
  RLAB_PIDS=()
  RLAB_PORTS=0
  RLAB_ETC=
  RLAB_HOSTS=()
  for ((i = 0; i < RLAB_HOST_COUNT; i++)); do RLAB_HOSTS+=("$(_rlab_host_address "$i")"); done
  mapfile -t RLAB_HOSTS < <(printf '%s\n' "${RLAB_HOSTS[@]}" | sort -t. -k3,3n -k4,4n)
  if [ "$(printf '%s\n' "${RLAB_HOSTS[@]}" | sort -u | wc -l)" -ne "$RLAB_HOST_COUNT" ]; then
    _rlab_say "two hosts share an address"
    return 1
  fi

  _rlab_new_ns "$RLAB_BRIDGE_NS" || return 1
  _rlab_new_ns "$RLAB_NS" || return 1
  if [ "$mode" = routed ]; then
    RLAB_ROUTER_NS="${RLAB_ID}r"
    _rlab_new_ns "$RLAB_ROUTER_NS" || return 1
    _rlab ip netns exec "$RLAB_ROUTER_NS" sysctl -qw net.ipv4.ip_forward=1 || return 1
    _rlab_bridge brs || return 1
    _rlab_plug "$RLAB_NS" eth0 brs || return 1
    _rlab_plug "$RLAB_ROUTER_NS" s0 brs || return 1
    _rlab ip -n "$RLAB_ROUTER_NS" addr add 10.89.0.1/24 dev s0 || return 1
    for ((i = 0; i < RLAB_SUBNET_COUNT; i++)); do
      _rlab_bridge "br$i" || return 1
      _rlab_plug "$RLAB_ROUTER_NS" "r$i" "br$i" || return 1
      _rlab ip -n "$RLAB_ROUTER_NS" addr add "10.88.$i.1/24" dev "r$i" || return 1
    done
    _rlab ip -n "$RLAB_NS" addr add 10.89.0.2/24 dev eth0 || return 1
    _rlab ip -n "$RLAB_NS" route add 10.88.0.0/20 via 10.89.0.1 || return 1
  else
    _rlab_bridge br0 || return 1
    _rlab_plug "$RLAB_NS" eth0 br0 || return 1
    _rlab ip -n "$RLAB_NS" addr add 10.89.0.2/24 dev eth0 || return 1
    _rlab ip -n "$RLAB_NS" route add 10.88.0.0/20 dev eth0 || return 1
  fi

  local host subnet ns n=0
  for host in "${RLAB_HOSTS[@]}"; do
    subnet=$(cut -d. -f3 <<<"$host")
    ns="${RLAB_ID}h$((n += 1))"
    _rlab_new_ns "$ns" || return 1
    if [ "$mode" = routed ]; then
      _rlab_plug "$ns" eth0 "br$subnet" || return 1
      _rlab ip -n "$ns" addr add "$host/24" dev eth0 || return 1
      _rlab ip -n "$ns" route add default via "10.88.$subnet.1" || return 1
    else
      _rlab_plug "$ns" eth0 br0 || return 1
      _rlab ip -n "$ns" addr add "$host/24" dev eth0 || return 1
      _rlab ip -n "$ns" route add 10.89.0.0/24 dev eth0 || return 1
    fi
  done
  _rlab_scanner_dns
}

rlab_down() {
  local errexit=0 pid ns
  case $- in *e*) errexit=1; set +e ;; esac
  for pid in "${RLAB_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${RLAB_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  RLAB_PIDS=()
  for ns in "${RLAB_ALL_NS[@]}"; do ip netns del "$ns" 2>/dev/null; done
  RLAB_ALL_NS=()
  [ -n "${RLAB_ETC:-}" ] && rm -rf "$RLAB_ETC"
  RLAB_ETC=
  [ -n "${RLAB_DIR:-}" ] && [ -z "${RLAB_KEEP_DIR:-}" ] && rm -rf "$RLAB_DIR"
  RLAB_DIR=
  [ "$errexit" = 1 ] && set -e
  return 0
}
