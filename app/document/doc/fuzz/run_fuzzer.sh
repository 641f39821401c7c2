#!/bin/sh
# Builds the image document's libFuzzer targets with clang in build-imagedoc-fuzz/ and runs
# each for SECONDS seconds (default 180): fuzz_selstore (selection stores from a memory file
# and from the clipboard payload), fuzz_packeddib (packed bitmaps from the clipboard and the
# scanner), fuzz_docopen (a layered file opened and composed by the document).
# Usage: app/document/doc/fuzz/run_fuzzer.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../../.." && pwd)
secs=${1:-180}
build=${LV_FUZZ_BUILD:-$top/build-imagedoc-fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="libs/rastercore;libs/fraglib;libs/hostapi;libs/drawctx;extlibs/xformlib;extlibs/imgio;extlibs/ditherlib;extlibs/randlib;extlibs/corebase;platform/gdi;platform/user;platform/comctl;platform/comdlg;platform/ole;platform/framework;app/document;app/layers;app/imagecommands;converters/convapi;converters/ZelkoJ2_Lib;converters/RDWRT/bmpcodec;converters/RDWRT/tgacodec;converters/RDWRT/j2kreader;converters/RDWRT/jp2writer;converters/RDWRT/jpcwriter;converters/RDWRT/j2kwritercommon" >/dev/null
cmake --build "$build" -j3 --target fuzz_selstore fuzz_packeddib fuzz_docopen
cd "$build/bin"
# fontconfig keeps its configuration for the process (text selections render through it)
echo "leak:libfontconfig.so" >"$build/lsan.supp"
export LSAN_OPTIONS="suppressions=$build/lsan.supp"
for t in selstore packeddib docopen; do
  mkdir -p "$build/corpus/$t"
  ./fuzz_$t -max_total_time="$secs" -max_len=16384 -rss_limit_mb=2048 "$build/corpus/$t" \
    "$top/app/document/doc/fuzz/corpus/$t" 2>&1 | tail -4
done
