#!/bin/bash
# Builds the UI framework's libFuzzer targets with clang and runs each for the given seconds
# (default 60): the toolbar state reader, the images-file reader and the "IBV" icon reader.
set -euo pipefail
cd "$(dirname "$0")/../../.."
secs=${1:-60}
out=build-uiframework-fuzz
mkdir -p $out
for f in tbstate tbimages ibv; do
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Iapp/uiframework/include \
    app/uiframework/fuzz/fuzz_$f.cpp app/uiframework/tbfiles.cpp -o $out/fuzz_$f
  mkdir -p $out/corpus_$f
  $out/fuzz_$f -max_total_time=$secs -max_len=4096 $out/corpus_$f app/uiframework/fuzz/corpus/$f
done
