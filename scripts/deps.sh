#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Quiet and quick when they are already there.
#   --run    also what the window needs at run time: F1 opens the help file
#            through xdg-open in a CHM viewer
#   --bench  also the programs the benchmarks compare against
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config qt6-base-dev libxlsxwriter-dev libgsf-1-dev libgtest-dev googletest
  # peer names: punycode decoding, the MAC vendor registry (data only, no daemon)
  libidn2-dev ieee-data
  # giving up capabilities after the socket is open
  libcap-dev
  # sanitizer and fuzzing builds
  clang libclang-rt-14-dev
  # help file, package
  fp-utils dpkg-dev file libcap2-bin
  # checks of the help file and the package: CHM reader, Debian's linters,
  # the bash completion framework
  libchm-bin lintian desktop-file-utils appstream bash-completion
  # F1: xdg-open and a CHM viewer (the window's help; its test opens it)
  xdg-utils xchm
  # Qt's own texts in Chinese (standard buttons, the save dialog)
  qt6-translations-l10n
  # tests: network lab, display, file readers
  iproute2 nftables dnsmasq-base ethtool xvfb xauth trayer openbox xdotool fonts-noto-cjk
  python3 python3-xlrd libfreexl-dev python3-openpyxl unzip xxd
  # tests: hosts named by NetBIOS and mDNS (their daemons run only inside lab namespaces)
  samba samba-common-bin avahi-daemon bind9-dnsutils iputils-ping
)
for arg in "$@"; do
  case $arg in
    --run) ;;  # xdg-utils and xchm are in the list: the F1 test needs them too
    --bench) packages+=(fping nmap time) ;;
    *) echo "deps.sh: unknown option $arg (known: --run --bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive

# The lab's daemons must never run in the machine's own network, but samba and
# avahi-daemon start theirs when installed: a policy-rc.d that answers "no"
# (101) keeps them from starting, and their boot start is turned off below.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  trap '$sudo rm -f "$policy"' EXIT
fi
# Pids of the lab's daemons in this network namespace.
own_daemons() {
  local name pid
  for name in nmbd smbd samba avahi-daemon; do
    for pid in $(pgrep -x "$name"); do
      [ "$($sudo readlink "/proc/$pid/ns/net")" = "$(readlink /proc/$$/ns/net)" ] && echo "$pid"
    done
  done
  return 0
}
before=$(own_daemons)

$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

for p in "${missing[@]}"; do
  case "$p" in
    samba) units=(smbd.service nmbd.service samba-ad-dc.service) ;;
    avahi-daemon) units=(avahi-daemon.service avahi-daemon.socket) ;;
    *) continue ;;
  esac
  for unit in "${units[@]}"; do
    if command -v systemctl >/dev/null; then
      $sudo systemctl disable "$unit" >/dev/null 2>&1 || true
    fi
    if [ -x /usr/sbin/update-rc.d ] && [ "${unit%.service}" != "$unit" ]; then
      $sudo update-rc.d "${unit%.service}" disable >/dev/null 2>&1 || true
    fi
  done
done
for pid in $(own_daemons); do
  grep -qx "$pid" <<<"$before" && continue
  echo "deps: the install started $(cat "/proc/$pid/comm" 2>/dev/null) (pid $pid) here; stopping it" >&2
  $sudo kill "$pid" || true
done
