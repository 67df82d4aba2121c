#!/usr/bin/env bash
# Runs a window test on a private X display (Xvfb, with openbox when it is
# installed), as a user's desktop would show it rather than offscreen.
# Exits 77 to skip when Xvfb is missing.
# Usage: on_x_display.sh PATH/TO/test [ARGS...]
set -uo pipefail
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is missing"; exit 77; }
source "$(dirname "$0")/x_display.sh"
work=$(mktemp -d)
trap 'x_display_down; rm -rf "$work"' EXIT
x_display_up "$work" || exit 1
# Leaks of the desktop's libraries are theirs, not the program's (sanitizer builds).
export LSAN_OPTIONS="suppressions=$(dirname "$0")/tray/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
QT_QPA_PLATFORM=xcb "$@"
