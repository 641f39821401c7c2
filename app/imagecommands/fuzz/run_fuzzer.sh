#!/bin/sh
# Builds the layered-file header reader's fuzz target with clang in build-fuzz/ and runs it for
# SECONDS seconds (default 180) from a few PSD headers written by ImageMagick.
# Usage: app/imagecommands/fuzz/run_fuzzer.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-180}
build=${LV_FUZZ_BUILD:-$top/build-fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="libs/rastercore;app/imagecommands" >/dev/null
cmake --build "$build" -j3 --target fuzz_layeredinfo
corpus=$build/corpus/layeredinfo
mkdir -p "$corpus"
for spec in "gray:8:-colorspace Gray" "rgb:8:" "rgb16:16:" "pal:8:-type Palette" "bw:1:-monochrome"; do
  name=${spec%%:*}; rest=${spec#*:}; depth=${rest%%:*}; opts=${rest#*:}
  convert -size 7x5 gradient:red-blue $opts -depth "$depth" -density 150 "$corpus/$name.psd" 2>/dev/null || true
done
# only the header and resources matter: keep the files short
for f in "$corpus"/*.psd; do head -c 4096 "$f" >"$f.h" && mv "$f.h" "$f"; done
cd "$build/bin"
./fuzz_layeredinfo -max_total_time="$secs" -max_len=4096 -rss_limit_mb=2048 "$corpus" 2>&1 | tail -4
