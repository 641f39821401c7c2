#!/bin/bash
# Sets up, builds and starts the program. With $DISPLAY set its windows show on that display
# (LV_HEADLESS=1 keeps it headless). Without a display the program is started on a virtual X
# server (Xvfb), a screenshot of its main window is saved as build/lvex50-screenshot.png, and
# the program is ended as a user would end it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF >/dev/null
cmake --build build
if [ -n "${DISPLAY:-}" ]; then
  exec build/bin/lvex50 "$@"
fi

echo "No display (\$DISPLAY is not set): lvex50 starts on a virtual X server for a screenshot." >&2
shot="$PWD/build/lvex50-screenshot.png"
tmp=$(mktemp -d)
geometry=""
xvfb=""
prog=""
cleanup() {
  if [ -n "$prog" ] && kill -0 "$prog" 2>/dev/null; then kill -TERM "$prog" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill -TERM "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to fd 3
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
if [ ! -s "$tmp/display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$tmp/display")"
unset LV_HEADLESS
build/bin/lvex50 "$@" &
prog=$!

# the main window: the program's titled window ("Lumivex ..."), else the largest, once shown
grab() {
  local id="" best=4 line main="" re='^ +(0x[0-9a-f]+) (.*) ([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+'
  while IFS= read -r line; do
    [[ $line =~ $re ]] || continue
    if [[ ${BASH_REMATCH[2]} == '"Lumivex'* ]]; then main=${BASH_REMATCH[1]}; fi
    if ((BASH_REMATCH[3] * BASH_REMATCH[4] > best)); then
      best=$((BASH_REMATCH[3] * BASH_REMATCH[4]))
      id=${BASH_REMATCH[1]}
    fi
  done < <(xwininfo -root -children 2>/dev/null)
  [ -n "$main" ] && id=$main
  [ -n "$id" ] || return 1
  [ -n "$main" ] || [ "${1:-}" = any ] || return 1
  local info
  info=$(xwininfo -id "$id" 2>/dev/null) || return 1
  grep -q "IsViewable" <<<"$info" || return 1
  # the screen within the main window's rectangle, as a user sees it: a grab of the window
  # alone leaves black where the palettes and the splash cover it (the server keeps no copy of
  # a covered part of a window)
  geometry=$(awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
    /^ *Width/ { w = $2 } /^ *Height/ { h = $2 } END { printf "%d %d %d %d", x, y, w, h }' <<<"$info")
  xwd -silent -root >"$tmp/main.xwd" 2>/dev/null
}
found=0
for i in $(seq 600); do
  if ! kill -0 "$prog" 2>/dev/null; then
    echo "lvex50 ended before its main window showed." >&2
    exit 1
  fi
  if ((i < 300)) && grab; then found=1; break; fi
  if ((i >= 300)) && grab any; then found=1; break; fi
  sleep 0.1
done
if [ "$found" = 0 ]; then
  echo "lvex50's main window did not appear." >&2
  exit 1
fi
sleep 3  # start-up painting settles
grab || grab any
read -r gx gy gw gh <<<"$geometry"
# a window partly off the screen: the part beyond the top or left edge is left out, the part
# beyond the right or bottom edge comes out black
xwdtopnm "$tmp/main.xwd" 2>/dev/null | pnmcut -left "$((gx < 0 ? 0 : gx))" -top "$((gy < 0 ? 0 : gy))" \
  -width "$((gx < 0 ? gw + gx : gw))" -height "$((gy < 0 ? gh + gy : gh))" -pad 2>/dev/null | pnmtopng >"$shot"
echo "Screenshot of the main window: $shot"

# ended as a user would close it (SIGTERM closes the main window; the settings are written)
kill -TERM "$prog"
for _ in $(seq 300); do
  kill -0 "$prog" 2>/dev/null || break
  sleep 0.1
done
code=0
if kill -0 "$prog" 2>/dev/null; then
  echo "lvex50 did not end within 30 s; killed." >&2
  kill -KILL "$prog"
  code=1
else
  wait "$prog" || code=$?
fi
prog=""
exit "$code"
