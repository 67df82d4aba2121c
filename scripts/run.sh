#!/usr/bin/env bash
# Builds the program and starts it (the window when there is a display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --run
cmake --preset default >/dev/null
cmake --build --preset default
if [ -x build/default/bin/zarvent ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/default/bin/zarvent "$@"
fi
exec build/default/bin/zarvent-scan "${@:---help}"
