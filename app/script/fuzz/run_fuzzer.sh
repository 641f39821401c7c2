#!/bin/sh
# Builds the script reader's fuzz target with clang in build-fuzz/ and runs it for SECONDS
# seconds (default 180) from a small corpus of scripts.
# Usage: app/script/fuzz/run_fuzzer.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-180}
build=${LV_FUZZ_BUILD:-$top/build-fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="platform/gdi;platform/user;libs/rastercore;libs/fraglib;libs/drawctx;libs/hostapi;extlibs/xformlib;extlibs/ditherlib;extlibs/ctlkit;app/script" >/dev/null
cmake --build "$build" -j3 --target fuzz_script
corpus=$build/corpus/script
mkdir -p "$corpus"
printf '{0,0,0}\n{255,100,50}\n%%c\nSetActiveLayer(2);\nAddRect(10,10,50,50,14);\nResize(640,480,1,1);\n' >"$corpus/a.cmd"
printf '/* a comment\n*/\n// remark\nCanvasSize({0,0,800,600});\nAddMask("mask.sel",14);\nCreateNewImage("a)b",1,2,3,4,{255,0,0});\r\n\r\n' >"$corpus/b.cmd"
printf 'AddText(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"Arial","x\\"y",14);\nBeginDIBSeq("C:\\\\f\\\\sunset");\nRotate(-0x10);\n' >"$corpus/c.cmd"
cd "$build/bin"
./fuzz_script -max_total_time="$secs" -max_len=4096 -rss_limit_mb=2048 "$corpus" 2>&1 | tail -4
