#!/usr/bin/env bash
# The main window scanning a LAN of network namespaces: real echo replies, a
# real DNS server, the kernel's neighbour table; then again with a DNS server
# that never answers, which must cost names only.
# Usage: window_lab_test.sh PATH/TO/tst_WindowInLab     (root; exits 77 to skip)
set -uo pipefail

test_bin=${1:?usage: window_lab_test.sh PATH/TO/tst_WindowInLab}
source "$(dirname "$0")/../lab/lab.sh"
lab_require dnsmasq python3 ss

if ! lab_up; then
  echo "could not build the lab"
  exit 1
fi

failed=0
# scan NAME FIRST LAST [lab_expected option]
scan() {
  local name=$1 first=$2 last=$3 option=${4:-}
  local expected="$LAB_DIR/expected-$name"
  lab_expected "$LAB_PREFIX" "$first" "$last" $option >"$expected"
  if lab_exec env QT_QPA_PLATFORM=offscreen ZARVENT_LAB_PREFIX="$LAB_PREFIX" ZARVENT_LAB_FIRST="$first" \
      ZARVENT_LAB_LAST="$last" ZARVENT_LAB_EXPECTED="$expected" ${ZARVENT_LAB_SHOT:+ZARVENT_LAB_SHOT=$ZARVENT_LAB_SHOT-$name.png} \
      "$test_bin" >"$LAB_DIR/$name.log" 2>&1; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    sed 's/^/     /' "$LAB_DIR/$name.log" | head -n 60
    failed=1
  fi
}

scan names 0 40
lab_dns deaf
scan deaf-dns 0 12 --no-names
exit $failed
