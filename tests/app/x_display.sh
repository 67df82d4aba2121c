# A private X display for tests of real windows: Xvfb picks a free display
# itself, and openbox manages the windows as on a desktop. Source this file,
# then: x_display_up WORKDIR (sets DISPLAY; returns non-zero when Xvfb does
# not start; X_DISPLAY_WM is 1 when openbox runs) and x_display_down.

X_DISPLAY_PIDS=()
X_DISPLAY_WM=0

x_display_up() {
  local work=$1
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  X_DISPLAY_PIDS+=($!)
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
  command -v openbox >/dev/null || return 0
  openbox --sm-disable --startup "touch $work/wm-ready" >"$work/wm.log" 2>&1 &
  X_DISPLAY_PIDS+=($!)
  for _ in $(seq 100); do [ -e "$work/wm-ready" ] && break; sleep 0.05; done
  [ -e "$work/wm-ready" ] || { echo "openbox did not start"; cat "$work/wm.log"; return 1; }
  X_DISPLAY_WM=1
}

x_display_down() {
  local pid
  for pid in "${X_DISPLAY_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${X_DISPLAY_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  X_DISPLAY_PIDS=()
}
