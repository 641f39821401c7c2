#!/bin/sh
# Builds the bar-state reader's fuzz target with clang in build-fuzz/ and runs it for
# SECONDS seconds (default 180) from a state the framework wrote.
# Usage: platform/framework/fuzz/run_barstate_fuzzer.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-180}
build=${LV_FUZZ_BUILD:-$top/build-fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="platform/gdi;platform/user;platform/comctl;platform/comdlg;platform/framework" >/dev/null
cmake --build "$build" -j3 --target fuzz_barstate
corpus=$build/corpus/barstate
mkdir -p "$corpus"
# A floating toolbar, a hidden status bar and a bar docked on the left, second row.
cat > "$corpus/a.ini" <<'INI'
[F-Summary]
Bars=3
[F-Bar0]
ID=59392
Visible=1
Dock=59423
Row=0
Pos=0
FloatX=300
FloatY=250
Horz=1
MRUWidth=32767
[F-Bar1]
ID=59393
Visible=0
Dock=0
[F-Bar2]
ID=59402
Visible=1
Dock=59420
Row=1
Pos=12
INI
cd "$build/bin"
./fuzz_barstate -max_total_time="$secs" -max_len=4096 -rss_limit_mb=2048 -detect_leaks=0 "$corpus" 2>&1 | tail -4
