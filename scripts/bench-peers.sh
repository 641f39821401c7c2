#!/bin/bash
# Times Lumivex's file conversions and blits against other programs doing the same work.
#
# Makes a 4000 x 3000 RGB photo-like picture with ImageMagick (and the files each row reads
# from it), then runs ours and each peer of a row alternately, RUNS times each pair, as whole
# processes:
# ours is imgio_convert (reads the file and writes it again through imgio, as the program
# opens and saves it), the peers are Debian's tools, single-threaded. Prints, for each peer,
# ours / peer CPU time (user + system) as min, median and max over the pair's runs, the median
# CPU seconds of each side, and the peak memory (largest resident set) of each side. CPU time and
# peak memory are the child's own (wait4's resource usage, in microseconds: the kernel's
# scheduler time, not /usr/bin/time's 10 ms steps), so conversions of a few milliseconds
# (the 4 x 4 TIFF rows) compare too.
# The blit rows are an in-process comparison against memcpy of the destination's bytes
# (bench_gdi_blit), repetitions interleaved.
# The tool rows (blur sharpen resize rotate levels huesat compose) run lvbench_run
# (app/benchdriver, built only with the benchmarks: reads a PPM, runs one tool module through
# the plug-in host as the program runs it, or one transform or layer composition, writes a
# PPM) against vips and ImageMagick on the same PPM.
#
#   bash scripts/bench-peers.sh [ROW ...]     rows: blit j2k tiff bmp tga png jpeg blur sharpen
#                                             resize rotate levels huesat compose (default all)
#
# Environment: RUNS (default 7), BUILD (the build folder, default the run command's build),
# WORK (scratch folder for the pictures, default /tmp/lv-bench-peers), NOBUILD=1 to use
# BUILD as it is. Ours runs its worker pool at one thread (lvbench_run --threads 1), as the
# peers run single-threaded. CORES=N compares wall time instead of CPU time: ours with N pool
# threads, the peers at their default concurrency (no thread limits); the machine's load
# average is printed before and after, since other work on it slows the threads.
set -euo pipefail
set -f  # commands are split into words, never globbed
cd "$(dirname "$0")/.."
TOP=$PWD
RUNS=${RUNS:-7}
BUILD=${BUILD:-build}
case "$BUILD" in /*) ;; *) BUILD="$TOP/$BUILD" ;; esac
WORK=${WORK:-/tmp/lv-bench-peers}
ROWS=("$@")
[ ${#ROWS[@]} -eq 0 ] && ROWS=(blit j2k tiff bmp tga png jpeg blur sharpen resize rotate levels huesat compose)
want_row() { local r; for r in "${ROWS[@]}"; do [ "$r" = "$1" ] && return 0; done; return 1; }

# ---- what the peers need --------------------------------------------------------------
bash scripts/setup.sh
PEER_PKGS="imagemagick libtiff-tools libopenjp2-tools grokj2k-tools libvips-tools gcc"
missing=()
for p in $PEER_PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
IM=/usr/bin/convert

# ---- our programs: the run command's build (with its benchmarks) ---------------------
if [ "${NOBUILD:-0}" != 1 ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=ON >/dev/null
  cmake --build "$BUILD" --target imgio_convert imgiocodecs bench_gdi_blit bmpcodec tgacodec tiffreader tiffwriter \
    j2kreader jp2writer jpcwriter lvbench_run blurfx linearfx coloradjustfx lvtm_area >/dev/null
fi
OURS="$BUILD/bin/imgio_convert"

# Single-threaded peers (with CORES, their defaults).
CORES=${CORES:-}
if [ -n "$CORES" ]; then
  unset MAGICK_THREAD_LIMIT VIPS_CONCURRENCY OMP_NUM_THREADS || true
else
  export MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1
fi
unset OPJ_NUM_THREADS || true

# ---- the pictures ------------------------------------------------------------------------
mkdir -p "$WORK/out"
PHOTO="$WORK/photo.bmp"
make_file() {  # make_file FILE COMMAND...: runs the command once unless FILE exists
  local f=$1
  shift
  [ -s "$f" ] || "$@" >/dev/null
}
# fractal plasma with a little grain: smooth areas, edges and noise, as in photographs
make_file "$PHOTO" "$IM" -size 4000x3000 -seed 7 plasma:fractal -attenuate 0.4 +noise Gaussian \
  -depth 8 -type TrueColor "BMP3:$PHOTO"
make_file "$WORK/photo.tif" "$IM" "$PHOTO" -compress none "$WORK/photo.tif"
make_file "$WORK/photo-packbits.tif" "$IM" "$PHOTO" -compress RLE "$WORK/photo-packbits.tif"
# 4 x 4 pictures: what a whole process costs beside the image data (start-up, loading)
make_file "$WORK/small.tif" "$IM" "$PHOTO" -crop 4x4+0+0 +repage -compress none "$WORK/small.tif"
make_file "$WORK/small-packbits.tif" "$IM" "$PHOTO" -crop 4x4+0+0 +repage -compress RLE "$WORK/small-packbits.tif"
make_file "$WORK/photo.tga" "$IM" "$PHOTO" -compress RLE "$WORK/photo.tga"
make_file "$WORK/photo.png" "$IM" "$PHOTO" "$WORK/photo.png"
make_file "$WORK/photo.jpg" "$IM" "$PHOTO" -quality 90 "$WORK/photo.jpg"
make_file "$WORK/photo.ppm" "$IM" "$PHOTO" -depth 8 "$WORK/photo.ppm"
# the upper layers of the composition: the photo moved and mirrored
make_file "$WORK/layer2.ppm" "$IM" "$PHOTO" -roll +1000+700 -depth 8 "$WORK/layer2.ppm"
make_file "$WORK/layer3.ppm" "$IM" "$PHOTO" -flop -depth 8 "$WORK/layer3.ppm"
make_file "$WORK/lossless.jp2" opj_compress -i "$PHOTO" -o "$WORK/lossless.jp2"
make_file "$WORK/lossy.jp2" opj_compress -I -r 10 -i "$PHOTO" -o "$WORK/lossy.jp2"

# ---- timing ------------------------------------------------------------------------------
# runstat OUT COMMAND...: runs the command and writes "cpu-seconds peak-KiB wall-seconds" of
# that process (and what it waited for) to OUT; exits with the command's status.
RUNSTAT="$WORK/runstat"
cat >"$RUNSTAT.c" <<'CEOF'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
int main(int argc, char **argv) {
  if (argc < 3) return 2;
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) != pid) return 2;
  clock_gettime(CLOCK_MONOTONIC, &t1);
  FILE *out = fopen(argv[1], "w");
  if (!out) return 2;
  double cpu = (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  double wall = (double)(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
  fprintf(out, "%.6f %ld %.6f\n", cpu, ru.ru_maxrss, wall);
  fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
CEOF
cc -O2 -o "$RUNSTAT" "$RUNSTAT.c"

# measure COMMAND: prints "seconds peak-KiB" of one run of the command (CPU seconds, or wall
# seconds with CORES).
measure() {
  find "$WORK/out" -mindepth 1 -delete
  if ! "$RUNSTAT" "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/err.txt"; then
    echo "failed: $*" >&2
    cat "$WORK/err.txt" >&2
    return 1
  fi
  if [ -n "$CORES" ]; then awk '{ print $3, $2 }' "$WORK/time.txt"; else awk '{ print $1, $2 }' "$WORK/time.txt"; fi
}

# stats VALUES...: "min median max" of the numbers.
stats() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.6f %.6f %.6f", v[1], m, v[NR] }'
}

[ -n "$CORES" ] && echo "wall time, ours on $CORES threads, the peers at their default concurrency; $(uptime | sed 's/.*\(load average\)/\1/')"
printf '%-34s %-26s %21s %8s %8s %9s %9s\n' "work" "peer" "ours/peer min med max" "ours s" "peer s" \
  "ours MiB" "peer MiB"

# row TITLE OURS-COMMAND -- PEER-NAME PEER-COMMAND [-- PEER-NAME PEER-COMMAND ...]
# Commands are words of one string (paths without spaces). Ours and each peer alternate on
# their own, RUNS times: a third program's runs in between would change what the pair is
# measured against (ImageMagick frees a few hundred MB as it ends, and a run right after it
# spends much of its time on the zeroing of fresh large pages).
row() {
  local title=$1 ours=$2
  shift 2
  local names=() cmds=()
  while [ $# -gt 0 ]; do
    [ "$1" = "--" ] && shift
    names+=("$1")
    cmds+=("$2")
    shift 2
  done
  local n=${#names[@]} i k
  local -A ot om pt pm
  for ((k = 0; k < n; k++)); do
    for ((i = 0; i < RUNS; i++)); do
      read -r t m < <(measure $ours) || return 0
      ot[$k,$i]=$t
      om[$k,$i]=$m
      read -r t m < <(measure ${cmds[k]}) || return 0
      pt[$k,$i]=$t
      pm[$k,$i]=$m
    done
  done
  for ((k = 0; k < n; k++)); do
    local ratios=() otimes=() ptimes=() pmem=0 omem=0
    for ((i = 0; i < RUNS; i++)); do
      ratios+=("$(awk -v a="${ot[$k,$i]}" -v b="${pt[$k,$i]}" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }')")
      otimes+=("${ot[$k,$i]}")
      ptimes+=("${pt[$k,$i]}")
      [ "${pm[$k,$i]}" -gt "$pmem" ] && pmem=${pm[$k,$i]}
      [ "${om[$k,$i]}" -gt "$omem" ] && omem=${om[$k,$i]}
    done
    read -r rmin rmed rmax <<<"$(stats "${ratios[@]}")"
    read -r _ omed _ <<<"$(stats "${otimes[@]}")"
    read -r _ pmed _ <<<"$(stats "${ptimes[@]}")"
    printf '%-34s %-26s %6.2f %6.2f %6.2f   %8.4f %8.4f %9d %9d\n' "$title" "${names[k]}" "$rmin" "$rmed" "$rmax" \
      "$omed" "$pmed" $((omem / 1024)) $((pmem / 1024))
    title=""
  done
}

O="$WORK/out"
if want_row blit; then
  # CPU time of each repetition of a blit over the median of memcpy of the destination's bytes
  "$BUILD/bin/bench_gdi_blit" --benchmark_repetitions="$RUNS" --benchmark_enable_random_interleaving=true \
    --benchmark_format=csv 2>/dev/null | awk -F, '
    /^"/ && $1 !~ /_(mean|median|stddev|cv)"$/ {
      name = $1; gsub(/"/, "", name)
      c[name]++; t[name, c[name]] = $4
      if (!(name in seen)) { seen[name] = 1; order[++n] = name }
    }
    function median(k,    i, j, m, v, x) {
      m = c[k]
      for (i = 1; i <= m; i++) v[i] = t[k, i]
      for (i = 2; i <= m; i++) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
      return (m % 2) ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
    }
    END {
      for (j = 1; j <= n; j++) {
        k = order[j]
        if (k ~ /^Memcpy/) continue
        ref = k; sub(/^.*\//, "", ref); ref = "Memcpy/" ref
        if (!(ref in seen)) continue
        m = median(ref)
        for (i = 1; i <= c[k]; i++) printf "%s\t%.4f\n", k, t[k, i] / m
      }
    }' | sort -t "$(printf '\t')" -k1,1 -k2,2g | awk -F '\t' '
    function flush() {
      if (m == 0) return
      med = (m % 2) ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
      printf "%-34s %-26s %6.2f %6.2f %6.2f\n", "blit " name, "memcpy (median)", v[1], med, v[m]
      m = 0
    }
    $1 != name { flush(); name = $1 }
    { v[++m] = $2 }
    END { flush() }'
fi
if want_row j2k; then
  row "JPEG 2000 lossless encode" "$OURS $PHOTO $O/a.jp2" \
    -- opj_compress "opj_compress -i $PHOTO -o $O/a.jp2" \
    -- "grk_compress -H 1" "grk_compress -H 1 -i $PHOTO -o $O/a.jp2"
  row "JPEG 2000 lossy 10:1 encode" "$OURS -r 10 $PHOTO $O/a.jp2" \
    -- "opj_compress -I -r 10" "opj_compress -I -r 10 -i $PHOTO -o $O/a.jp2" \
    -- "grk_compress -H 1 -I -r 10" "grk_compress -H 1 -I -r 10 -i $PHOTO -o $O/a.jp2"
  row "JPEG 2000 lossless decode" "$OURS $WORK/lossless.jp2 $O/a.bmp" \
    -- opj_decompress "opj_decompress -i $WORK/lossless.jp2 -o $O/a.bmp" \
    -- "grk_decompress -H 1" "grk_decompress -H 1 -i $WORK/lossless.jp2 -o $O/a.bmp"
  row "JPEG 2000 lossy decode" "$OURS $WORK/lossy.jp2 $O/a.bmp" \
    -- opj_decompress "opj_decompress -i $WORK/lossy.jp2 -o $O/a.bmp" \
    -- "grk_decompress -H 1" "grk_decompress -H 1 -i $WORK/lossy.jp2 -o $O/a.bmp"
fi
if want_row tiff; then
  row "TIFF uncompressed read + write" "$OURS -c none $WORK/photo.tif $O/a.tif" \
    -- "tiffcp -c none" "tiffcp -c none $WORK/photo.tif $O/a.tif"
  row "TIFF PackBits read + write" "$OURS -c packbits $WORK/photo-packbits.tif $O/a.tif" \
    -- "tiffcp -c packbits" "tiffcp -c packbits $WORK/photo-packbits.tif $O/a.tif"
  row "TIFF 4 x 4 uncompressed" "$OURS -c none $WORK/small.tif $O/a.tif" \
    -- "tiffcp -c none" "tiffcp -c none $WORK/small.tif $O/a.tif"
  row "TIFF 4 x 4 PackBits" "$OURS -c packbits $WORK/small-packbits.tif $O/a.tif" \
    -- "tiffcp -c packbits" "tiffcp -c packbits $WORK/small-packbits.tif $O/a.tif"
fi
if want_row bmp; then
  row "BMP read + write" "$OURS $PHOTO $O/a.bmp" \
    -- "convert" "$IM $PHOTO BMP3:$O/a.bmp" \
    -- "vips copy" "vips copy $PHOTO $O/a.bmp"
fi
if want_row tga; then
  row "TGA RLE read + write" "$OURS -rle $WORK/photo.tga $O/a.tga" \
    -- "convert -compress RLE" "$IM $WORK/photo.tga -compress RLE $O/a.tga" \
    -- "vips magicksave (no RLE)" "vips magicksave $WORK/photo.tga $O/a.tga --format TGA"
fi
if want_row png; then
  # Ours writes as libpng does by default: zlib level 6, each row's filter chosen among all
  # five. vips's pngsave is level 6 too but leaves rows unfiltered unless told: with
  # filter=all its image data is byte for byte ours (the like-for-like row); its default
  # does less work and writes a larger file.
  row "PNG read + write" "$OURS $WORK/photo.png $O/a.png" \
    -- "convert" "$IM $WORK/photo.png $O/a.png" \
    -- "vips copy [filter=all]" "vips copy $WORK/photo.png $O/a.png[filter=all]" \
    -- "vips copy (no filter)" "vips copy $WORK/photo.png $O/a.png"
fi
if want_row jpeg; then
  row "JPEG read + write (quality 90)" "$OURS -q 90 $WORK/photo.jpg $O/a.jpg" \
    -- "convert -quality 90" "$IM $WORK/photo.jpg -quality 90 $O/a.jpg" \
    -- "vips copy Q=90" "vips copy $WORK/photo.jpg $O/a.jpg[Q=90]"
fi

# ---- the tool paths ------------------------------------------------------------------------
TOOL="$BUILD/bin/lvbench_run --threads ${CORES:-1}"
PPM="$WORK/photo.ppm"
# the peers' pieces that do not fit one command of plain words
if want_row sharpen; then
  # the sharpening's kernel, (16 c - the eight neighbours) / 8 (ours takes the magnitude)
  printf '3 3 8 0\n-1 -1 -1\n-1 16 -1\n-1 -1 -1\n' >"$WORK/sharpen.mat"
fi
if want_row levels; then
  # Levels 20..230 with exponent 0.8 as a table for vips maplut (a 256 x 1 grey PGM)
  LC_ALL=C awk 'BEGIN { printf "P5\n256 1\n255\n"; for (i = 0; i < 256; i++) {
    v = (i - 20) / 210; v = v < 0 ? 0 : v > 1 ? 1 : v; printf "%c", int(255 * v ^ 1.25 + 0.5) } }' >"$WORK/levels.pgm"
fi
cat >"$WORK/vips-huesat.sh" <<'SEOF'
#!/bin/sh
# hue +30 degrees, chroma x 1.2 in LCh, as one command
set -e
vips colourspace "$1" "$3/lch.v" lch
vips linear "$3/lch.v" "$3/lch2.v" "1 1.2 1" "0 0 30"
vips colourspace "$3/lch2.v" "$2" srgb
SEOF
cat >"$WORK/vips-compose.sh" <<'SEOF'
#!/bin/sh
vips composite "$1 $2 $3" "$4" "14 15"
SEOF
chmod +x "$WORK/vips-huesat.sh" "$WORK/vips-compose.sh"

if want_row blur; then
  for s in 2 5 20 50; do
    row "Gaussian blur sigma $s" "$TOOL blur $s $PPM $O/a.ppm" \
      -- "vips gaussblur" "vips gaussblur $PPM $O/a.ppm $s" \
      -- "convert -blur 0x$s" "$IM $PPM -blur 0x$s $O/a.ppm"
  done
fi
if want_row sharpen; then
  row "Sharpening 3 x 3" "$TOOL sharpen $PPM $O/a.ppm" \
    -- "vips conv (integer)" "vips conv $PPM $O/a.ppm $WORK/sharpen.mat --precision integer" \
    -- "convert -morphology Convolve" "$IM $PPM -define convolve:scale=0.125 -morphology Convolve 3x3:-1,-1,-1,-1,16,-1,-1,-1,-1 $O/a.ppm"
fi
if want_row resize; then
  # (ImageMagick's -resize 200% filters through its pixel cache on disk: minutes a run)
  row "Resize 1/2 bicubic (block average)" "$TOOL resize 2000 1500 2 $PPM $O/a.ppm" \
    -- "vips resize 0.5 cubic" "vips resize $PPM $O/a.ppm 0.5 --kernel cubic" \
    -- "convert Catrom -resize 50%" "$IM $PPM -filter Catrom -resize 50% $O/a.ppm"
  row "Resize x 2 bicubic" "$TOOL resize 8000 6000 2 $PPM $O/a.ppm" \
    -- "vips resize 2 cubic" "vips resize $PPM $O/a.ppm 2 --kernel cubic" \
    -- "convert -interpolative-resize 200%" "$IM $PPM -interpolate Catrom -interpolative-resize 200% $O/a.ppm"
fi
if want_row rotate; then
  # the engine rotates bilinearly (4-bit fractions) only: one run of ours against both peers
  row "Rotate 30 degrees (bilinear)" "$TOOL rotate 30 $PPM $O/a.ppm" \
    -- "vips similarity bilinear" "vips similarity $PPM $O/a.ppm --angle 30 --interpolate bilinear" \
    -- "vips similarity bicubic" "vips similarity $PPM $O/a.ppm --angle 30 --interpolate bicubic" \
    -- "convert -rotate 30" "$IM $PPM -rotate 30 $O/a.ppm"
fi
if want_row levels; then
  row "Levels" "$TOOL levels $PPM $O/a.ppm" \
    -- "vips maplut" "vips maplut $PPM $O/a.ppm $WORK/levels.pgm" \
    -- "convert -level" "$IM $PPM -level 7.84%,90.2%,1.25 $O/a.ppm"
fi
if want_row huesat; then
  row "Hue/Saturation" "$TOOL huesat $PPM $O/a.ppm" \
    -- "vips LCh linear (3 commands)" "$WORK/vips-huesat.sh $PPM $O/a.ppm $O" \
    -- "convert -modulate" "$IM $PPM -modulate 100,120,116.67 $O/a.ppm"
fi
if want_row compose; then
  row "Compose 3 layers Multiply, Screen" "$TOOL compose $PPM $WORK/layer2.ppm $WORK/layer3.ppm $O/a.ppm" \
    -- "vips composite" "$WORK/vips-compose.sh $PPM $WORK/layer2.ppm $WORK/layer3.ppm $O/a.ppm" \
    -- "convert -compose" "$IM $PPM $WORK/layer2.ppm -compose Multiply -composite $WORK/layer3.ppm -compose Screen -composite $O/a.ppm"
fi
if [ -n "$CORES" ]; then echo "after: $(uptime | sed 's/.*\(load average\)/\1/')"; fi
