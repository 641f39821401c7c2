#!/bin/sh
# Builds the archive reader's fuzz target with clang in build-fuzz/ and runs it for
# SECONDS seconds (default 180) from a small corpus of archives.
# Usage: platform/framework/fuzz/run_fuzzer.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-180}
build=${LV_FUZZ_BUILD:-$top/build-fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="platform/gdi;platform/user;platform/comctl;platform/comdlg;platform/framework" >/dev/null
cmake --build "$build" -j3 --target fuzz_archive
corpus=$build/corpus/archive
mkdir -p "$corpus"
# Two map entries: a new class with its object, then the class again by index.
python3 -c 'import struct,sys
def s(b): return struct.pack("<B", len(b)) + b
item = lambda: struct.pack("<I", 7) + s(b"name") + struct.pack("<H", 0) + struct.pack("<H", 1) + s(b"x")
d = struct.pack("<H", 2) + s(b"/a") + struct.pack("<HHH", 0xFFFF, 1, 9) + b"CFuzzItem" + item() + s(b"/b") + struct.pack("<H", 0x8001) + item()
open(sys.argv[1], "wb").write(d)' "$corpus/a.bin"
cd "$build/bin"
./fuzz_archive -max_total_time="$secs" -max_len=4096 -rss_limit_mb=2048 -detect_leaks=0 "$corpus" "$top/platform/framework/fuzz/corpus/archive" 2>&1 | tail -4
