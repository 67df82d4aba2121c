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
for tool in Xvfb openbox xdotool xprop xwininfo xdg-open xdg-mime xchm unshare timeout; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit $SKIP; }
done
[ -f "$(dirname "$program")/Zarvent网络检测工具.chm" ] || { echo "no help file next to $program"; exit 1; }

source "$(dirname "$0")/x_display.sh"
source "$(dirname "$0")/x_windows.sh"
work=$(mktemp -d)
# Each start of the program gets a token of its own in its environment: the
# viewer it starts through xdg-open (a double fork: not its child) inherits
# it, and so is told from any other viewer on the machine.
tokens=()
cleanup() {
  local token pids=()
  for token in "${tokens[@]}"; do pids+=($(proc_with_token "$token")); done
  proc_end "${pids[@]}"
  x_display_down
  rm -rf "$work"
}
trap cleanup EXIT
x_display_up "$work" || exit 1

pass=0 fail=0
check() {
  if [ "$2" = 0 ]; then pass=$((pass + 1)); echo "ok   $1"; else fail=$((fail + 1)); echo "FAIL $1"; return 1; fi
}

readonly title='Zarvent网络检测工具v2\.0'

# press_f1 ENV...: starts the window with that environment (PROGRAM_PID,
# TOKEN), presses F1 in its window (PROGRAM_WINDOW).
press_f1() {
  TOKEN=$(proc_token)
  tokens+=("$TOKEN")
  LOG=$work/program-${#tokens[@]}.log
  # unshare execs the program: $! is its process, the owner of its windows.
  env "$@" ZARVENT_TEST_TOKEN="$TOKEN" QT_QPA_PLATFORM=xcb unshare -n "$program" \
    >"$LOG" 2>&1 &
  PROGRAM_PID=$!
  if ! PROGRAM_WINDOW=$(x_wait_window 20 "$PROGRAM_PID" --onlyvisible --name "$title"); then
    echo "the window did not appear:"; cat "$LOG"; return 1
  fi
  x_activate "$PROGRAM_WINDOW" || { echo "the window did not take the focus"; return 1; }
  xdotool key --window "$PROGRAM_WINDOW" F1
}

# The viewers this start of the program opened: the processes with its token
# that run xchm (VIEWER_PIDS) and their visible windows (VIEWER_WINDOWS).
find_viewers() {
  local pid
  VIEWER_PIDS=() VIEWER_WINDOWS=()
  for pid in $(proc_with_token "$TOKEN"); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = xchm ] && VIEWER_PIDS+=("$pid")
    VIEWER_WINDOWS+=($(x_windows "$pid" --onlyvisible --class xchm))
  done
}
viewer_window_shown() { find_viewers; [ "${#VIEWER_WINDOWS[@]}" -gt 0 ]; }
no_viewer() { find_viewers; [ "${#VIEWER_PIDS[@]}" = 0 ] && [ "${#VIEWER_WINDOWS[@]}" = 0 ]; }

# tell: what this start of the program left on the display, after a failure.
tell() {
  local pid window
  echo "     its processes:"
  for pid in $(proc_with_token "$TOKEN"); do
    echo "       $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | head -c 200)"
  done
  echo "     their windows:"
  for pid in "$PROGRAM_PID" $(proc_with_token "$TOKEN"); do
    for window in $(x_windows "$pid" --onlyvisible --name ''); do
      echo "       $window pid $pid $(xdotool getwindowname "$window" 2>/dev/null)"
    done
  done
  echo "     its output:"
  sed 's/^/       /' "$LOG"
}

# end_program: the program and what it started, by their ids; waits until
# their windows are gone.
end_program() {
  find_viewers
  local windows=("$PROGRAM_WINDOW" "${VIEWER_WINDOWS[@]}")
  proc_end "$PROGRAM_PID" $(proc_with_token "$TOKEN")
  x_wait_window_gone 20 "${windows[@]}" || echo "note: a window outlived its process"
}

# A viewer that the desktop knows: its window opens on the help file.
mkdir -p "$work/home"
if press_f1 HOME="$work/home"; then
  wait_until 20 viewer_window_shown; check "F1 with a viewer: its window appears" $? || tell
  x_no_windows "$PROGRAM_PID" --onlyvisible --name "提示信息"; check "F1 with a viewer: no box" $? || tell
  end_program
else
  check "window started (with a viewer)" 1
fi

# No program for .chm files: the box, and no viewer.
mkdir -p "$work/empty" "$work/home2"
if press_f1 HOME="$work/home2" XDG_DATA_DIRS="$work/empty" XDG_DATA_HOME="$work/empty" \
    XDG_CONFIG_DIRS="$work/empty" XDG_CONFIG_HOME="$work/empty"; then
  x_wait_window 20 "$PROGRAM_PID" --onlyvisible --name "提示信息" >/dev/null
  check "F1 without a viewer: the box says so" $? || tell
  no_viewer; check "F1 without a viewer: no viewer started" $? || tell
  end_program
else
  check "window started (without a viewer)" 1
fi

echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
