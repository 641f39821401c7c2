#!/bin/sh
# Builds the brush archive reader's libFuzzer target with clang in build-paint-fuzz/ and runs
# it for SECONDS seconds (default 180).
# Usage: app/paint/fuzz/run_fuzzer.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-180}
build=${LV_FUZZ_BUILD:-$top/build-paint-fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="platform/gdi;platform/user;platform/comctl;platform/comdlg;platform/ole;platform/framework;platform/spool;platform/tools/rescomp;libs/rastercore;libs/fraglib;libs/drawctx;libs/hostapi;libs/dlgkit;libs/selkit;libs/printkit;extlibs/imgio;extlibs/xformlib;extlibs/ctlkit;extlibs/thumbkit;extlibs/ditherlib;extlibs/corebase;converters/convapi;converters/ZelkoJ2_Lib;converters/RDWRT/bmpcodec;converters/RDWRT/tgacodec;converters/RDWRT/j2kreader;converters/RDWRT/j2kwritercommon;converters/RDWRT/jp2writer;converters/RDWRT/jpcwriter;converters/RDWRT/tiffcommon;converters/RDWRT/tiffreader;converters/RDWRT/tiffwriter;plugins/plugsupport;app/layers;app/document;app/uiframework;app/paint" >/dev/null
cmake --build "$build" -j3 --target fuzz_brsarchive
mkdir -p "$build/corpus/brsarchive"
cd "$build/bin"
./fuzz_brsarchive -max_total_time="$secs" -max_len=8192 -rss_limit_mb=2048 "$build/corpus/brsarchive" "$top/app/paint/fuzz/corpus/brsarchive" 2>&1 | tail -4
