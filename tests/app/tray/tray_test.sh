#!/usr/bin/env bash
# Runs the tray test on its own X display: "with" a notification area (Xvfb and
# trayer) or "without" one (bare Xvfb). A window manager (openbox) runs too when
# it is installed, so the window is minimised and maximised as on a desktop;
# the rows that need one are skipped without it.
# Exits 77 to skip when Xvfb, trayer or xdotool is missing.
# Usage: tray_test.sh with|without PATH/TO/tst_TrayController
set -uo pipefail
readonly SKIP=77
mode=${1:?with|without}
test_bin=${2:?test binary}

command -v Xvfb >/dev/null || { echo "skipped: Xvfb is missing"; exit $SKIP; }
if [ "$mode" = with ]; then
  for tool in trayer xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit $SKIP; }
  done
fi

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number on the given descriptor.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

wm=0
if command -v openbox >/dev/null; then
  openbox --sm-disable --startup "touch $work/wm-ready" >"$work/wm.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -e "$work/wm-ready" ] && break; sleep 0.05; done
  [ -e "$work/wm-ready" ] || { echo "openbox did not start"; cat "$work/wm.log"; exit 1; }
  wm=1
fi

expected=0
if [ "$mode" = with ]; then
  trayer --edge top --align left --widthtype pixel --width 200 --height 24 >"$work/trayer.log" 2>&1 &
  pids+=($!)
  # Ready once its panel window exists; it takes the tray selection before that.
  for _ in $(seq 100); do
    xdotool search --classname trayer >/dev/null 2>&1 && break
    sleep 0.05
  done
  xdotool search --classname trayer >/dev/null 2>&1 || { echo "trayer did not start"; cat "$work/trayer.log"; exit 1; }
  expected=1
fi

# Leaks of the desktop's libraries are theirs, not the program's (sanitizer builds).
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
QT_QPA_PLATFORM=xcb ZARVENT_TRAY_EXPECTED=$expected ZARVENT_TEST_WM=$wm "$test_bin"
