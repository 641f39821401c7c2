#!/bin/sh
# Builds a selection fuzz target with clang in build-fuzz/ and runs it for SECONDS seconds
# (default 180) from a small corpus: seltext (text conversions, the default) or selpng (pictures).
# Usage: platform/x11/fuzz/run_fuzzer.sh [seconds] [seltext|selpng]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-180}
what=${2:-seltext}
build=${LV_FUZZ_BUILD:-$top/build-fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="platform/gdi;platform/user;platform/x11" >/dev/null
cmake --build "$build" -j3 --target "fuzz_x11_$what"
corpus=$build/corpus/$what
mkdir -p "$corpus"
if [ "$what" = selpng ]; then
  # small PNGs of each kind the conversion treats apart: 8-bit RGB with alpha, paletted with
  # transparency, 16-bit grey, 16-bit RGB, interlaced
  /usr/bin/python3 - "$corpus" <<'PY'
import sys
from PIL import Image
d = sys.argv[1]
im = Image.new("RGBA", (5, 3), (10, 20, 30, 128)); im.save(d + "/rgba.png")
p = Image.new("P", (7, 2)); p.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255]); p.putdata([0, 1, 2, 1, 0, 2, 2] * 2)
p.save(d + "/pal.png", transparency=bytes([255, 0, 255]))
g = Image.new("I;16", (3, 3)); g.putdata([0, 258, 65535] * 3); g.save(d + "/grey16.png")
Image.new("RGB", (9, 9), (1, 2, 3)).save(d + "/interlaced.png", interlace=1)
PY
  convert -size 4x2 xc:"rgb(1%,50%,100%)" -depth 16 "png48:$corpus/rgb48.png" 2>/dev/null || true
  maxlen=8192
else
  printf 'line one\nZ\303\274rich \342\234\223\r\nend' >"$corpus/a.txt"
  printf 'bad \377\303 \355\240\200 \364\220\200\200 nul\000in' >"$corpus/b.txt"
  maxlen=4096
fi
cd "$build/bin"
"./fuzz_x11_$what" -max_total_time="$secs" -max_len="$maxlen" "$corpus" "$top/platform/x11/fuzz/corpus/x11_$what" 2>&1 | tail -4
