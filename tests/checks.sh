# Counting checks for the test scripts (bash), sourced by the lab and the
# package tests; sourcing it again keeps the counts made so far.
#
#   skip REASON...          the whole test is skipped: exit 77
#   pass NAME; fail NAME [DETAIL...]; check NAME CMD...   (CMD passes)
#   build_deb BUILD_DIR WORKDIR   the .deb of BUILD_DIR in WORKDIR/out, its
#                           path in deb; a failure ends the script
#   zarvent_capabilities    what the package promises: these files, and no
#                           others, carry a capability ("FILE CAPS" as getcap
#                           prints it)

: "${passed:=0}" "${failed:=0}"
skip() { echo "skipped: $*"; exit 77; }
pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() {
  failed=$((failed + 1))
  echo "FAIL $1"
  shift
  [ $# -gt 0 ] && printf '     %s\n' "$@"
}
check() { local name=$1; shift; if "$@"; then pass "$name"; else fail "$name"; fi; }

zarvent_capabilities=(
  "/usr/lib/zarvent/zarvent-icmp-helper cap_net_raw=ep"
)

build_deb() {
  local build=$1 work=$2
  if ! cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL cpack"
    exit 1
  fi
  deb=$(ls "$work"/out/zarvent_*.deb 2>/dev/null | head -n1)
  [ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAIL no .deb written"; exit 1; }
}
