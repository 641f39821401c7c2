#!/bin/bash
# Builds the shell's libFuzzer targets with clang and runs each for the given seconds
# (default 60): the hand-over record readers, the section descriptor parser, the target-device
# record reader, the workspace reader, the browse palette's cache reader and the TWAIN strip store.
set -euo pipefail
cd "$(dirname "$0")/../../.."
secs=${1:-60}
out=build-shell-fuzz
mkdir -p $out
for f in handover capsection targetdevice workspace browsecache twainstrip; do
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Iplatform/include -Iplatform/user \
    app/shell/fuzz/fuzz_$f.cpp -o $out/fuzz_$f
  mkdir -p $out/corpus_$f
  $out/fuzz_$f -max_total_time=$secs -max_len=4096 $out/corpus_$f
done
