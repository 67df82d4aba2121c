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
  # tests: network lab, display, file readers
  iproute2 nftables dnsmasq-base ethtool xvfb xauth trayer openbox xdotool fonts-noto-cjk
  python3 python3-xlrd libfreexl-dev python3-openpyxl unzip xxd
)
for arg in "$@"; do
  case $arg in
    --run) packages+=(xdg-utils xchm) ;;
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
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
