#!/bin/sh
# Builds the fuzz targets of the ".pal" and "custom.pal" readers with clang in build-fuzz/
# and runs each for SECONDS seconds (default 180) from a small corpus of palette files.
# Usage: libs/dlgkit/fuzz/run_fuzzer.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-180}
build=${LV_FUZZ_BUILD:-$top/build-fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DLV_ONLY="libs/dlgkit" >/dev/null
cmake --build "$build" -j3 --target fuzz_palfile fuzz_custompal
corpus=$build/corpus/pal
mkdir -p "$corpus"
python3 -c "
import struct, sys
d = sys.argv[1]
open(d + '/a.pal', 'wb').write(struct.pack('<HH', 0x300, 16) + bytes(64))
open(d + '/b.pal', 'wb').write(struct.pack('<HH', 0x300, 256) + bytes(100))
open(d + '/c.pal', 'wb').write(struct.pack('<HH', 0x1234, 300) + bytes(1200))
" "$corpus"
cd "$build/bin"
for t in palfile custompal; do
  ./fuzz_$t -max_total_time="$secs" -max_len=2048 "$corpus" "$top/libs/dlgkit/fuzz/corpus/$t" 2>&1 | tail -4
done
