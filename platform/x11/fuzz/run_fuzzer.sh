#!/bin/sh
# Builds the selection-text fuzz target with clang in build-fuzz/ and runs it for SECONDS
# seconds (default 180) from a small corpus.
# Usage: platform/x11/fuzz/run_fuzzer.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-180}
build=${LV_FUZZ_BUILD:-$top/build-fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="platform/gdi;platform/user;platform/x11" >/dev/null
cmake --build "$build" -j3 --target fuzz_x11_seltext
corpus=$build/corpus/seltext
mkdir -p "$corpus"
printf 'line one\nZ\303\274rich \342\234\223\r\nend' >"$corpus/a.txt"
printf 'bad \377\303 \355\240\200 \364\220\200\200 nul\000in' >"$corpus/b.txt"
cd "$build/bin"
./fuzz_x11_seltext -max_total_time="$secs" -max_len=4096 "$corpus" 2>&1 | tail -4
