#!/bin/sh
# Runs the tool database reader's libFuzzer target for SECONDS seconds (default 180) from a
# seed database of one module, one group and one tool with a parameter and a pane.
# The libraries come from a plain Release build (build-hostfuzz/, gcc); the reader's source
# is compiled into the target by clang with the fuzzer's instrumentation (a whole clang
# build of the libraries cannot load: clang names the resolvers of the pixel converters'
# several-target clones apart from gcc).
# Usage: libs/hostapi/fuzz/run_fuzzer.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-180}
build=${LV_FUZZ_BUILD:-$top/build-hostfuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLV_SANITIZE=OFF -DLV_TESTS=OFF \
  -DLV_BENCHMARKS=OFF \
  -DLV_ONLY="platform/gdi;platform/user;libs/rastercore;libs/fraglib;libs/drawctx;libs/hostapi;extlibs/ctlkit;extlibs/ditherlib;extlibs/xformlib" >/dev/null
cmake --build "$build" -j3 --target hostapi ctlkit
inc=""
for d in platform/include libs/hostapi/include libs/rastercore/include libs/fraglib/include libs/drawctx/include \
  libs/drawctx/cms/include extlibs/xformlib/include extlibs/ditherlib/include; do inc="$inc -I$top/$d"; done
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -Wno-everything $inc \
  "$top/libs/hostapi/fuzz/fuzz_tooldb.cpp" "$top/libs/hostapi/tooldb.cpp" -L"$build/bin" -lhostapi -lfraglib \
  -lrastercore -lwinuser -lwingdi -lwinkernel -Wl,-rpath,"$build/bin" -o "$build/bin/fuzz_tooldb"
corpus=$build/corpus/tooldb
mkdir -p "$corpus"
python3 -c 'import struct,sys
def z(b, n): return b.ljust(n, b"\0")
d = struct.pack("<HQI", 769, 0, 1) + z(b"lvtm_effects.so", 260) + struct.pack("<Q", 0)
d += struct.pack("<I", 1) + z(b":5\\Processings", 80) + struct.pack("<IIII", 1, 0, 1, 1)
d += struct.pack("<II", 1, 1) + z(b":5\\Processings", 80) + z(b"Test_Invert", 20) + z(b"&Invert", 50)
d += z(b"lvtm_effects.so", 260) + z(b"", 32) + struct.pack("<I", 9)
d += struct.pack("<HIIIHH", 0x300, 100, 0, 200, 8, 24) + b"\xff" * 28 + b"\0" * 28 + b"\0" * 28
d += struct.pack("<I", 1) + struct.pack("<iIIIIHH", 5, 0, 0, 1, 0, 0, 0)
d += struct.pack("<I", 1) + struct.pack("<IIIII", 1, 0, 1, 300, 1000)
open(sys.argv[1], "wb").write(d)' "$corpus/seed.dat"
cd "$build/bin"
./fuzz_tooldb -max_total_time="$secs" -max_len=8192 -rss_limit_mb=2048 "$corpus" "$top/libs/hostapi/fuzz/corpus/tooldb" 2>&1 | tail -4
