#!/bin/sh
# Builds a fuzz target of the image commands with clang in build-fuzz/ and runs it for SECONDS
# seconds (default 180): "layeredinfo" (the layered-file header reader, from a few PSD headers
# written by ImageMagick) or "picfactory" (the picture frame factory's bitmap reader and the
# composition over what it takes, from the program's frames and a few small bitmaps).
# Usage: app/imagecommands/fuzz/run_fuzzer.sh [seconds] [layeredinfo|picfactory]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-180}
target=${2:-layeredinfo}
build=${LV_FUZZ_BUILD:-$top/build-fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="libs/rastercore;app/imagecommands" >/dev/null
cmake --build "$build" -j3 --target fuzz_$target
corpus=$build/corpus/$target
mkdir -p "$corpus"
if [ "$target" = picfactory ]; then
  cp "$top"/app/imagecommands/art/Frame/Frame/Wood/Oak.bmp "$top"/app/imagecommands/art/Frame/Mat/Linen.bmp "$corpus/"
  python3 - "$corpus" <<'PY'
import struct, sys
d = sys.argv[1]
def bmp(name, w, h, bits=24, extra=0):
    stride = (w * bits + 31) // 32 * 4
    rows = bytes((i * 37) & 255 for i in range(stride * abs(h) + extra))
    head = struct.pack('<2sIHHI', b'BM', 54 + len(rows), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, stride * abs(h), 2835, 2835, 0, 0)
    open(d + '/' + name, 'wb').write(head + info + rows)
bmp('odd5', 5, 5)
bmp('mat7x3', 7, 3)
bmp('tmpl8', 9, 4, bits=8, extra=1024)
PY
else
  for kind in "gray:8:-colorspace Gray" "rgb:8:" "rgb16:16:" "pal:8:-type Palette" "bw:1:-monochrome"; do
    name=${kind%%:*}; rest=${kind#*:}; depth=${rest%%:*}; opts=${rest#*:}
    convert -size 7x5 gradient:red-blue $opts -depth "$depth" -density 150 "$corpus/$name.psd" 2>/dev/null || true
  done
  # only the header and resources matter: keep the files short
  for f in "$corpus"/*.psd; do head -c 4096 "$f" >"$f.h" && mv "$f.h" "$f"; done
fi
cd "$build/bin"
./fuzz_$target -max_total_time="$secs" -max_len=4096 -rss_limit_mb=2048 "$corpus" "$top/app/imagecommands/fuzz/corpus/$target" 2>&1 | tail -4
