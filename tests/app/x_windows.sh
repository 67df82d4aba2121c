# The windows of processes a test started, on the test's own X display: a
# window is found by its owner's process id (_NET_WM_PID, which toolkits set
# from getpid()), never by its title alone, so a window of a process that was
# just ended is never taken for the next one. Bounded waits, no fixed delays.
# Source this file (it sources ../processes.sh).
#
#   x_windows PID [CRITERIA...]     the windows of PID that match every
#                                   xdotool search CRITERIA (--onlyvisible,
#                                   --name RE, --class RE, --classname RE),
#                                   one a line;
#                                   fails (1) when there is none, and (2)
#                                   when the display cannot tell
#   x_no_windows PID [CRITERIA...]  PID surely has no such window
#   x_wait_window SECONDS PID [CRITERIA...]
#                                   waits for one and prints it
#   x_window_gone WINDOW            WINDOW no longer exists (destroyed, not
#                                   merely unmapped)
#   x_wait_window_gone SECONDS WINDOW...
#   x_activate WINDOW               raises and focuses it; waits (10 s) until
#                                   it has the focus

source "$(dirname "${BASH_SOURCE[0]}")/../processes.sh"

# The _NET_WM_PID of WINDOW; fails when it has none or is gone.
x_window_pid() {
  local line
  line=$(xprop -id "$1" _NET_WM_PID 2>/dev/null) || return 1
  line=${line##* = }
  [[ $line =~ ^[0-9]+$ ]] || return 1
  echo "$line"
}

x_windows() {
  local pid=$1 out window found=1
  shift
  # A window that goes away while xdotool reads it ends xdotool with an X
  # error and no answer: ask again, so that "none" is never a lost answer.
  for _ in 1 2 3 4 5; do
    out=$(xdotool search --all --pid "$pid" "$@" 2>&1)
    [[ $out == *"X Error"* ]] || break
  done
  [[ $out == *"X Error"* ]] && return 2
  # Each answer checked once more against the property itself.
  for window in $out; do
    [[ $window =~ ^[0-9]+$ ]] || continue
    [ "$(x_window_pid "$window")" = "$pid" ] || continue
    echo "$window"
    found=0
  done
  return $found
}

x_no_windows() {
  x_windows "$@" >/dev/null
  [ $? = 1 ]
}

_x_first_window() {
  local windows
  windows=$(x_windows "$@") || return 1
  X_WINDOW=${windows%%$'\n'*}
}

x_wait_window() {
  local seconds=$1
  shift
  X_WINDOW=
  wait_until "$seconds" _x_first_window "$@" || return 1
  echo "$X_WINDOW"
}

x_window_gone() {
  local out
  out=$(xwininfo -id "$1" 2>&1) && return 1
  [[ $out == *"No such window"* || $out == *BadWindow* ]]
}

_x_windows_gone() {
  local window
  for window; do x_window_gone "$window" || return 1; done
}

x_wait_window_gone() {
  local seconds=$1
  shift
  wait_until "$seconds" _x_windows_gone "$@"
}

_x_has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

x_activate() {
  timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1
  wait_until 10 _x_has_focus "$1"
}
