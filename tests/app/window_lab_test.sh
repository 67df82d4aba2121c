#!/usr/bin/env bash
# The main window scanning a LAN of network namespaces: real echo replies, a
# real DNS server, the kernel's neighbour table; then again with a DNS server
# that never answers, which must cost names only.
# Usage: window_lab_test.sh PATH/TO/tst_WindowInLab     (root; exits 77 to skip)
set -uo pipefail

readonly SKIP=77
test_bin=${1:?usage: window_lab_test.sh PATH/TO/tst_WindowInLab}
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: needs root to build network namespaces"
  exit $SKIP
fi
probe_ns="zlprobe$$r$RANDOM"
if ! ip netns add "$probe_ns" 2>/dev/null; then
  echo "skipped: ip netns is not available"
  exit $SKIP
fi
ip netns del "$probe_ns"
for tool in dnsmasq python3 ss; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit $SKIP; }
done

source "$(dirname "$0")/../lab/lab.sh"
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
