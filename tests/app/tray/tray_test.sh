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
  for tool in trayer xdotool xprop; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit $SKIP; }
  done
fi

source "$(dirname "$0")/../x_display.sh"
source "$(dirname "$0")/../x_windows.sh"
work=$(mktemp -d)
pids=()
cleanup() {
  proc_end "${pids[@]}"
  x_display_down
  rm -rf "$work"
}
trap cleanup EXIT
x_display_up "$work" || exit 1
wm=$X_DISPLAY_WM

expected=0
if [ "$mode" = with ]; then
  trayer --edge top --align left --widthtype pixel --width 200 --height 24 >"$work/trayer.log" 2>&1 &
  pids+=($!)
  # Ready once its panel window exists; it takes the tray selection before that.
  x_wait_window 20 "${pids[-1]}" --classname trayer >/dev/null ||
    { echo "trayer did not start"; cat "$work/trayer.log"; exit 1; }
  expected=1
fi

# Leaks of the desktop's libraries are theirs, not the program's (sanitizer builds).
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
QT_QPA_PLATFORM=xcb ZARVENT_TRAY_EXPECTED=$expected ZARVENT_TEST_WM=$wm "$test_bin"
