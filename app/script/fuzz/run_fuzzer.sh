#!/bin/sh
# Builds a fuzz target of the script library with clang in build-fuzz/ and runs it for
# SECONDS seconds (default 180): "script" (the reader, from a small corpus of scripts) or
# "dib" (the clipboard bitmap reader, from a few packed bitmaps) or "autoargs" (the automation
# object's argument builder) or "lesson" (the tutorial's lesson reader).
# Usage: app/script/fuzz/run_fuzzer.sh [seconds] [script|dib|autoargs|lesson]
set -e
top=$(cd "$(dirname "$0")/../../.." && pwd)
secs=${1:-180}
target=${2:-script}
build=${LV_FUZZ_BUILD:-$top/build-fuzz}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF -DLV_BENCHMARKS=OFF -DLV_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DLV_ONLY="platform/gdi;platform/user;platform/comdlg;platform/comctl;platform/framework;platform/ole;libs/rastercore;libs/fraglib;libs/drawctx;libs/hostapi;extlibs/xformlib;extlibs/ditherlib;extlibs/ctlkit;app/script" >/dev/null
cmake --build "$build" -j3 --target fuzz_$target
if [ "$target" = dib ]; then
  corpus=$build/corpus/dib
  mkdir -p "$corpus"
  python3 - "$corpus" <<'PY'
import struct, sys
d = sys.argv[1]
def dib(name, w, h, bits, comp=0, table=b'', extra=b'', used=0):
    stride = (w * bits + 31) // 32 * 4
    head = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, comp, stride * abs(h), 2835, 2835, used, 0)
    open(d + '/' + name, 'wb').write(head + extra + table + bytes(range(256)) * (stride * abs(h) // 256 + 1))
dib('a24', 5, 3, 24)
dib('b8', 4, -2, 8, table=bytes(1024))
dib('c4', 3, 3, 4, table=bytes(12), used=3)
dib('d16', 7, 2, 16, comp=3, extra=struct.pack('<III', 0xF800, 0x7E0, 0x1F))
dib('e32', 2, 2, 32)
dib('f1', 9, 1, 1, table=b'\xff\xff\xff\x00\x00\x00\x00\x00')
PY
  cd "$build/bin"
  ./fuzz_dib -max_total_time="$secs" -max_len=4096 -rss_limit_mb=2048 "$corpus" "$top/app/script/fuzz/corpus/dib" 2>&1 | tail -4
  exit 0
fi
if [ "$target" = autoargs ]; then
  corpus=$build/corpus/autoargs
  mkdir -p "$corpus"
  printf '%%d,%%s\000\003\000\005\010\000A' >"$corpus/a"
  printf '%%c %%r%%p\000\002\001\377\013\000\001\021\000\200\023\001\007' >"$corpus/b"
  cd "$build/bin"
  ./fuzz_autoargs -max_total_time="$secs" -max_len=1024 -rss_limit_mb=2048 "$corpus" "$top/app/script/fuzz/corpus/autoargs" 2>&1 | tail -4
  exit 0
fi
if [ "$target" = lesson ]; then
  corpus=$build/corpus/lesson
  mkdir -p "$corpus"
  printf 'text "Open it.\\nThen look." menu 0 3 home\r\ncombo IDMEASURETYPE 2 edit edt1 #Tutor/a.png\n' >"$corpus/a.lvt"
  printf 'layerwnd position 10@20 300@400 setedge 9 -1 buttondown 500@500 mousemoveto 1000@0 buttonup "open' >"$corpus/b.lvt"
  cd "$build/bin"
  ./fuzz_lesson -max_total_time="$secs" -max_len=4096 -rss_limit_mb=2048 "$corpus" "$top/app/script/fuzz/corpus/lesson" 2>&1 | tail -4
  exit 0
fi
corpus=$build/corpus/script
mkdir -p "$corpus"
printf '{0,0,0}\n{255,100,50}\n%%c\nSetActiveLayer(2);\nAddRect(10,10,50,50,14);\nResize(640,480,1,1);\n' >"$corpus/a.cmd"
printf '/* a comment\n*/\n// remark\nCanvasSize({0,0,800,600});\nAddMask("mask.sel",14);\nCreateNewImage("a)b",1,2,3,4,{255,0,0});\r\n\r\n' >"$corpus/b.cmd"
printf 'AddText(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"Arial","x\\"y",14);\nBeginDIBSeq("C:\\\\f\\\\sunset");\nRotate(-0x10);\n' >"$corpus/c.cmd"
cd "$build/bin"
./fuzz_script -max_total_time="$secs" -max_len=4096 -rss_limit_mb=2048 "$corpus" "$top/app/script/fuzz/corpus/script" 2>&1 | tail -4
