#!/bin/sh
# Builds the layered-file libFuzzer targets with clang in build-layerfiles-fuzz/ and runs each
# for SECONDS seconds (default 180) from the corpora in the tree (scripts/make_fuzz_seeds.sh):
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
cd "$build/bin"
for t in layered composite; do
  ./fuzz_$t -max_total_time="$secs" -max_len=16384 -rss_limit_mb=2048 "$corpus/$t" \
    "$top/app/layers/files/fuzz/corpus/$t" 2>&1 | tail -4
done
