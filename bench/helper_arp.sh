#!/usr/bin/env bash
# Benchmark: a /24 swept through zarvent-icmp-helper with ARP first and
# without ARP, side by side (asking by ARP first must cost nothing
# measurable), on a
# lab of network namespaces: hosts that answer echo, hosts that drop it but
# answer ARP, one address held by two hosts. Run as root:
#
#   bash bench/helper_arp.sh [BUILD_DIR]     (ROUNDS=7 by default)
#
# BUILD_DIR holds bin/zarvent-icmp-helper and bin/zarvent-helper-arp-bench
# (default build/default). Root runs the helper as it is (the sweep, the
# sockets and the ARP are the same as with its file capability).
set -uo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-7}
build=${1:-build/default}
if [ "$(id -u)" -ne 0 ]; then
  echo "run as root: the lab is made of network namespaces" >&2
  exit 1
fi
helper=$(realpath "$build/bin/zarvent-icmp-helper") || exit 1
bench=$(realpath "$build/bin/zarvent-helper-arp-bench") || exit 1

LAB_HOSTS="
1   02:5a:06:00:00:01  -  scanner
2   02:5a:06:00:00:02  ns.lab.example  dns
3   02:5a:06:00:00:03  -  echo
9   02:5a:06:00:00:09  -  echo
17  02:5a:06:00:00:11  -  noping
26  02:5a:06:00:00:1a  -  echo
38  02:5a:06:00:00:26  -  echo
45  02:5a:06:00:00:2d  -  noping
57  02:5a:06:00:00:39  -  echo
64  02:5a:06:00:00:40  -  echo conflict 02:5a:06:00:01:40
77  02:5a:06:00:00:4d  -  echo
90  02:5a:06:00:00:5a  -  echo
101 02:5a:06:00:00:65  -  noping
122 02:5a:06:00:00:7a  -  echo
140 02:5a:06:00:00:8c  -  echo
163 02:5a:06:00:00:a3  -  echo
188 02:5a:06:00:00:bc  -  echo
201 02:5a:06:00:00:c9  -  noping
230 02:5a:06:00:00:e6  -  echo
251 02:5a:06:00:00:fb  -  echo
254 02:5a:06:00:00:fe  -  deafdns
"
source tests/lab/lab.sh
LAB_PREFIX=10.77.6
lab_up || exit 1
echo "lab: 20 hosts on $LAB_PREFIX.0/24 (4 drop echo but answer ARP, 1 address held twice)"
lab_exec "$bench" "$helper" "$LAB_PREFIX" "$ROUNDS"
