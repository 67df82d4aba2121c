#!/usr/bin/env bash
# F1 in the real window on a real X display: with a CHM viewer that the
# desktop knows, the viewer's window appears; with none, a box says so and how
# to get one. The window scans nothing here; it runs in a network namespace of
# its own all the same.
# Exits 77 to skip when Xvfb, openbox, xdotool, xdg-utils, xchm or root is missing.
# Usage: help_viewer_test.sh PATH/TO/zarvent     (the help file next to it)
set -uo pipefail
readonly SKIP=77
program=${1:?usage: help_viewer_test.sh PATH/TO/zarvent}
[ "$(id -u)" = 0 ] || { echo "skipped: needs root for a network namespace"; exit $SKIP; }
for tool in Xvfb openbox xdotool xdg-open xdg-mime xchm unshare; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit $SKIP; }
done
[ -f "$(dirname "$program")/Zarvent网络检测工具.chm" ] || { echo "no help file next to $program"; exit 1; }

source "$(dirname "$0")/x_display.sh"
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  pkill -x xchm 2>/dev/null
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  x_display_down
  rm -rf "$work"
}
trap cleanup EXIT
x_display_up "$work" || exit 1

pass=0 fail=0
check() { if [ "$2" = 0 ]; then pass=$((pass + 1)); echo "ok   $1"; else fail=$((fail + 1)); echo "FAIL $1"; fi; }
# wait_for_window NAME|CLASS VALUE: up to 10 s.
wait_for_window() {
  for _ in $(seq 200); do
    xdotool search --onlyvisible "--$1" "$2" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

# press_f1 ENV...: starts the window with that environment, presses F1 in it.
press_f1() {
  env "$@" QT_QPA_PLATFORM=xcb unshare -n "$program" >"$work/program.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  if ! wait_for_window name "Zarvent网络检测工具v2.0"; then
    echo "the window did not appear:"; cat "$work/program.log"; return 1
  fi
  local window
  window=$(xdotool search --onlyvisible --name "Zarvent网络检测工具v2.0" | head -n1)
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool key --window "$window" F1
  LAST_PID=$pid
}

# A viewer that the desktop knows: its window opens on the help file.
mkdir -p "$work/home"
if press_f1 HOME="$work/home"; then
  wait_for_window class xchm; check "F1 with a viewer: its window appears" $?
  ! xdotool search --onlyvisible --name "提示信息" >/dev/null 2>&1; check "F1 with a viewer: no box" $?
  kill "$LAST_PID" 2>/dev/null
  pkill -x xchm 2>/dev/null
  for _ in $(seq 100); do
    xdotool search --onlyvisible --class xchm >/dev/null 2>&1 || break
    sleep 0.05
  done
else
  check "window started (with a viewer)" 1
fi

# No program for .chm files: the box, and no viewer.
mkdir -p "$work/empty" "$work/home2"
if press_f1 HOME="$work/home2" XDG_DATA_DIRS="$work/empty" XDG_DATA_HOME="$work/empty" \
    XDG_CONFIG_DIRS="$work/empty" XDG_CONFIG_HOME="$work/empty"; then
  wait_for_window name "提示信息"; check "F1 without a viewer: the box says so" $?
  ! xdotool search --onlyvisible --class xchm >/dev/null 2>&1; check "F1 without a viewer: no viewer started" $?
  kill "$LAST_PID" 2>/dev/null
else
  check "window started (without a viewer)" 1
fi

echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
