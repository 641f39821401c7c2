#!/bin/sh
# Builds the readers' libFuzzer targets with clang in build-fuzz/ and runs each for
# SECONDS seconds (default 180) from the corpora in the tree (scripts/make_fuzz_seeds.sh).
# Usage: extlibs/imgio/fuzz/run_fuzzers.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-180}
build=$top/build-fuzz
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="converters/convapi;converters/ZelkoJ2_Lib;converters/RDWRT/bmpcodec;converters/RDWRT/tgacodec;converters/RDWRT/tiffcommon;converters/RDWRT/tiffreader;converters/RDWRT/tiffwriter;converters/RDWRT/j2kreader;converters/RDWRT/j2kwritercommon;converters/RDWRT/jp2writer;converters/RDWRT/jpcwriter;platform/gdi;platform/user;extlibs/imgio" >/dev/null
# the targets bring every converter module with them (lv_fuzz DEPENDS)
cmake --build "$build" -j3 --target fuzz_imgio_bmp fuzz_imgio_tga fuzz_imgio_png fuzz_imgio_jpeg fuzz_imgio_gif \
  fuzz_imgio_tif fuzz_imgio_jp2
cd "$build/bin"
for t in bmp tga png jpeg gif tif jp2; do
  case $t in
    tif) seeds=$top/converters/RDWRT/tiffreader/fuzz/corpus/tiffreader ;;
    jp2) seeds=$top/converters/RDWRT/j2kreader/fuzz/corpus/j2kreader ;;
    *) seeds=$top/extlibs/imgio/fuzz/corpus/$t ;;
  esac
  mkdir -p "$build/corpus/$t"
  echo "== fuzz_imgio_$t"
  ./fuzz_imgio_$t -max_total_time="$secs" -max_len=65536 -rss_limit_mb=2048 "$build/corpus/$t" "$seeds" 2>&1 | tail -4
done
