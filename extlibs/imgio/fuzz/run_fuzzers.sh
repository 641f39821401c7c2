#!/bin/sh
# Builds the readers' libFuzzer targets with clang in build-fuzz/ and runs each for
# SECONDS seconds (default 180) from a small corpus made with ImageMagick.
# Usage: extlibs/imgio/fuzz/run_fuzzers.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-180}
build=$top/build-fuzz
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="converters/convapi;converters/RDWRT/bmpcodec;converters/RDWRT/tgacodec;platform/gdi;platform/user;extlibs/imgio" >/dev/null
cmake --build "$build" -j3 --target fuzz_bmp fuzz_tga fuzz_png fuzz_jpeg fuzz_gif bmpcodec tgacodec
corpus=$build/corpus
mkdir -p "$corpus"
convert -size 23x11 gradient:red-blue "$corpus/src.ppm"
for t in bmp tga png jpeg gif; do mkdir -p "$corpus/$t"; done
convert "$corpus/src.ppm" BMP3:"$corpus/bmp/a.bmp"
convert "$corpus/src.ppm" -colors 16 -type palette BMP3:"$corpus/bmp/b.bmp"
convert "$corpus/src.ppm" -colors 200 -type palette -compress RLE BMP3:"$corpus/bmp/c.bmp"
convert "$corpus/src.ppm" BMP2:"$corpus/bmp/d.bmp"
convert "$corpus/src.ppm" -compress RLE "$corpus/tga/a.tga"
convert "$corpus/src.ppm" -colors 16 -type palette "$corpus/tga/b.tga"
convert "$corpus/src.ppm" -orient TopLeft -colorspace gray "$corpus/tga/c.tga"
convert "$corpus/src.ppm" "$corpus/png/a.png"
convert "$corpus/src.ppm" -colors 8 -interlace PNG "$corpus/png/b.png"
convert "$corpus/src.ppm" "$corpus/jpeg/a.jpg"
convert "$corpus/src.ppm" -interlace JPEG -colorspace gray "$corpus/jpeg/b.jpg"
convert "$corpus/src.ppm" "$corpus/gif/a.gif"
convert "$corpus/src.ppm" -interlace GIF -transparent red "$corpus/gif/b.gif"
cd "$build/bin"
for t in bmp tga png jpeg gif; do
  echo "== fuzz_$t"
  ./fuzz_$t -max_total_time="$secs" -max_len=65536 -rss_limit_mb=2048 "$corpus/$t" 2>&1 | tail -4
done
