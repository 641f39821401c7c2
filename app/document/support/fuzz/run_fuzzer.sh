#!/bin/sh
# Builds the reading sink's libFuzzer target with clang in build-docsupport-fuzz/ and runs it
# for SECONDS seconds (default 180).
# Usage: app/document/support/fuzz/run_fuzzer.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../../.." && pwd)
secs=${1:-180}
build=${LV_FUZZ_BUILD:-$top/build-docsupport-fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="libs/rastercore;libs/fraglib;extlibs/xformlib;platform/gdi;platform/user;platform/comctl;platform/comdlg;platform/ole;platform/framework;app/document;app/layers" >/dev/null
cmake --build "$build" -j3 --target fuzz_readsink
mkdir -p "$build/corpus/readsink"
cd "$build/bin"
./fuzz_readsink -max_total_time="$secs" -max_len=4096 -rss_limit_mb=2048 "$build/corpus/readsink" "$top/app/document/support/fuzz/corpus/readsink" 2>&1 | tail -4
