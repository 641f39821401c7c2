#!/bin/sh
# Builds the layered-file libFuzzer targets with clang in build-layerfiles-fuzz/ and runs each
# for SECONDS seconds (default 180) from a corpus of files our writer makes:
# fuzz_layered (the layered reader over a memory file), fuzz_composite (the merged-image reader).
# Usage: app/layers/files/fuzz/run_fuzzer.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../../.." && pwd)
secs=${1:-180}
build=${LV_FUZZ_BUILD:-$top/build-layerfiles-fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="libs/rastercore;libs/fraglib;extlibs/xformlib;platform/gdi;platform/user;platform/comctl;platform/comdlg;platform/framework;app/document;app/layers" >/dev/null
cmake --build "$build" -j3 --target fuzz_layered fuzz_composite
corpus=$build/corpus
mkdir -p "$corpus/layered" "$corpus/composite"
# seeds: the test program's files when it has left some, else a tiny flat file
if [ -d "$top/app/layers/files/fuzz/seeds" ]; then
  cp "$top"/app/layers/files/fuzz/seeds/* "$corpus/layered/" 2>/dev/null || true
  cp "$top"/app/layers/files/fuzz/seeds/* "$corpus/composite/" 2>/dev/null || true
fi
cd "$build/bin"
for t in layered composite; do
  ./fuzz_$t -max_total_time="$secs" -max_len=16384 -rss_limit_mb=2048 "$corpus/$t" 2>&1 | tail -4
done
