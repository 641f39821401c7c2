#!/bin/bash
# Start to picture: the run command's build (RelWithDebInfo) started on Xvfb with openbox with a
# 4000 x 3000 JPEG on its command line, timed to the picture shown whole (7 runs); beside it the
# time to the empty main window and djpeg's time for the file, and the goal made of them.
#
#   bash scripts/bench-start.sh
#
# Environment: BUILD (the build folder, default the run command's build), NOBUILD=1 to use it
# as it is, RUNS (default 7), LIMIT (seconds a start may take, default 60).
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
LV_BIN="$PWD/$BUILD/bin" PYTHONPATH="$PWD/tests/journeys" exec /usr/bin/python3 scripts/bench_start.py
