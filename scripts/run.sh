#!/bin/bash
# Sets up, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF >/dev/null
cmake --build build
if [ -x build/bin/lvex50 ]; then
  exec build/bin/lvex50 "$@"
fi
echo "Built into build/bin:"
ls build/bin
