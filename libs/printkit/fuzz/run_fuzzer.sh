#!/bin/sh
# Builds the settings-file fuzz target with clang and runs it for the seconds given (60).
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
build=$top/build-printkit-fuzz
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DLV_FUZZ=ON -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLV_ONLY="platform/gdi;platform/user;platform/comctl;platform/comdlg;platform/spool;platform/framework;extlibs/ditherlib;libs/cmykkit;extlibs/ctlkit;libs/printkit"
cmake --build "$build" --target fuzz_printkit_settings -j2
mkdir -p "$build/corpus"
# the reader is both in the target and in the library it links
ASAN_OPTIONS=detect_odr_violation=0 "$build/bin/fuzz_printkit_settings" -max_total_time="${1:-60}" "$build/corpus"
