#!/usr/bin/env bash
# Builds the programs and starts one (the window when there is a display).
# Installs only what building and running need: the tests stay off here
# (scripts/test.sh turns them on in the same build folder).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default -DZARVENT_BUILD_TESTS=OFF >/dev/null
cmake --build --preset default --target zarvent zarvent-scan zarvent-icmp-helper zarvent_help
if [ -x build/default/bin/zarvent ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/default/bin/zarvent "$@"
fi
exec build/default/bin/zarvent-scan "${@:---help}"
