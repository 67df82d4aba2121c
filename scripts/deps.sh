#!/usr/bin/env bash
# Installs the Debian packages that building and running need, and with an
# option those the tests need too. Quiet and quick when they are already there.
#   (no option)  building and running: compiler, CMake, Qt, the libraries, the
#                help file's compiler, fonts, the MAC vendor registry, and for
#                F1 xdg-open and a CHM viewer
#   --test       also what the tests need: test frameworks, the sanitizer
#                compiler, the package checkers, a display, the network lab and
#                its daemons, a minimal Debian root for the package test
#   --bench      also the programs the benchmarks compare against (with --test's)
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config qt6-base-dev libxlsxwriter-dev libgsf-1-dev
  # punycode decoding, giving up capabilities after the socket is open
  libidn2-dev libcap-dev
  # the device inventory; the CSV reader of an import of names
  libsqlite3-dev libcsv-dev
  # JSON output (headers only)
  nlohmann-json3-dev
  # the help file's compiler
  fp-utils
)
run_packages=(
  # Chinese glyphs for every text of the window
  fonts-noto-cjk
  # Qt's own texts in Chinese (standard buttons, the save dialog)
  qt6-translations-l10n
  # the MAC vendor registry (data only; update-ieee-data refreshes it)
  ieee-data
  # F1: xdg-open and a CHM viewer
  xdg-utils xchm
  # setcap, to let the helper in a build tree ping (see the README)
  libcap2-bin
)
test_packages=(
  libgtest-dev googletest
  # sanitizer and fuzzing builds; a compiler cache for the two builds of every run
  clang libclang-rt-14-dev ccache
  # the package and its checks: dpkg-shlibdeps, CHM reader, Debian's linters,
  # the bash completion framework, a minimal Debian 12 root to install into
  dpkg-dev file libchm-bin lintian desktop-file-utils appstream bash-completion mmdebstrap
  # network lab, display, file readers
  iproute2 nftables dnsmasq-base ethtool xvfb xauth trayer openbox xdotool
  python3 python3-xlrd libfreexl-dev python3-openpyxl unzip xxd
  # hosts named by NetBIOS and mDNS (their daemons run only inside lab namespaces)
  samba samba-common-bin avahi-daemon bind9-dnsutils iputils-ping
)
bench_packages=(fping nmap arp-scan time)

packages=("${build_packages[@]}" "${run_packages[@]}")
for arg in "$@"; do
  case $arg in
    --test) packages+=("${test_packages[@]}") ;;
    --bench) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
    *) echo "deps.sh: unknown option $arg (known: --test --bench)" >&2; exit 2 ;;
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
  command -v pgrep >/dev/null || return 0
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
