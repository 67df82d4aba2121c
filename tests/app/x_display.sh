# A private X display for tests of real windows: Xvfb picks a free display
# itself, and openbox manages the windows as on a desktop. Source this file,
# then: x_display_up WORKDIR (sets DISPLAY; returns non-zero when Xvfb does
# not start; X_DISPLAY_WM is 1 when openbox runs) and x_display_down, which
# ends both by their ids.

source "$(dirname "${BASH_SOURCE[0]}")/../processes.sh"

X_DISPLAY_PIDS=()
X_DISPLAY_WM=0

x_display_up() {
  local work=$1
  # Xvfb writes the display's number once it accepts clients.
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  X_DISPLAY_PIDS+=($!)
  exec 3>&-
  if ! wait_until 20 test -s "$work/display"; then
    echo "Xvfb did not start"; cat "$work/xvfb.log"; return 1
  fi
  export DISPLAY=":$(head -n1 "$work/display")"
  command -v openbox >/dev/null || return 0
  # The startup command runs once openbox manages the screen.
  openbox --sm-disable --startup "touch $work/wm-ready" >"$work/wm.log" 2>&1 &
  X_DISPLAY_PIDS+=($!)
  if ! wait_until 20 test -e "$work/wm-ready"; then
    echo "openbox did not start"; cat "$work/wm.log"; return 1
  fi
  X_DISPLAY_WM=1
}

x_display_down() {
  proc_end "${X_DISPLAY_PIDS[@]}"
  X_DISPLAY_PIDS=()
}
