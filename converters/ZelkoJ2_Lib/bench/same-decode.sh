#!/bin/bash
# Checks that a change to the JPEG 2000 block decoder leaves every decoded sample as it was.
#
#   bash converters/ZelkoJ2_Lib/bench/same-decode.sh keep    decodes the files with the build as
#                                                          it is now and keeps the pictures
#   bash converters/ZelkoJ2_Lib/bench/same-decode.sh check   decodes them again and compares
#
# The files: opj_compress codes a noisy RGB picture and a grey one under all 64 combinations
# of the code-block styles (bypass, reset, terminate each pass, vertically causal, predictable
# termination, segmentation symbols), each with three code-block sizes (64 x 64, 32 x 8 and
# 4 x 16): 192 files for each picture, lossless, plus lossy layered files of the same styles.
# Decoding goes through imgio_convert of BUILD (default build; it is not built here).
# WORK (default /tmp/lv-j2k-same-decode) holds the files and the kept pictures.
set -euo pipefail
cd "$(dirname "$0")/../../.."
MODE=${1:-check}
BUILD=${BUILD:-build}
WORK=${WORK:-/tmp/lv-j2k-same-decode}
OURS="$BUILD/bin/imgio_convert"
IM=/usr/bin/convert
mkdir -p "$WORK/in" "$WORK/j2k" "$WORK/kept" "$WORK/new"

make_file() {  # make_file FILE COMMAND...: runs the command once unless FILE exists
  local f=$1
  shift
  [ -s "$f" ] || "$@" >/dev/null 2>&1
}
make_file "$WORK/in/rgb.ppm" "$IM" -size 203x141 -seed 5 plasma:fractal -attenuate 0.6 +noise Gaussian \
  -depth 8 "$WORK/in/rgb.ppm"
make_file "$WORK/in/grey.pgm" "$IM" -size 131x97 -seed 11 plasma:fractal +noise Gaussian \
  -colorspace Gray -depth 8 "$WORK/in/grey.pgm"

dest=$WORK/new
[ "$MODE" = keep ] && dest=$WORK/kept
failed=0
for pic in rgb.ppm grey.pgm; do
  for m in $(seq 0 63); do
    for b in 64,64 32,8 4,16; do
      for q in lossless lossy; do
        name=${pic%.*}-M$m-b${b/,/x}-$q
        args=(-M "$m" -b "$b")
        [ "$q" = lossy ] && args+=(-I -r 40,12,4)
        [ "$q" = lossy ] && [ "$b" != 64,64 ] && continue
        make_file "$WORK/j2k/$name.j2k" opj_compress -i "$WORK/in/$pic" -o "$WORK/j2k/$name.j2k" "${args[@]}"
        if ! "$OURS" "$WORK/j2k/$name.j2k" "$dest/$name.bmp" >/dev/null 2>&1; then
          echo "decoding failed: $name"
          failed=1
          continue
        fi
        if [ "$MODE" != keep ] && ! cmp -s "$WORK/kept/$name.bmp" "$dest/$name.bmp"; then
          echo "DIFFERS: $name"
          failed=1
        fi
      done
    done
  done
done
for f in lossless lossy; do  # the bench pictures, when bench-peers.sh has made them
  src=/tmp/lv-bench-peers/$f.jp2
  [ -s "$src" ] || continue
  "$OURS" "$src" "$dest/bench-$f.bmp" >/dev/null
  if [ "$MODE" != keep ] && ! cmp -s "$WORK/kept/bench-$f.bmp" "$dest/bench-$f.bmp"; then
    echo "DIFFERS: bench-$f"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "$MODE: all the same"
exit $failed
