# A small LAN made of network namespaces, for running the scanner against real
# hosts without touching any real network. Source this file (bash), then:
#
#   lab_up            build the lab (needs root). Installs `trap lab_down EXIT`
#                     and makes INT and TERM exit (so that trap runs); a caller
#                     with its own EXIT trap must call lab_down in it.
#   lab_down          remove everything lab_up made (processes, namespaces,
#                     /etc/netns files, temp dir). Safe to call more than once.
#   lab_exec CMD...   run CMD in the scanner's namespace.
#   lab_host_exec N CMD...   run CMD in the namespace of host number N.
#   lab_spawn N CMD...       start CMD in the background in host N's namespace;
#                     lab_down stops it. Prints nothing; the pid is in LAB_LAST_PID.
#   lab_dns real|deaf point the scanner's resolver at the DNS server that knows
#                     the lab's names, or at one that reads queries and never
#                     answers.
#   lab_reset         before each scan: empties the neighbour tables (the
#                     scanner's and the hosts', so no host confirms an old entry
#                     during the scan)
#                     and makes every lossy host drop the next request again.
#   lab_stale N [MAC] after lab_reset: a STALE entry in the scanner's
#                     neighbour table for host N's address, with MAC (default:
#                     host N's own), as a host leaves it behind that answered
#                     earlier; for a gone host, or a host whose entry was
#                     already STALE before the scan.
#   lab_expected PREFIX FIRST LAST [--no-names|--no-answers]
#                     print exactly what zarvent-scan should print for that range
#                     of the lab (PREFIX as typed; it must denote LAB_PREFIX),
#                     scanned from an empty neighbour table: hosts that drop
#                     echo but answer ARP are present, with name and MAC.
#                     --no-names: as with a DNS server that never answers (the
#                     NetBIOS and mDNS names still come);
#                     --no-answers: as when no address can be reached.
#
# Before lab_up a caller may set LAB_HOSTS to its own host table (same format as
# the default below) and LAB_PREFIX to another /24.
#
# After lab_up:
#   LAB_PREFIX        three octets of the lab's /24, e.g. 10.213.7
#   LAB_NS            the scanner's namespace: only the lab /24, no route out,
#                     its resolver pointed at the lab DNS server, /etc/hosts
#                     with localhost only, hosts looked up through "files dns".
#   LAB_DIR           a private temp dir (logs: $LAB_DIR/*.log)
#   XDG_STATE_HOME    exported as $LAB_DIR/state: the scans' device inventory
#                     is $XDG_STATE_HOME/zarvent/devices.db
#   LAB_NOBODY_STATE  the same for scans run as nobody (a folder of nobody's)
#   LAB_SCANNER       host number of the scanner itself
#   LAB_DNS, LAB_DEAF_DNS   host numbers of the two DNS servers
#   LAB_NUMBERS       host numbers of every host (scanner included), ascending
#   LAB_HOST_NS[n]    namespace of host n
#   LAB_IFACE_MAC[n]  MAC of host n's interface, as the scanner prints it (0A-1B-...)
#   LAB_PTR[n]        the reverse name the lab DNS gives for host n, or 无
#   LAB_NAME[n]       the name the scanner should show for host n: the reverse
#                     name with its xn-- labels decoded, else the NetBIOS name,
#                     else the mDNS name, else 无
#   LAB_PEER_NAME[n]  the name host n gives itself: NetBIOS, else mDNS, else 无
#   LAB_ANSWERS[n]    1 when host n answers echo requests, else 0
#   LAB_PRESENT[n]    1 when host n holds its address (answers ARP), else 0
#   LAB_MACS[n]       every MAC that answers ARP for host n's address, as the
#                     scanner prints them, blank-separated (two for a conflict)
#   LAB_MAC_LOCAL[n]  1 when host n's MAC is locally administered, else 0
#   LAB_GONE          host numbers of the hosts that have left (kind gone)
#
# Host table: one host a line, "NUMBER MAC NAME KIND...", NAME "-" for no
# reverse entry. KIND: scanner (exactly one), echo (the kernel answers echo),
# noecho (drops echo requests but answers ARP), dns (runs dnsmasq), deafdns
# (swallows DNS queries), late MS (a responder answers each echo request MS
# milliseconds late), lossy (drops the first echo request from each sender
# after lab_reset, answers the rest), arplossy (drops the first ARP request
# from each sender after lab_reset, answers the rest: a device in power save
# or a lossy Wi-Fi client), noping (a firewall rule drops echo
# requests, as Windows' firewall does on public networks; ARP is answered),
# conflict MAC (a second host, with MAC, holds the same address: an address
# conflict), gone (the host has left: nothing is built, its address is
# silent; use lab_stale for the entry it left). More kinds may follow on the same line,
# for a host that also runs daemons: nmbd NAME (Samba's nmbd with that
# NetBIOS name; shown upper case), avahi NAME (avahi-daemon, host name
# NAME.local), services TYPE,TYPE... (with avahi: the DNS-SD service types it
# publishes, such as _ipp._tcp). Hosts answer echo requests unless noecho.

LAB_LONG_NAME=workstation-with-a-deliberately-long-name-that-fills-one-label.second-floor.engineering-department-of-the-branch-office-number-seven.zarvent-network-laboratory.example

LAB_DEFAULT_HOSTS="
1   02:5a:00:00:00:01  -                         scanner
2   02:5a:00:00:00:02  ns.lab.example            dns
3   0a:1b:2c:3d:4e:5f  alpha.lab.example         echo
5   02:00:00:00:00:05  -                         echo
6   fe:ff:00:0a:b0:c1  $LAB_LONG_NAME            echo
9   02:5a:00:0a:ff:09  beta                      echo
10  02:5a:00:00:00:0a  -                         noecho
17  0e:ed:be:ef:00:11  gamma.sub.lab.example     echo
18  02:5a:00:00:00:12  -                         echo
30  02:5a:00:00:00:1e  delta.lab.example         echo
31  02:5a:00:00:00:1f  drops-icmp.lab.example    noecho
40  02:5a:00:00:00:28  edge.lab.example          echo
254 02:5a:00:00:00:fe  -                         deafdns
"

# A LAN whose hosts are found only late, only on a resend, or named only by
# NetBIOS, mDNS or a punycode reverse name (needs nmbd, avahi-daemon, nft).
# 3, 6 and 51 have MACs of the IEEE registry (6 in a 28-bit block), the rest
# locally administered ones. 4 answers but nothing names it; 5 never answers.
# 54 has a reverse name and a NetBIOS name; 52 a NetBIOS and an mDNS name.
# Use it as LAB_HOSTS=$LAB_NAMES_HOSTS; LAB_NAMES_VENDOR holds the holder of
# each registered MAC as Debian's ieee-data names it.
LAB_NAMES_HOSTS="
1   02:5a:00:00:00:01  -                             scanner
2   02:5a:00:00:00:02  ns.lab.example                dns
3   00:1b:21:0a:0b:0c  intel.lab.example             echo
4   02:5a:00:00:00:04  -                             echo
5   02:5a:00:00:00:05  quiet.lab.example             noecho
6   20:85:93:b0:00:06  -                             echo
50  02:5a:00:00:00:32  -                             nmbd WINBOX-07
51  60:8b:0e:00:00:33  -                             avahi macmini-lab
52  02:5a:00:00:00:34  -                             nmbd DUALBOX avahi dual-lab
53  02:5a:00:00:00:35  xn--mller-pc-65a.lab.example  echo
54  02:5a:00:00:00:36  wiki.lab.example              nmbd WIKIBOX
60  02:5a:00:00:00:3c  late5.lab.example             late 5
61  02:5a:00:00:00:3d  late50.lab.example            late 50
62  02:5a:00:00:00:3e  late300.lab.example           late 300
63  02:5a:00:00:00:3f  lossy.lab.example             lossy
254 02:5a:00:00:00:fe  -                             deafdns
"
declare -gA LAB_NAMES_VENDOR=([3]="Intel Corporate" [6]="IOG Products LLC" [51]="Apple, Inc.")

# A LAN for presence by ARP: 20 and 21 drop echo requests but answer ARP (21
# is meant to get a STALE entry before the scan, with lab_stale), 22 and its
# twin hold one address, 23 has left (its STALE entry through lab_stale), 26
# drops echo and the first ARP request of each sender, 24
# answers with a randomised private MAC, 25 with a MAC of the IEEE registry.
# Use it as LAB_HOSTS=$LAB_PRESENCE_HOSTS.
LAB_PRESENCE_HOSTS="
1   02:5a:00:00:00:01  -                    scanner
2   02:5a:00:00:00:02  ns.lab.example       dns
20  02:5a:00:00:00:14  silent.lab.example   noping
21  02:5a:00:00:00:15  -                    noping
22  02:5a:00:00:00:16  -                    echo conflict 02:5a:00:00:01:16
23  02:5a:00:00:00:17  left.lab.example     gone
24  da:a1:19:5e:3c:18  phone.lab.example    echo
25  00:1b:21:0a:0b:19  -                    echo
26  02:5a:00:00:00:1a  -                    noping arplossy
254 02:5a:00:00:00:fe  -                    deafdns
"

# A LAN whose hosts say what they are: a printer's and a TV's services by
# DNS-SD, a Windows computer by NetBIOS; an mDNS host that publishes nothing,
# and a plain host, both of unknown kind. Use it as LAB_HOSTS=$LAB_KIND_HOSTS.
LAB_KIND_HOSTS="
1   02:5a:00:00:00:01  -                    scanner
2   02:5a:00:00:00:02  ns.lab.example       dns
70  02:5a:00:00:00:46  -                    avahi office-printer services _ipp._tcp,_printer._tcp,_http._tcp
71  02:5a:00:00:00:47  -                    avahi living-room-tv services _googlecast._tcp,_airplay._tcp
72  02:5a:00:00:00:48  -                    nmbd WINPC-72
73  02:5a:00:00:00:49  plain.lab.example    echo
74  02:5a:00:00:00:4a  -                    avahi bare-avahi
254 02:5a:00:00:00:fe  -                    deafdns
"

LAB_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Counting checks for the test scripts: pass, fail, check, skip.
source "$LAB_SOURCE_DIR/../checks.sh"

_lab_say() { echo "lab: $*" >&2; }

# Runs one set-up step; on failure says which.
_lab() {
  "$@" >>"$LAB_DIR/setup.log" 2>&1 && return 0
  _lab_say "failed: $*"
  tail -n 5 "$LAB_DIR/setup.log" >&2
  return 1
}

_lab_mac_text() { echo "$1" | tr 'a-f:' 'A-F-'; }

# 1 when the MAC's U/L bit (second lowest of the first byte) is set.
_lab_mac_local() { echo $(((16#${1:0:2} & 2) / 2)); }

lab_exec() { ip netns exec "$LAB_NS" "$@"; }

lab_host_exec() {
  local n=$1
  shift
  ip netns exec "${LAB_HOST_NS[$n]}" "$@"
}

# lab_spawn N CMD...: starts CMD in the background in host N's namespace (N
# "bridge": the bridge's), its output in host$N.log; stopped by lab_down.
lab_spawn() {
  local n=$1 ns
  shift
  if [ "$n" = bridge ]; then ns=$LAB_BRIDGE_NS; else ns=${LAB_HOST_NS[$n]}; fi
  ip netns exec "$ns" "$@" </dev/null >>"$LAB_DIR/host$n.log" 2>&1 &
  LAB_LAST_PID=$!
  LAB_PIDS+=("$LAB_LAST_PID")
}

lab_dns() {
  local n
  case "$1" in
    real) n=$LAB_DNS ;;
    deaf) n=$LAB_DEAF_DNS ;;
    *) _lab_say "lab_dns real|deaf"; return 2 ;;
  esac
  # One try with the default timeout, as on a plain host; ip netns exec mounts
  # this file over /etc/resolv.conf for every command started afterwards.
  echo "nameserver $LAB_PREFIX.$n" >"/etc/netns/$LAB_NS/resolv.conf"
}

# _lab_wait_until WHAT CMD...: polls CMD for up to 10 s.
_lab_wait_until() {
  local what=$1 i
  shift
  for i in $(seq 200); do
    "$@" && return 0
    sleep 0.05
  done
  _lab_say "$what"
  return 1
}

# _lab_listens NS PORT: something in namespace NS listens on that UDP port.
_lab_listens() { [ -n "$(ip netns exec "$1" ss -Hlun "sport = :$2" 2>/dev/null)" ]; }

# Waits until something in namespace $1 listens on UDP port 53.
_lab_wait_dns() { _lab_wait_until "DNS server in $1 did not start" _lab_listens "$1" 53; }

# A reverse name as the scanner shows it: xn-- labels in their own script.
_lab_shown_name() {
  case "$1" in
    *[Xx][Nn]--*) python3 -c 'import sys; print(sys.argv[1].encode().decode("idna"))' "$1" ;;
    *) echo "$1" ;;
  esac
}

# _lab_plug NS PORT MAC N: a new namespace NS whose eth0, with MAC and host
# N's address, is plugged into the bridge at port PORT.
_lab_plug() {
  local ns=$1 port=$2 mac=$3 n=$4
  _lab ip netns add "$ns" || return 1
  LAB_ALL_NS+=("$ns")
  # No IPv6: keeps router solicitations and DAD out of the measurements.
  _lab ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 || return 1
  # Both ends are made in the bridge namespace, so no name ever exists in the
  # root namespace and two labs cannot collide.
  _lab ip -n "$LAB_BRIDGE_NS" link add "$port" type veth peer name eth0 netns "$ns" || return 1
  _lab ip -n "$LAB_BRIDGE_NS" link set "$port" master br0 up || return 1
  _lab ip -n "$ns" link set eth0 address "$mac" || return 1
  _lab ip -n "$ns" addr add "$LAB_PREFIX.$n/24" dev eth0 || return 1
  _lab ip -n "$ns" link set eth0 up || return 1
  _lab ip -n "$ns" link set lo up || return 1
}

_lab_add_host() {
  local n=$1 mac=$2 name=$3
  local -a kinds
  read -ra kinds <<<"$4"
  local ns="${LAB_ID}h$n"
  [ "${kinds[0]}" = scanner ] && ns=$LAB_NS
  LAB_IFACE_MAC[$n]=$(_lab_mac_text "$mac")
  LAB_MAC_LOCAL[$n]=$(_lab_mac_local "$mac")
  if [ "${kinds[0]}" = gone ]; then
    # Only its address and MAC are known, for lab_stale; nothing answers.
    LAB_ANSWERS[$n]=0 LAB_PRESENT[$n]=0 LAB_MACS[$n]=
    LAB_GONE+=("$n")
    return 0
  fi
  LAB_HOST_NS[$n]=$ns
  LAB_MACS[$n]=${LAB_IFACE_MAC[$n]}
  if [ "$name" = - ]; then LAB_PTR[$n]=无; else LAB_PTR[$n]=$name; fi
  LAB_NAME[$n]=$(_lab_shown_name "${LAB_PTR[$n]}")
  LAB_PEER_NAME[$n]=无
  LAB_ANSWERS[$n]=1
  LAB_PRESENT[$n]=1
  LAB_NUMBERS+=("$n")
  _lab_plug "$ns" "p$n" "$mac" "$n" || return 1
  local netbios='' mdns='' avahi='' services='' i=0 kind arg
  while [ "$i" -lt ${#kinds[@]} ]; do
    kind=${kinds[$i]} arg=${kinds[$((i + 1))]:-}
    i=$((i + 1))
    case "$kind" in
      late | nmbd | avahi | services | conflict)
        if [ -z "$arg" ]; then _lab_say "host $n: $kind needs a value"; return 1; fi
        i=$((i + 1))
        ;;
    esac
    case "$kind" in
      scanner) LAB_SCANNER=$n ;;
      noecho)
        LAB_ANSWERS[$n]=0
        _lab ip netns exec "$ns" sysctl -qw net.ipv4.icmp_echo_ignore_all=1 || return 1
        ;;
      dns) LAB_DNS=$n ;;
      deafdns) LAB_DEAF_DNS=$n ;;
      echo) ;;
      late) _lab_start_late "$n" "$arg" || return 1 ;;
      lossy) _lab_start_lossy "$n" || return 1 ;;
      arplossy) _lab_start_arplossy "$n" || return 1 ;;
      noping) LAB_ANSWERS[$n]=0; _lab_drop_echo "$ns" || return 1 ;;
      conflict) _lab_add_twin "$n" "$arg" || return 1 ;;
      nmbd) netbios=${arg^^}; _lab_start_nmbd "$n" "$netbios" || return 1 ;;
      avahi) mdns=$arg.local avahi=$arg ;;
      services) services=$arg ;;
      *) _lab_say "unknown kind $kind for host $n"; return 1 ;;
    esac
  done
  if [ -n "$services" ] && [ -z "$avahi" ]; then _lab_say "host $n: services needs avahi"; return 1; fi
  if [ -n "$avahi" ]; then _lab_start_avahi "$n" "$avahi" "$services" || return 1; fi
  # NetBIOS wins over mDNS, and a reverse name over both.
  [ -n "$mdns" ] && LAB_PEER_NAME[$n]=$mdns
  [ -n "$netbios" ] && LAB_PEER_NAME[$n]=$netbios
  [ "${LAB_PTR[$n]}" = 无 ] && LAB_NAME[$n]=${LAB_PEER_NAME[$n]}
  return 0
}

# late MS: the kernel's echo answers off, a user-space responder answers each
# request MS milliseconds late.
_lab_start_late() {
  local n=$1 ms=$2
  if ! [[ "$ms" =~ ^[0-9]+$ ]]; then _lab_say "host $n: late needs milliseconds, not '$ms'"; return 1; fi
  _lab ip netns exec "${LAB_HOST_NS[$n]}" sysctl -qw net.ipv4.icmp_echo_ignore_all=1 || return 1
  lab_spawn "$n" python3 "$LAB_SOURCE_DIR/../../bench/echo_responder.py" "$LAB_PREFIX.$n" "$ms" 0
  LAB_WAITS+=("$n raw")
}

# noping: a firewall drops echo requests; the kernel still answers ARP.
_lab_drop_echo() {
  _lab ip netns exec "$1" nft -f - <<'EOF' || return 1
table ip lab_noping {
  chain input {
    type filter hook input priority filter; policy accept;
    icmp type echo-request drop
  }
}
EOF
}

# conflict MAC: a second host in a namespace of its own holds host N's
# address with MAC. It answers echo requests as host N does, so the address
# answers whichever of the two the scanner's kernel resolved (the first ARP
# reply wins).
_lab_add_twin() {
  local n=$1 mac=$2 ns="${LAB_ID}h${1}c"
  if ! [[ "$mac" =~ ^([0-9a-f]{2}:){5}[0-9a-f]{2}$ ]]; then
    _lab_say "host $n: conflict needs a MAC, not '$mac'"
    return 1
  fi
  _lab_plug "$ns" "p${n}c" "$mac" "$n" || return 1
  LAB_TWIN_NS[$n]=$ns
  LAB_MACS[$n]="${LAB_MACS[$n]} $(_lab_mac_text "$mac")"
}

# lossy: the first echo request from a sender is dropped and remembered, so the
# resend passes; lab_reset forgets the senders. Deterministic, unlike random
# loss, so a scan with one resend always finds the host.
_lab_start_lossy() {
  local n=$1
  _lab ip netns exec "${LAB_HOST_NS[$n]}" nft -f - <<'EOF' || return 1
table ip lab_lossy {
  set seen {
    type ipv4_addr
    flags dynamic, timeout
    timeout 10s
  }
  chain input {
    type filter hook input priority filter; policy accept;
    icmp type echo-request ip saddr @seen accept
    icmp type echo-request add @seen { ip saddr } drop
  }
}
EOF
  LAB_LOSSY+=("$n")
}

# arplossy: the first ARP request from each sender after lab_reset is
# dropped; a scan that asks only once never finds the host.
_lab_start_arplossy() {
  local n=$1
  _lab ip netns exec "${LAB_HOST_NS[$n]}" nft -f - <<'EOF' || return 1
table arp lab_arplossy {
  set seen {
    type ipv4_addr
    flags dynamic, timeout
    timeout 10s
  }
  chain input {
    type filter hook input priority filter; policy accept;
    arp operation request arp saddr ip @seen accept
    arp operation request add @seen { arp saddr ip } drop
  }
}
EOF
  LAB_ARPLOSSY+=("$n")
}

# nmbd NAME: Samba's NetBIOS name server on the lab interface only, every
# file it writes in its own folder, no browsing elections, no WINS.
_lab_start_nmbd() {
  local n=$1 name=$2
  local dir="$LAB_DIR/nmbd$n"
  mkdir -p "$dir"/{lock,state,cache,pid,private,ncalrpc,socket} || return 1
  cat >"$dir/smb.conf" <<EOF || return 1
[global]
  netbios name = $name
  workgroup = ZLAB
  server role = standalone server
  interfaces = eth0
  bind interfaces only = yes
  lock directory = $dir/lock
  state directory = $dir/state
  cache directory = $dir/cache
  pid directory = $dir/pid
  private dir = $dir/private
  ncalrpc dir = $dir/ncalrpc
  nmbd:socket dir = $dir/socket
  log file = $dir/log.nmbd
  log level = 1
  dns proxy = no
  wins support = no
  local master = no
  domain master = no
  preferred master = no
  os level = 0
  load printers = no
EOF
  # -l: the log it writes before reading the configuration goes there too.
  lab_spawn "$n" nmbd -F --no-process-group -l "$dir" -s "$dir/smb.conf"
  LAB_WAITS+=("$n 137")
}

# avahi NAME [TYPES]: avahi-daemon with host name NAME.local on the lab
# interface only, no D-Bus, no IPv6, no wide-area lookups; it publishes one
# service of each of the comma-separated TYPES. Its runtime folder
# (/run/avahi-daemon: pid file, socket) lives in a tmpfs of its own mount
# namespace, and its static service folder is the lab's, bound over
# /etc/avahi/services there, so it never meets the machine's.
_lab_start_avahi() {
  local n=$1 name=$2 types=${3:-} type port=9100
  local dir="$LAB_DIR/avahi$n"
  mkdir -p "$dir/services" || return 1
  if [ -n "$types" ]; then
    {
      echo '<?xml version="1.0" standalone="no"?>'
      echo '<service-group><name>lab</name>'
      for type in ${types//,/ }; do
        echo "<service><type>$type</type><port>$port</port></service>"
        port=$((port + 1))
      done
      echo '</service-group>'
    } >"$dir/services/lab.service" || return 1
  fi
  cat >"$dir/avahi-daemon.conf" <<EOF || return 1
[server]
host-name=$name
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=eth0
enable-dbus=no
[wide-area]
enable-wide-area=no
[publish]
publish-addresses=yes
publish-hinfo=no
publish-workstation=no
publish-domain=no
[reflector]
enable-reflector=no
EOF
  lab_spawn "$n" unshare --mount --propagation private sh -c \
    'mount -t tmpfs -o mode=755,size=1m zlab-run /run && mkdir /run/avahi-daemon &&
     mount --bind "$2" /etc/avahi/services &&
     exec avahi-daemon -f "$1" --no-drop-root --no-chroot --no-rlimits' sh "$dir/avahi-daemon.conf" \
    "$dir/services"
  LAB_WAITS+=("$n avahi")
}

_lab_raw_socket_open() { [ -n "$(ip netns exec "$1" ss -Hwa 2>/dev/null)" ]; }
_lab_avahi_ready() { grep -q 'Server startup complete' "$LAB_DIR/host$1.log" 2>/dev/null; }

# Waits until every responder and daemon started by _lab_add_host serves.
_lab_wait_hosts() {
  local entry n what ns
  for entry in "${LAB_WAITS[@]}"; do
    read -r n what <<<"$entry"
    ns=${LAB_HOST_NS[$n]}
    case "$what" in
      raw) _lab_wait_until "echo responder of host $n did not start" _lab_raw_socket_open "$ns" ;;
      137) _lab_wait_until "nmbd of host $n did not start" _lab_listens "$ns" 137 ;;
      avahi) _lab_wait_until "avahi-daemon of host $n did not start" _lab_avahi_ready "$n" ;;
    esac || { tail -n 5 "$LAB_DIR/host$n.log" >&2; return 1; }
  done
}

lab_stale() {
  local n=$1 mac=${2:-}
  [ -n "$mac" ] || mac=$(echo "${LAB_IFACE_MAC[$n]:-}" | tr 'A-F-' 'a-f:')
  if [ -z "$mac" ]; then _lab_say "lab_stale: no MAC for host $n"; return 2; fi
  ip -n "$LAB_NS" neigh replace "$LAB_PREFIX.$n" lladdr "$mac" dev eth0 nud stale
}

lab_reset() {
  local n ns
  ip -n "$LAB_NS" neigh flush all || return 1
  # The hosts forget the scanner as well. A host that the last scan asked for
  # its names answered through an entry that its kernel confirms 5 s later by
  # a unicast ARP request to the scanner; landing in the next scan before our
  # own request, that request teaches the scanner's kernel the host as STALE,
  # never confirmed, and the neighbour table then shows no presence.
  for ns in "${LAB_HOST_NS[@]}"; do
    ip -n "$ns" neigh flush all || return 1
  done
  for n in "${LAB_LOSSY[@]}"; do
    ip netns exec "${LAB_HOST_NS[$n]}" nft flush set ip lab_lossy seen || return 1
  done
  for n in "${LAB_ARPLOSSY[@]}"; do
    ip netns exec "${LAB_HOST_NS[$n]}" nft flush set arp lab_arplossy seen || return 1
  done
}

_lab_start_dns() {
  local args=() n
  for n in "${LAB_NUMBERS[@]}"; do
    [ "${LAB_PTR[$n]}" = 无 ] && continue
    local a b c
    IFS=. read -r a b c <<<"$LAB_PREFIX"
    args+=("--ptr-record=$n.$c.$b.$a.in-addr.arpa,${LAB_PTR[$n]}")
  done
  # Only the lab's records: no upstream, no /etc/hosts, private reverse
  # queries without a record get NXDOMAIN.
  lab_spawn "$LAB_DNS" dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts \
    --bogus-priv --bind-interfaces --listen-address="$LAB_PREFIX.$LAB_DNS" --except-interface=lo \
    --user=root --group=root --pid-file= --log-queries --log-facility=- "${args[@]}"
  _lab_wait_dns "${LAB_HOST_NS[$LAB_DNS]}" || return 1
  lab_spawn "$LAB_DEAF_DNS" python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 53))
while True:
    s.recv(65536)
' "$LAB_PREFIX.$LAB_DEAF_DNS"
  _lab_wait_dns "${LAB_HOST_NS[$LAB_DEAF_DNS]}" || return 1
}

_lab_scanner_etc() {
  local etc="/etc/netns/$LAB_NS"
  mkdir -p "$etc" || return 1
  LAB_ETC=$etc
  printf '127.0.0.1 localhost\n' >"$etc/hosts"
  # Names through /etc/hosts and the lab DNS only: a resolver service of the
  # machine (systemd-resolved, mDNS) would look names up outside the lab.
  if [ -r /etc/nsswitch.conf ]; then
    sed -E 's/^hosts:.*/hosts: files dns/' /etc/nsswitch.conf >"$etc/nsswitch.conf"
  else
    printf 'hosts: files dns\n' >"$etc/nsswitch.conf"
  fi
  grep -q '^hosts: files dns$' "$etc/nsswitch.conf" || printf 'hosts: files dns\n' >>"$etc/nsswitch.conf"
  lab_dns real
}

# For test scripts, before lab_up: exits 77 (skipped) unless this runs as
# root, `ip netns` works here, and every command named is installed.
lab_require() {
  [ "$(id -u)" -eq 0 ] || skip "needs root to build network namespaces"
  local probe_ns="zlprobe$$r$RANDOM" tool
  ip netns add "$probe_ns" 2>/dev/null || skip "ip netns is not available"
  ip netns del "$probe_ns"
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
  done
}

# Every frame between the lab's namespaces passes a CPU's input backlog. When
# the ARP retries of a /24 sweep fall due together, the bridge floods each to
# every port at once: more frames than the kernel's default limit (1000), and
# what it drops then may be an honest host's reply. The limit is the whole
# machine's, so the lab raises it only while it is up and puts it back
# afterwards (unless somebody else changed it meanwhile). The tests that
# build labs take turns (ctest RESOURCE_LOCK lab).
LAB_BACKLOG=20000
_lab_raise_backlog() {
  local now
  now=$(sysctl -n net.core.netdev_max_backlog 2>/dev/null) || return 0
  if [ "$now" -lt "$LAB_BACKLOG" ] && sysctl -qw net.core.netdev_max_backlog="$LAB_BACKLOG" 2>/dev/null; then
    LAB_BACKLOG_WAS=$now
  fi
}
_lab_restore_backlog() {
  [ -n "${LAB_BACKLOG_WAS:-}" ] || return 0
  if [ "$(sysctl -n net.core.netdev_max_backlog 2>/dev/null)" = "$LAB_BACKLOG" ]; then
    sysctl -qw net.core.netdev_max_backlog="$LAB_BACKLOG_WAS" 2>/dev/null
  fi
  LAB_BACKLOG_WAS=
}

lab_up() {
  if [ "$(id -u)" -ne 0 ]; then _lab_say "needs root"; return 1; fi
  LAB_ID="zl$$r$RANDOM"
  LAB_PREFIX=${LAB_PREFIX:-10.213.7}
  LAB_NS="${LAB_ID}s"
  LAB_BRIDGE_NS="${LAB_ID}b"
  LAB_DIR=$(mktemp -d "/tmp/$LAB_ID.XXXX") || return 1
  # Each lab its own device inventory: never the real home's, and no other
  # test's scans in it.
  export XDG_STATE_HOME="$LAB_DIR/state"
  # Scans run as nobody have theirs, as every user has: run them with
  # env XDG_STATE_HOME="$LAB_NOBODY_STATE".
  LAB_NOBODY_STATE="$LAB_DIR/nobody-state"
  chmod 711 "$LAB_DIR" && mkdir -m 700 "$LAB_NOBODY_STATE" &&
    chown nobody:nogroup "$LAB_NOBODY_STATE" || return 1
  LAB_ALL_NS=()
  LAB_PIDS=()
  LAB_NUMBERS=()
  LAB_WAITS=()
  LAB_LOSSY=() LAB_ARPLOSSY=()
  LAB_GONE=()
  LAB_ETC=
  LAB_SCANNER= LAB_DNS= LAB_DEAF_DNS=
  declare -gA LAB_HOST_NS=() LAB_IFACE_MAC=() LAB_PTR=() LAB_NAME=() LAB_PEER_NAME=() LAB_ANSWERS=()
  declare -gA LAB_PRESENT=() LAB_MACS=() LAB_MAC_LOCAL=() LAB_TWIN_NS=()
  trap lab_down EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  _lab_raise_backlog

  _lab ip netns add "$LAB_BRIDGE_NS" || return 1
  LAB_ALL_NS+=("$LAB_BRIDGE_NS")
  _lab ip netns exec "$LAB_BRIDGE_NS" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 || return 1
  _lab ip -n "$LAB_BRIDGE_NS" link add br0 type bridge || return 1
  _lab ip -n "$LAB_BRIDGE_NS" link set br0 up || return 1

  local n mac name kinds
  while read -r n mac name kinds; do
    [ -z "$n" ] && continue
    _lab_add_host "$n" "$mac" "$name" "$kinds" || return 1
  done <<<"${LAB_HOSTS:-$LAB_DEFAULT_HOSTS}"
  mapfile -t LAB_NUMBERS < <(printf '%s\n' "${LAB_NUMBERS[@]}" | sort -n)
  if [ -z "$LAB_SCANNER" ] || [ -z "$LAB_DNS" ] || [ -z "$LAB_DEAF_DNS" ]; then
    _lab_say "the host table needs a scanner, a dns and a deafdns host"
    return 1
  fi
  _lab_scanner_etc || return 1
  _lab_start_dns || return 1
  _lab_wait_hosts || return 1
  # The scanner reaches its own /24 and nothing else.
  if [ -n "$(ip -n "$LAB_NS" route show default)" ]; then
    _lab_say "scanner namespace has a default route"
    return 1
  fi
}

# After lab_up: copies the scanner binary (and the helper built beside it)
# into the lab folder and prints the copy's path. A copy, so that no file
# capability of the build copy changes what an unprivileged user may do;
# folder and copies open to the user nobody.
lab_scanner_copy() {
  chmod 755 "$LAB_DIR" || return 1
  cp "$1" "$LAB_DIR/zarvent-scan" || return 1
  chmod 755 "$LAB_DIR/zarvent-scan" || return 1
  # The helper beside it, as built: without a capability, which root's
  # sweeps through it do not need and nobody's must fail for.
  local helper
  helper="$(dirname "$1")/zarvent-icmp-helper"
  if [ -x "$helper" ]; then
    cp "$helper" "$LAB_DIR/zarvent-icmp-helper" && chmod 755 "$LAB_DIR/zarvent-icmp-helper" || return 1
  fi
  echo "$LAB_DIR/zarvent-scan"
}

# For the scanner's tests: lab_up (a failure ends the script), then scan: a
# copy of the scanner BIN (lab_scanner_copy), P: LAB_PREFIX, out and err:
# files in the lab folder for a scan's output, status 0.
lab_up_with_scanner() {
  if ! lab_up; then
    echo "could not build the lab"
    exit 1
  fi
  scan=$(lab_scanner_copy "$1") || exit 1
  P=$LAB_PREFIX
  out="$LAB_DIR/out" err="$LAB_DIR/err"
  status=0
}

# lab_check_json NAME PYTHON: the scan (status, out, err as lab_up_with_scanner
# names them) exited 0, and PYTHON, given the JSON document as d, its hosts by
# last octet as h and the lab's MACs by host number as mac, neither raises
# nor prints anything.
lab_check_json() {
  local name=$1 code=$2 macs='' n problem
  for n in "${!LAB_IFACE_MAC[@]}"; do macs+="$n=${LAB_IFACE_MAC[$n]} "; done
  if [ "$status" -ne 0 ]; then
    fail "$name" "exit status $status" "$(head -c 400 "$err")"
    return
  fi
  problem=$(LAB_MAC_LIST="$macs" python3 -c '
import json, os, sys
d = json.load(open(sys.argv[1]))
h = {int(x["address"].rsplit(".", 1)[1]): x for x in d["hosts"]}
mac = {int(k): v for k, v in (p.split("=") for p in os.environ["LAB_MAC_LIST"].split())}
try:
    exec(sys.argv[2])
except AssertionError as e:
    print("assertion failed:", e)
except Exception as e:
    print(type(e).__name__, e)
' "$out" "$code" 2>&1)
  if [ -z "$problem" ]; then pass "$name"; else fail "$name" "$problem" "$(head -c 1500 "$out")"; fi
}

# Frames the kernel has dropped so far because a CPU's input backlog was
# full (net.core.netdev_max_backlog): every frame between the lab's
# namespaces passes that queue, so a lost reply in a check shows up here.
lab_backlog_drops() {
  local sum=0 line fields
  while read -r line; do
    read -ra fields <<<"$line"
    sum=$((sum + 16#${fields[1]}))
  done </proc/net/softnet_stat
  echo "$sum"
}

# Neighbour entries the kernel has refused so far because its table was full
# (gc_thresh3). The table and its limit are the whole machine's, shared by all
# network namespaces: a sweep of a large range elsewhere can make the lab's
# ARP fail, and its hosts look down.
lab_neighbour_table_fulls() {
  local sum=0 line fields
  while read -r line; do
    read -ra fields <<<"$line"
    [[ "${fields[-1]}" =~ ^[0-9a-f]+$ ]] && sum=$((sum + 16#${fields[-1]}))
  done </proc/net/stat/arp_cache
  echo "$sum"
}

lab_down() {
  # Runs from EXIT traps of scripts under set -e, where the first failing
  # kill or wait would end the clean-up half done.
  local errexit=0 pid ns
  case $- in *e*) errexit=1; set +e ;; esac
  for pid in "${LAB_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${LAB_PIDS[@]}"; do
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  LAB_PIDS=()
  for ns in "${LAB_ALL_NS[@]}"; do ip netns del "$ns" 2>/dev/null; done
  LAB_ALL_NS=()
  _lab_restore_backlog
  [ -n "${LAB_ETC:-}" ] && rm -rf "$LAB_ETC"
  LAB_ETC=
  [ -n "${LAB_DIR:-}" ] && [ -z "${LAB_KEEP_DIR:-}" ] && rm -rf "$LAB_DIR"
  [ "$errexit" = 1 ] && set -e
  return 0
}

lab_expected() {
  local prefix=$1 first=$2 last=$3 names=1 answers=1
  [ "${4:-}" = --no-names ] && names=0
  [ "${4:-}" = --no-answers ] && answers=0
  local n row=0 ok=0 bad=0 state name mac
  for ((n = first; n <= last; n++)); do
    row=$((row + 1))
    if [ "$answers" = 1 ] && [ "${LAB_PRESENT[$n]:-0}" = 1 ]; then
      # Present: answered, or answered ARP only (state and counts stay those
      # of echo); named and with its MAC either way.
      state=网络断开
      if [ "${LAB_ANSWERS[$n]:-0}" = 1 ]; then
        state=连接成功
        ok=$((ok + 1))
      else
        bad=$((bad + 1))
      fi
      name=${LAB_NAME[$n]}
      [ "$names" = 0 ] && name=${LAB_PEER_NAME[$n]}
      mac=${LAB_IFACE_MAC[$n]}
    else
      state=网络断开 name=无 mac=无
      bad=$((bad + 1))
    fi
    printf '%d\t%s.%d\t%s\t%s\t%s\n' "$row" "$prefix" "$n" "$state" "$name" "$mac"
  done
  printf '  检测结果：%d个IP不能Ping通\n 共%d行,其中%d个IP能Ping通\n' "$bad" "$row" "$ok"
}
