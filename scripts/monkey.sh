#!/bin/bash
# The monkey journey by hand: random but valid input to the sanitized test build on Xvfb with
# openbox, for SECONDS (default 600) from SEED (default 72). A failure prints the seed and the
# last actions and keeps the screenshot and the program's output in build-test/journeys-out.
#
#   bash scripts/monkey.sh [SECONDS [SEED]]
#
# Environment: BUILD (the test build folder, default build-test), NOBUILD=1 to use it as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-test}
if [ "${NOBUILD:-0}" != 1 ]; then
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_SANITIZE=ON -DLV_BENCHMARKS=OFF \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-Og -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-Og -g1" >/dev/null
  fi
  # the program and every module it loads by name (codecs, tools), not the tests
  mods=$(ninja -C "$BUILD" -t targets all | sed -n 's|^bin/\([a-z][a-z0-9_]*\)\.so:.*|\1|p' |
         grep -v -e '^lib' -e '^testmod' -e '^fwmodule' -e '^ctlkit_no' | sort -u)
  cmake --build "$BUILD" -j 3 --target lvex50 $mods >/dev/null
fi
LV_BIN="$PWD/$BUILD/bin" LV_MONKEY_SECONDS="${1:-600}" LV_MONKEY_SEED="${2:-72}" PYTHONDONTWRITEBYTECODE=1 \
  exec /usr/bin/python3 tests/journeys/monkey.py random_input
