#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the whole suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer. The network
# lab tests need root (they build their own network namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
export QT_QPA_PLATFORM=offscreen
# The compiler cache keys on paths relative to this tree, so that another
# clone of it (CI's) reuses what an earlier build compiled.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
presets=(default)
[ "${ZARVENT_SKIP_ASAN:-0}" = 1 ] || presets+=(asan)
for preset in "${presets[@]}"; do
  echo "== build: $preset"
  cmake --preset "$preset" -DZARVENT_BUILD_TESTS=ON >/dev/null
  cmake --build --preset "$preset"
  echo "== test: $preset"
  # Matched suppressions stay quiet: tests that expect nothing on stderr
  # would otherwise fail whenever a lookup thread is still idling at exit.
  [ "$preset" = asan ] && export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  # As many tests at once as there are cores: the tests hold at any number,
  # and the network labs take one lock between them.
  ctest --preset "$preset" -j "$(nproc)"
done
