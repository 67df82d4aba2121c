#!/usr/bin/env bash
# Benchmark: the ARP requests one scan sends over two links, measured where
# they arrive (a capture in a namespace at the far end of each link): per
# link and in all, the most within any second and the mean rate, for each
# rate of RATES, as root and as nobody through the helper with unprivileged
# ICMP open and closed. Each link is a /19, silent but for one host, so each
# scan sends about 32 760 requests. Run as root:
#
#   bash bench/arp_links.sh [BUILD_DIR]     (RATES="1000 4000 10000", ROUNDS=1)
#
# BUILD_DIR holds bin/zarvent-scan and bin/zarvent-icmp-helper (default
# build/default); a copy of the helper gets cap_net_raw for nobody's scans.
#
# Figures (15 cores shared with other builds, one round; requests within any
# second at most / on average over the sweep, all links together, then each
# link on average), the same for root, nobody-open and nobody-closed within
# a few per cent:
#   --rate 1000:  1101 / 994-996/s;    each link 497-546/s
#   --rate 4000:  4257 / 3859-3916/s;  each link 1929-2281/s
#   --rate 10000: 10257 / 9374-9591/s; each link 4687-5647/s
# (the most within a second is the pace's burst, 100 or 256, and its rate).
# Before, with a pace per link: --rate 4000 8501-8511 / 8078-8084/s in all,
# 4040/s on each link; --rate 10000 as root 20497 / 17993/s (9003/s each),
# through the helper 18431-18433 / 16368-16380/s (its send budget of 16384
# frames a second and its burst).
set -uo pipefail
cd "$(dirname "$0")/.."
RATES=${RATES:-1000 4000 10000}
ROUNDS=${ROUNDS:-1}
build=${1:-build/default}
if [ "$(id -u)" -ne 0 ]; then
  echo "run as root: the lab is made of network namespaces" >&2
  exit 1
fi
scan_bin=$(realpath "$build/bin/zarvent-scan") || exit 1
source tests/lab/lab.sh
source tests/lab/arp_links.sh
LAB_HOSTS=$ARP_LINKS_HOSTS
lab_up_with_scanner "$scan_bin"
arp_links_up || exit 1
setcap cap_net_raw+ep "$LAB_DIR/zarvent-icmp-helper" || exit 1
echo "two links, ${ARP_LINKS_NETS[0]}.0/19 and ${ARP_LINKS_NETS[1]}.0/19, one answering host on each"
for round in $(seq "$ROUNDS"); do
  for rate in $RATES; do
    for who in root nobody-open nobody-closed; do
      arp_links_scan "$who" "$rate" || exit 1
      echo "round $round, $who, --rate $rate (exit status $ARP_LINKS_STATUS):"
      python3 tests/lab/arp_rate.py "${ARP_LINKS_CAPTURE[@]}"
    done
  done
done
