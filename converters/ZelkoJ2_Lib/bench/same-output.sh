#!/bin/bash
# Checks that a change to the JPEG 2000 encoder leaves every output byte as it was.
#
#   bash converters/ZelkoJ2_Lib/bench/same-output.sh keep    codes the pictures with the build
#                                                          as it is now and keeps the files
#   bash converters/ZelkoJ2_Lib/bench/same-output.sh check   codes them again and compares
#
# The pictures: scripts/bench-peers.sh's 4000 x 3000 photo (lossless and lossy 10:1) and
# odd sizes and kinds (1x1, 7x3, 733x517, 16-bit RGB, grey), each lossless and lossy, as
# JP2 and as a raw codestream. Coding goes through imgio_convert of a Release build with
# the benchmarks (BUILD, default build-j2kbench; it is not built here). Then the hashes of
# zelkoj2_same_codestream (every coding setting on small synthetic pictures, straight
# through the library) are compared the same way.
# WORK (default /tmp/lv-j2k-same) holds the pictures and the kept files.
set -euo pipefail
cd "$(dirname "$0")/../../.."
MODE=${1:-check}
BUILD=${BUILD:-build-j2kbench}
WORK=${WORK:-/tmp/lv-j2k-same}
OURS="$BUILD/bin/imgio_convert"
IM=/usr/bin/convert
mkdir -p "$WORK/in" "$WORK/kept" "$WORK/new"

make_file() {  # make_file FILE COMMAND...: runs the command once unless FILE exists
  local f=$1
  shift
  [ -s "$f" ] || "$@" >/dev/null
}
make_file "$WORK/in/photo.bmp" "$IM" -size 4000x3000 -seed 7 plasma:fractal -attenuate 0.4 \
  +noise Gaussian -depth 8 -type TrueColor "BMP3:$WORK/in/photo.bmp"
make_file "$WORK/in/one.bmp" "$IM" -size 1x1 xc:'#3a7fc2' -type TrueColor "BMP3:$WORK/in/one.bmp"
make_file "$WORK/in/small.bmp" "$IM" -size 7x3 -seed 3 plasma:fractal -type TrueColor \
  "BMP3:$WORK/in/small.bmp"
make_file "$WORK/in/odd.bmp" "$IM" -size 733x517 -seed 5 plasma:fractal +noise Gaussian \
  -type TrueColor "BMP3:$WORK/in/odd.bmp"
make_file "$WORK/in/deep.png" "$IM" -size 301x203 -seed 9 plasma:fractal +noise Gaussian \
  -depth 16 "PNG48:$WORK/in/deep.png"
make_file "$WORK/in/grey.bmp" "$IM" -size 513x257 -seed 11 plasma:fractal +noise Gaussian \
  -colorspace Gray -type Grayscale "BMP3:$WORK/in/grey.bmp"

dest=$WORK/new
[ "$MODE" = keep ] && dest=$WORK/kept
failed=0
code() {  # code NAME OPTIONS...
  local name=$1
  shift
  if ! "$OURS" "$@" "$dest/$name" >/dev/null 2>&1; then
    echo "coding failed: $name ($*)"
    failed=1
    return
  fi
  if [ "$MODE" != keep ] && ! cmp -s "$WORK/kept/$name" "$dest/$name"; then
    echo "DIFFERS: $name"
    failed=1
  fi
}
code photo.jp2 "$WORK/in/photo.bmp"
code photo-r10.jp2 -r 10 "$WORK/in/photo.bmp"
for f in one small odd deep grey; do
  in=$WORK/in/$f.bmp
  [ -f "$in" ] || in=$WORK/in/$f.png
  code "$f.jp2" "$in"
  code "$f.j2k" "$in"
  code "$f-r10.jp2" -r 10 "$in"
  code "$f-r3.j2k" -r 3 "$in"
done
if [ -x "$BUILD/bin/zelkoj2_same_codestream" ]; then
  "$BUILD/bin/zelkoj2_same_codestream" >"$dest/codestreams.txt"
  if [ "$MODE" != keep ] && ! cmp -s "$WORK/kept/codestreams.txt" "$dest/codestreams.txt"; then
    echo "DIFFERS: codestreams of zelkoj2_same_codestream:"
    diff "$WORK/kept/codestreams.txt" "$dest/codestreams.txt" | head -20
    failed=1
  fi
else
  echo "not built: $BUILD/bin/zelkoj2_same_codestream"
  failed=1
fi
if [ "$MODE" = keep ]; then
  echo "kept in $WORK/kept"
elif [ $failed = 0 ]; then
  echo "all outputs byte-identical"
fi
exit $failed
