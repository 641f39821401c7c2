#!/bin/bash
# Builds the shell's libFuzzer targets with clang and runs each for the given seconds
# (default 60): the hand-over record readers, the section descriptor parser, the target-device
# record reader, the workspace reader (over the platform's settings reader, from a gcc-built
# kernel library), the browse palette's cache reader and the TWAIN strip store, each from its
# corpus in the tree. (fuzz_scriptrun starts the whole program: the test build runs it.)
set -euo pipefail
cd "$(dirname "$0")/../../.."
secs=${1:-60}
out=build-shell-fuzz
mkdir -p $out
cmake -S . -B $out/kernel -G Ninja -DCMAKE_BUILD_TYPE=Release -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF \
  -DLV_ONLY="platform/gdi" >/dev/null
cmake --build $out/kernel -j3 --target winkernel
for f in handover capsection targetdevice workspace browsecache twainstrip; do
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Iplatform/include -Iplatform/user \
    app/shell/fuzz/fuzz_$f.cpp -L$PWD/$out/kernel/bin -lwinkernel -Wl,-rpath,$PWD/$out/kernel/bin -o $out/fuzz_$f
  mkdir -p $out/corpus_$f
  $out/fuzz_$f -max_total_time=$secs -max_len=4096 $out/corpus_$f app/shell/fuzz/corpus/$f
done
