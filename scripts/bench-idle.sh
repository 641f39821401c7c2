#!/bin/bash
# Idle and busy cost of the program on X: the run command's build (RelWithDebInfo) started on
# Xvfb with openbox, its CPU time over 30 s read from /proc with no image and then with one
# image open; then twenty image windows with the palettes, strokes painted with xdotool while
# perf samples the program, and the share of PeekMessageA and of the window-tree walks.
#
#   bash scripts/bench-idle.sh
#
# Environment: BUILD (the build folder, default the run command's build), NOBUILD=1 to use it
# as it is, SECONDS_IDLE (default 30), WINDOWS (default 20), STROKES (default 40),
# PERF_DATA (where perf's samples are kept; default a scratch folder removed at the end).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
if [ "${NOBUILD:-0}" != 1 ]; then
  bash scripts/setup.sh --tests
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD" >/dev/null
fi
command -v perf >/dev/null || { echo "perf is not installed (linux-perf)" >&2; exit 1; }
LV_BIN="$PWD/$BUILD/bin" PYTHONPATH="$PWD/tests/journeys" exec /usr/bin/python3 scripts/bench_idle.py
