#!/bin/sh
# Builds the settings-file fuzz target with clang (the library instrumented too: the target
# links it) and runs it for the seconds given (60) from the corpus in the tree.
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
build=$top/build-printkit-fuzz
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DLV_FUZZ=ON -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="platform/gdi;platform/user;platform/comctl;platform/comdlg;platform/spool;platform/framework;extlibs/ditherlib;libs/cmykkit;extlibs/ctlkit;libs/printkit"
cmake --build "$build" --target fuzz_printkit_settings -j2
mkdir -p "$build/corpus"
"$build/bin/fuzz_printkit_settings" -max_total_time="${1:-60}" "$build/corpus" "$top/libs/printkit/fuzz/corpus/printkit_settings"
