#!/bin/sh
# Runs the filter host's libFuzzer targets (the declaration readers, the catalogue file
# reader and the kernel's PE resource reader) for SECONDS seconds each (default 120). The readers are compiled by clang with the
# fuzzer's instrumentation over gcc-built libraries of a plain Release build.
# Usage: plugins/filterhost/fuzz/run_fuzzer.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-120}
build=${LV_FUZZ_BUILD:-$top/build-filterhostfuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLV_SANITIZE=OFF -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF \
  -DLV_ONLY="platform/gdi;platform/user;platform/comctl;platform/comdlg;libs/rastercore;libs/fraglib;libs/drawctx;libs/hostapi;extlibs/ctlkit;extlibs/ditherlib;extlibs/xformlib;plugins/plugsupport;plugins/filterhost" >/dev/null
cmake --build "$build" -j3 --target filterhost
inc="-I$top/platform/include -I$top/plugins/filterhost -I$top/plugins/filterhost/include -I$top/libs/rastercore/include"
fh=$top/plugins/filterhost
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -Wno-everything $inc "$fh/fuzz/fuzz_pipl.cpp" "$fh/pipl.cpp" \
  -o "$build/bin/fuzz_fh_pipl"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -Wno-everything $inc -I"$top/libs/hostapi/include" \
  -I"$top/libs/fraglib/include" -I"$top/plugins/plugsupport/include" -I"$top/extlibs/xformlib/include" \
  -I"$top/libs/drawctx/include" "$fh/fuzz/fuzz_catalogue.cpp" "$fh/catalogue.cpp" \
  "$fh/pipl.cpp" -L"$build/bin" -lwinuser -lwingdi -lwinkernel -Wl,-rpath,"$build/bin" -o "$build/bin/fuzz_fh_catalogue"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -Wno-everything -I"$top/platform/include" \
  -I"$top/platform/kernel" "$fh/fuzz/fuzz_peres.cpp" "$top/platform/kernel/peres.cpp" -o "$build/bin/fuzz_fh_peres"
for t in pipl catalogue peres; do
  mkdir -p "$build/corpus/$t"
  "$build/bin/fuzz_fh_$t" -max_total_time="$secs" "$build/corpus/$t" "$fh/fuzz/corpus/$t"
done
