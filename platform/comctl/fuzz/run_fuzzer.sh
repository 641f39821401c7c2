#!/bin/sh
# Builds the rich edit's RTF reader fuzz target with clang in build-fuzz/ and runs it for
# SECONDS seconds (default 180) from a small corpus of rich text.
# Usage: platform/comctl/fuzz/run_fuzzer.sh [seconds]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-180}
build=${LV_FUZZ_BUILD:-$top/build-fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="platform/gdi;platform/user;platform/comctl" >/dev/null
cmake --build "$build" -j3 --target fuzz_rtf
corpus=$build/corpus/rtf
mkdir -p "$corpus"
printf '{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman Times New Roman;}}{\\colortbl ;\\red255\\green0\\blue0;}\\plain\\f0\\fs20 plain \\b bold\\b0 \\i\\cf1 red\\par\r\n\\f1\\fs25\\lvtwips248\\ul caf\\u233?\\ulnone \\up6 up\\dn3 dn\\strike x\\uc2\\u8364??}' >"$corpus/a.rtf"
printf '{\\rtf1{\\*\\generator x;}{\\info{\\title t}}{\\stylesheet{\\s0 Normal;}}\\pard\\plain\\'"'"'e9\\~\\tab{\\field{\\*\\fldinst HYPERLINK}{\\fldrslt link}}}' >"$corpus/b.rtf"
printf 'plain text, not rich' >"$corpus/c.txt"
cd "$build/bin"
./fuzz_rtf -max_total_time="$secs" -max_len=8192 -rss_limit_mb=2048 "$corpus" "$top/platform/comctl/fuzz/corpus/rtf" 2>&1 | tail -4
