#!/bin/bash
# Time and peak memory of JPEG 2000 coding of large pictures: ours (imgio_convert, the file
# read and written through imgio as the program does, and zelkoj2_region for region and
# reduced-resolution reads) beside opj_compress/opj_decompress and grk_compress/
# grk_decompress, all on one thread, one process at a time.
#
#   bash scripts/bench-scale.sh [SIZE ...]   sizes: WxH for RGB, WxHg for grey
#                                            (default 8000x8000; the large figures are
#                                            16000x16000 and 40000x40000g)
#
# The pictures are made once with vips (a smooth pattern with some grain, as photographs
# have) as uncompressed TIFF in WORK (default /tmp/lv-bench-scale). Each row prints the
# wall time, the CPU time, the peak resident memory and that memory over the picture's
# bytes (/usr/bin/time -v). Encodes are lossless and lossy 10:1; decodes read the files
# each program wrote (ours ours, the peers' theirs). PEERS=0 leaves the peers out. LIB=1
# adds rows of the library alone (zelkoj2_encode from a PNM copy of the picture, read a row
# at a time, and a whole zelkoj2_region decode), for pictures larger than the program's
# work areas take (imgio reads no 40000 x 40000 picture).
# Environment: BUILD (default build, a build with the benchmarks: imgio_convert and the
# converter modules, zelkoj2_region), NOBUILD=1 to use BUILD as it is.
#
# A 16000 x 16000 RGB size needs about 4 GB free in WORK while its picture is made (the
# float intermediates) and about 3 GB for the files written (each decoded picture goes
# once it is timed); a step that fails stops the script with a line that names it, on
# standard output too.
set -euo pipefail
trap 'echo "bench-scale.sh: stopped at line $LINENO: $BASH_COMMAND (status $?)" | tee /dev/stderr' ERR
cd "$(dirname "$0")/.."
TOP=$PWD
BUILD=${BUILD:-build}
case "$BUILD" in /*) ;; *) BUILD="$TOP/$BUILD" ;; esac
WORK=${WORK:-/tmp/lv-bench-scale}
PEERS=${PEERS:-1}
SIZES=("$@")
[ ${#SIZES[@]} -eq 0 ] && SIZES=(8000x8000)

mkdir -p "$WORK/out"
if [ "${NOBUILD:-0}" != 1 ]; then
  # quiet unless it fails (the build's errors are on its standard output)
  if ! cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=ON \
      >"$WORK/build.log" 2>&1 ||
    ! cmake --build "$BUILD" -j 2 --target imgio_convert imgiocodecs tiffreader tiffwriter j2kreader jp2writer \
      jpcwriter zelkoj2_region zelkoj2_encode >>"$WORK/build.log" 2>&1; then
    tail -20 "$WORK/build.log"
    echo "bench-scale.sh: the build failed (whole log in $WORK.build.log)"
    exit 1
  fi
fi
OURS="$BUILD/bin/imgio_convert"
REGION="$BUILD/bin/zelkoj2_region"
export VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1
unset OPJ_NUM_THREADS || true

# run LABEL PICTUREBYTES COMMAND...: one row of the table
run() {
  local label=$1 bytes=$2
  shift 2
  local log="$WORK/time.log"
  if ! /usr/bin/time -v "$@" >"$WORK/out.log" 2>"$log"; then
    printf '%-44s failed (%s)\n' "$label" "$(grep -v '^\s' "$log" | tail -1)"
    return
  fi
  local wall cpu_u cpu_s rss
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log")
  cpu_u=$(sed -n 's/.*User time (seconds): //p' "$log")
  cpu_s=$(sed -n 's/.*System time (seconds): //p' "$log")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  awk -v l="$label" -v w="$wall" -v u="$cpu_u" -v s="$cpu_s" -v r="$rss" -v b="$bytes" 'BEGIN {
    printf "%-44s %9s wall %8.2f s cpu %9.1f MB %6.2f x picture\n", l, w, u + s, r / 1024, r * 1024 / b }'
}

for size in "${SIZES[@]}"; do
  grey=0
  case "$size" in *g) grey=1; size=${size%g} ;; esac
  W=${size%x*}
  H=${size#*x}
  bands=3
  [ $grey = 1 ] && bands=1
  name="pic-${W}x${H}-$bands"
  pic="$WORK/$name.tif"
  if [ ! -s "$pic" ]; then
    # Sine patterns for structure, Gaussian grain; each band its own mix. The float
    # intermediates (4 bytes a sample each) go as soon as they are used, and each band is
    # made 8-bit before the bands are joined (the same samples as casting the joined
    # picture), so that at most four of them are on disk at once.
    vips sines "$WORK/s.v" "$W" "$H" --hfreq 0.7 --vfreq 0.4
    vips gaussnoise "$WORK/n.v" "$W" "$H" --sigma 6 --mean 0
    vips linear "$WORK/s.v" "$WORK/a.v" 70 128
    rm -f "$WORK/s.v"
    vips add "$WORK/a.v" "$WORK/n.v" "$WORK/b0.v"
    rm -f "$WORK/a.v"
    if [ $bands = 3 ]; then
      vips sines "$WORK/t.v" "$W" "$H" --hfreq 0.3 --vfreq 0.9
      vips linear "$WORK/t.v" "$WORK/c.v" 50 120
      rm -f "$WORK/t.v"
      vips flip "$WORK/n.v" "$WORK/m.v" horizontal
      rm -f "$WORK/n.v"
      vips add "$WORK/c.v" "$WORK/m.v" "$WORK/b1.v"
      rm -f "$WORK/c.v" "$WORK/m.v"
      vips rot "$WORK/b0.v" "$WORK/r.v" d180
      for b in b0 b1 r; do
        vips cast "$WORK/$b.v" "$WORK/${b}u.v" uchar
        rm -f "$WORK/$b.v"
      done
      vips bandjoin "$WORK/b0u.v $WORK/b1u.v $WORK/ru.v" "$WORK/u.v"
    else
      vips cast "$WORK/b0.v" "$WORK/u.v" uchar
    fi
    rm -f "$WORK"/[!u]*.v "$WORK"/?*u.v
    vips tiffsave "$WORK/u.v" "$pic" --compression none
    rm -f "$WORK"/*.v
  fi
  bytes=$((W * H * bands))
  echo "== $W x $H, $bands band(s), $((bytes / 1048576)) MB"
  o="$WORK/out/$name"
  run "ours: encode lossless TIFF -> JP2" $bytes "$OURS" "$pic" "$o-ours.jp2"
  run "ours: encode lossy 10:1 TIFF -> JP2" $bytes "$OURS" -r 10 "$pic" "$o-ours-r10.jp2"
  if [ "$PEERS" = 1 ]; then
    run "opj_compress lossless" $bytes opj_compress -threads 1 -i "$pic" -o "$o-opj.jp2"
    run "opj_compress -I -r 10" $bytes opj_compress -threads 1 -I -r 10 -i "$pic" -o "$o-opj-r10.jp2"
    run "grk_compress lossless -H 1" $bytes grk_compress -H 1 -i "$pic" -o "$o-grk.jp2"
    run "grk_compress -I -r 10 -H 1" $bytes grk_compress -H 1 -I -r 10 -i "$pic" -o "$o-grk-r10.jp2"
  fi
  if [ "${LIB:-0}" = 1 ]; then
    pnm="$WORK/$name.ppm"
    [ $bands = 1 ] && pnm="$WORK/$name.pgm"
    [ -s "$pnm" ] || vips copy "$pic" "$pnm"
    run "ours (library): encode lossless PNM -> J2K" $bytes "$BUILD/bin/zelkoj2_encode" "$pnm" "$o-lib.j2k"
    run "ours (library): encode lossy 10:1" $bytes "$BUILD/bin/zelkoj2_encode" "$pnm" "$o-lib-r10.j2k" 10
    run "ours (library): decode lossy, whole" $bytes "$REGION" "$o-lib-r10.j2k" 0 0 "$W" "$H" 0
    run "ours (library): region 1000x1000" $bytes "$REGION" "$o-lib-r10.j2k" $((W / 2 - 500)) $((H / 2 - 500)) 1000 1000 0
  fi
  run "ours: decode lossless JP2 -> TIFF" $bytes "$OURS" "$o-ours.jp2" "$o-ours-dec.tif"
  rm -f "$o-ours-dec.tif"
  run "ours: decode lossy JP2 -> TIFF" $bytes "$OURS" "$o-ours-r10.jp2" "$o-ours-r10-dec.tif"
  rm -f "$o-ours-r10-dec.tif"
  if [ -x "$REGION" ]; then
    x0=$((W / 2 - 500))
    y0=$((H / 2 - 500))
    run "ours: region 1000x1000 (lossy file)" $bytes "$REGION" "$o-ours-r10.jp2" $x0 $y0 1000 1000 0
    run "ours: resolution level 3 (lossy file)" $bytes "$REGION" "$o-ours-r10.jp2" 0 0 "$W" "$H" 3
  fi
  if [ "$PEERS" = 1 ]; then
    run "opj_decompress lossy" $bytes opj_decompress -threads 1 -i "$o-opj-r10.jp2" -o "$o-opj-dec.tif"
    rm -f "$o-opj-dec.tif"
    run "grk_decompress lossy -H 1" $bytes grk_decompress -H 1 -i "$o-grk-r10.jp2" -o "$o-grk-dec.tif"
    rm -f "$o-grk-dec.tif"
    x0=$((W / 2 - 500))
    y0=$((H / 2 - 500))
    run "opj_decompress region 1000x1000" $bytes opj_decompress -threads 1 -i "$o-opj-r10.jp2" \
      -d "$x0,$y0,$((x0 + 1000)),$((y0 + 1000))" -o "$o-opj-reg.tif"
    run "opj_decompress -r 3" $bytes opj_decompress -threads 1 -i "$o-opj-r10.jp2" -r 3 -o "$o-opj-r3.tif"
  fi
  rm -f "$o"-*dec.tif "$o"-*reg.tif "$o"-*r3.tif
done
