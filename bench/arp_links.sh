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
# Figures (this machine, 15 cores shared with builds; one pace for all
# links): at 4000 all links together 4257 within a second at most, 3990/s
# on average; at 10000 10257 at most, 9748 to 9990/s; each link about half
# (4000: 1811 to 2319/s each; 10000: 4872 to 5324/s each). Before, with a
# pace per link: at 4000 8001 within a second in all, 4000/s on each link;
# at 10000 20001 in all as root and 16384/s through the helper (its send
# budget).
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
