#!/usr/bin/env bash
# Soak: a few hundred scans of the lab /24 in one process; prints descriptors
# and resident memory at the start and the end. Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-300}
cmake --preset default >/dev/null
cmake --build --preset default --target zarvent-soak >/dev/null
source tests/lab/lab.sh
lab_up
lab_dns real
lab_exec build/default/bin/zarvent-soak "$LAB_PREFIX" 0 255 "$rounds" 1
