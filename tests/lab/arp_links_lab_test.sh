#!/usr/bin/env bash
# Two links with a capture on each: one scan of a /19 on each link at
# --rate 4000 and 10000 sends at most that many ARP requests a second over
# both links together (measured where the frames arrive), as root with its
# own packet sockets and as nobody through the helper, with unprivileged
# ICMP open (the helper asks ARP only) and closed (the helper sweeps). It
# still asks every host address of both networks, no other address and none
# more than twice, and finds the host that answers on each link. Prints the
# frames per link and in all.
# Usage: arp_links_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: arp_links_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
source "$(dirname "$0")/arp_links.sh"
lab_require dnsmasq python3 setpriv setcap

LAB_HOSTS=$ARP_LINKS_HOSTS
lab_up_with_scanner "$scan_bin"
arp_links_up || exit 1
setcap cap_net_raw+ep "$LAB_DIR/zarvent-icmp-helper" || exit 1
expected="$LAB_DIR/expected"
arp_links_expected >"$expected"

for rate in 4000 10000; do
  for who in root nobody-open nobody-closed; do
    name="$who, --rate $rate: at most $rate ARP requests a second over two links"
    if ! arp_links_scan "$who" "$rate"; then
      fail "$name" "the capture failed"
      continue
    fi
    echo "$who, --rate $rate:"
    figures=$(python3 "$LAB_SOURCE_DIR/arp_rate.py" --rate "$rate" "${ARP_LINKS_CAPTURE[@]}")
    checked=$?
    echo "$figures"
    if [ "$ARP_LINKS_STATUS" -ne 0 ]; then
      fail "$name" "exit status $ARP_LINKS_STATUS" "$(head -c 400 "$(dirname "$ARP_LINKS_OUT")/err")"
    elif [ "$checked" -ne 0 ]; then
      fail "$name" "$(grep '^problem:' <<<"$figures")"
    elif ! grep -v '^ ' "$ARP_LINKS_OUT" | diff -u "$expected" - >"$LAB_DIR/diff"; then
      fail "$name" "the answering hosts are not as expected:" "$(head -n 20 "$LAB_DIR/diff")"
    else
      pass "$name"
    fi
  done
done
setcap -r "$LAB_DIR/zarvent-icmp-helper"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
