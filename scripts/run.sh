#!/bin/bash
# Sets up, builds and starts the program. With $DISPLAY set the windows show on that display;
# without one the program runs headless until it is asked to end (Ctrl+C or SIGTERM), which
# closes it as a user would and writes its settings.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF >/dev/null
cmake --build build
if [ -n "${DISPLAY:-}" ]; then
  export LUMIVEX_DISPLAY=x11
else
  echo "No display (\$DISPLAY is not set): lvex50 runs headless until Ctrl+C or SIGTERM ends it." >&2
fi
exec build/bin/lvex50 "$@"
