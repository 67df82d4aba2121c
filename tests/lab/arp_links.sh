# Two more links for the lab's scanner, each to a namespace of its own that
# captures every ARP request reaching it, for measuring the ARP pace of one
# scan over both (sourced by arp_links_lab_test.sh and bench/arp_links.sh,
# after lab.sh). Each link is a /19 with the scanner at .0.1 and one host at
# .0.2 that answers; the rest is silent, so each of its addresses is asked
# twice.
#
#   ARP_LINKS_HOSTS    a host table for lab_up: no more than it needs
#   arp_links_up       after lab_up: the links (their namespaces go with
#                      lab_down)
#   arp_links_scan WHO RATE
#                      one scan of both /19s at --rate RATE, as WHO (root,
#                      or nobody with unprivileged ICMP open or closed:
#                      nobody-open, nobody-closed; nobody's through the
#                      helper copy, which must carry cap_net_raw), captured
#                      on both links. Then ARP_LINKS_STATUS (the scan's exit
#                      status), ARP_LINKS_OUT (its output) and
#                      ARP_LINKS_CAPTURE (the captures, as arp_rate.py takes
#                      them); 1 when a capture could not be made.

ARP_LINKS_HOSTS="
1   02:5a:31:00:00:01  -               scanner
2   02:5a:31:00:00:02  ns.lab.example  dns
254 02:5a:31:00:00:fe  -               deafdns
"
ARP_LINKS_NETS=(10.94.0 10.94.32)
ARP_LINKS_MACS=(02:5a:31:01:00:02 02:5a:31:02:00:02)
ARP_LINKS_OWN_MACS=(02:5a:31:01:00:01 02:5a:31:02:00:01)

arp_links_up() {
  local i ns
  ARP_LINKS_NS=()
  for i in 0 1; do
    ns="${LAB_ID}c$i"
    _lab ip netns add "$ns" || return 1
    LAB_ALL_NS+=("$ns")
    ARP_LINKS_NS+=("$ns")
    _lab ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 || return 1
    _lab ip -n "$LAB_NS" link add "l$i" type veth peer name eth0 netns "$ns" || return 1
    _lab ip -n "$LAB_NS" link set "l$i" address "${ARP_LINKS_OWN_MACS[$i]}" || return 1
    _lab ip -n "$LAB_NS" addr add "${ARP_LINKS_NETS[$i]}.1/19" dev "l$i" || return 1
    _lab ip -n "$LAB_NS" link set "l$i" up || return 1
    _lab ip -n "$ns" link set eth0 address "${ARP_LINKS_MACS[$i]}" || return 1
    _lab ip -n "$ns" addr add "${ARP_LINKS_NETS[$i]}.2/19" dev eth0 || return 1
    _lab ip -n "$ns" link set eth0 up || return 1
  done
}

# _arp_links_forget PID: lab_down need not stop it any more.
_arp_links_forget() {
  local pid kept=()
  for pid in "${LAB_PIDS[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  LAB_PIDS=("${kept[@]}")
}

arp_links_scan() {
  local who=$1 rate=$2 i pids=() as=() dir="$LAB_DIR/arp-$1-$2"
  rm -rf "$dir" && mkdir -p "$dir" || return 1
  ip -n "$LAB_NS" neigh flush all
  for i in 0 1; do
    ip -n "${ARP_LINKS_NS[$i]}" neigh flush all
    ip netns exec "${ARP_LINKS_NS[$i]}" python3 "$LAB_SOURCE_DIR/arp_counter.py" \
      "$dir/link$i" "$dir/ready$i" </dev/null >>"$dir/counter.log" 2>&1 &
    pids+=($!)
    LAB_PIDS+=($!)
  done
  for i in 0 1; do
    _lab_wait_until "the capture on link $i did not start" test -e "$dir/ready$i" || return 1
  done
  case "$who" in
    root) ;;
    nobody-open | nobody-closed)
      local range="0 2147483647"
      [ "$who" = nobody-closed ] && range="1 0"
      lab_exec sysctl -qw net.ipv4.ping_group_range="$range" || return 1
      as=(setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_STATE_HOME="$LAB_NOBODY_STATE")
      ;;
    *) _lab_say "arp_links_scan root|nobody-open|nobody-closed RATE"; return 2 ;;
  esac
  ARP_LINKS_OUT="$dir/out"
  ip netns exec "$LAB_NS" "${as[@]}" "$scan" -n --no-record --present --rate "$rate" \
    "${ARP_LINKS_NETS[0]}.0/19" "${ARP_LINKS_NETS[1]}.0/19" >"$ARP_LINKS_OUT" 2>"$dir/err"
  ARP_LINKS_STATUS=$?
  for i in 0 1; do
    kill -TERM "${pids[$i]}"
    wait "${pids[$i]}"
    _arp_links_forget "${pids[$i]}"
  done
  ARP_LINKS_CAPTURE=()
  for i in 0 1; do
    [ -s "$dir/link$i" ] || { _lab_say "no capture on link $i"; cat "$dir/counter.log" >&2; return 1; }
    ARP_LINKS_CAPTURE+=("link$i=${ARP_LINKS_NETS[$i]}.0/19=${ARP_LINKS_NETS[$i]}.1=$dir/link$i")
  done
}

# The rows arp_links_scan's scan must print (it lists only what is present):
# on each link the scanner's own address and the host that answers, with
# their MACs; a /19 holds 8190 host addresses.
arp_links_expected() {
  local i
  for i in 0 1; do
    printf '%d\t%s.1\t连接成功\t无\t%s\n' $((i * 8190 + 1)) "${ARP_LINKS_NETS[$i]}" \
      "$(_lab_mac_text "${ARP_LINKS_OWN_MACS[$i]}")"
    printf '%d\t%s.2\t连接成功\t无\t%s\n' $((i * 8190 + 2)) "${ARP_LINKS_NETS[$i]}" \
      "$(_lab_mac_text "${ARP_LINKS_MACS[$i]}")"
  done
}
