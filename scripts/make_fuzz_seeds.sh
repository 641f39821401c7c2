#!/bin/sh
# Writes the seed corpora of the fuzz targets (fuzz/corpus/NAME beside each target's
# CMakeLists.txt) from independent tools (ImageMagick, tiffcp, opj_compress, grk_compress) and
# small hand-made records; with a test build's program folder given, also from our own writers
# (documents with text layers, print settings), run through the fuzz targets themselves
# (LV_FUZZ_WRITE_SEEDS). The corpora are kept in the tree; run this again only to renew them,
# then keep any file a fault was found with. Seeds of the private record formats with no
# writer at hand were grown by libFuzzer from the hand-made ones and merged (kept as they are).
# Usage: scripts/make_fuzz_seeds.sh [BUILD/bin]
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:+$(cd "$1" && pwd)}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
c() { mkdir -p "$top/$1/fuzz/corpus/$2"; echo "$top/$1/fuzz/corpus/$2"; }

# ---- pictures -------------------------------------------------------------------------------
convert -size 6x4 gradient:red-blue -depth 8 "$tmp/a.ppm"
d=$(c extlibs/imgio bmp)
convert "$tmp/a.ppm" "BMP3:$d/rgb24.bmp"
convert "$tmp/a.ppm" -type Palette "BMP3:$d/pal8.bmp"
convert "$tmp/a.ppm" -monochrome "BMP3:$d/bw.bmp"
convert "$tmp/a.ppm" -compress RLE -type Palette "BMP3:$d/rle8.bmp"
convert "$tmp/a.ppm" -alpha set "BMP:$d/argb.bmp"
d=$(c extlibs/imgio tga)
convert "$tmp/a.ppm" "$d/rgb.tga"
convert "$tmp/a.ppm" -compress RLE "$d/rle.tga"
convert "$tmp/a.ppm" -type Palette "$d/pal.tga"
d=$(c extlibs/imgio png)
convert "$tmp/a.ppm" "$d/rgb.png"
convert "$tmp/a.ppm" -type Palette "PNG8:$d/pal.png"
convert "$tmp/a.ppm" -alpha set -channel A -evaluate set 50% "$d/rgba.png"
convert "$tmp/a.ppm" -colorspace Gray -depth 16 "$d/grey16.png"
convert "$tmp/a.ppm" -interlace PNG "$d/interlaced.png"
d=$(c extlibs/imgio jpeg)
convert "$tmp/a.ppm" -quality 80 "$d/rgb.jpg"
convert "$tmp/a.ppm" -colorspace Gray "$d/grey.jpg"
convert "$tmp/a.ppm" -interlace JPEG "$d/progressive.jpg"
convert "$tmp/a.ppm" -colorspace CMYK "$d/cmyk.jpg"
d=$(c extlibs/imgio gif)
convert "$tmp/a.ppm" "$d/a.gif"
convert "$tmp/a.ppm" -interlace GIF "$d/interlaced.gif"
convert -delay 10 "$tmp/a.ppm" -transparent red "$tmp/a.ppm" "$d/frames.gif"

# every TIFF layout the reader treats apart
d=$(c converters/RDWRT/tiffreader tiffreader)
for comp in none lzw zip jpeg; do convert "$tmp/a.ppm" -compress $comp "$d/rgb_$comp.tif"; done
convert "$tmp/a.ppm" -compress RLE "$d/packbits.tif"
convert "$tmp/a.ppm" -type Palette "$d/palette.tif"
convert "$tmp/a.ppm" -colorspace Gray -depth 16 "$d/grey16.tif"
convert "$tmp/a.ppm" -monochrome -compress Group4 "$d/g4.tif"
convert "$tmp/a.ppm" -monochrome -compress Fax "$d/g3.tif"
convert "$tmp/a.ppm" -alpha set -channel A -evaluate set 50% "$d/rgba.tif"
convert "$tmp/a.ppm" -colorspace CMYK "$d/cmyk.tif"
convert "$tmp/a.ppm" -endian MSB "$d/bigendian.tif"
convert "$tmp/a.ppm" -depth 16 "$d/rgb48.tif"
convert "$tmp/a.ppm" "$tmp/a.ppm" "$d/twopages.tif"
tiffcp -t -w 16 -l 16 "$d/rgb_none.tif" "$d/tiled.tif"
tiffcp -p separate "$d/rgb_none.tif" "$d/planar.tif"
tiffcp -s -r 1 "$d/rgb_none.tif" "$d/strip_rows1.tif"
tiffcp -c lzw:2 "$d/rgb_none.tif" "$d/lzw_predictor.tif"

# JPEG 2000: codestreams and JP2 from two encoders, tiles, precincts, progressions, layers;
# a palette JP2 and a codestream with component-specific coding and quantisation (COC/QCC)
d=$(c converters/RDWRT/j2kreader j2kreader)
convert -size 8x8 gradient:green-yellow -depth 8 "$tmp/b.ppm"
convert "$tmp/b.ppm" -colorspace Gray "$tmp/g.pgm"
opj_compress -i "$tmp/b.ppm" -o "$d/rgb.j2k" -n 2 >/dev/null
opj_compress -i "$tmp/b.ppm" -o "$d/tiles.jp2" -t 4,4 -n 2 >/dev/null
opj_compress -i "$tmp/b.ppm" -o "$d/precincts.j2k" -c "[2,2],[2,2]" -n 2 -p RPCL >/dev/null
opj_compress -i "$tmp/b.ppm" -o "$d/layers_irreversible.j2k" -r 20,10,1 -I -p CPRL -n 2 >/dev/null
opj_compress -i "$tmp/g.pgm" -o "$d/grey.jp2" -n 1 >/dev/null
grk_compress -i "$tmp/b.ppm" -o "$d/grk.jp2" -n 2 -t 4,4 -p PCRL >/dev/null 2>&1
opj_compress -i "$tmp/g.pgm" -o "$tmp/index.j2k" -n 1 >/dev/null
opj_compress -i "$tmp/b.ppm" -o "$tmp/three.j2k" -n 2 >/dev/null
/usr/bin/python3 - "$tmp/index.j2k" "$tmp/three.j2k" "$d" <<'PY'
import struct, sys
index, three, d = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read(), sys.argv[3]
def box(t, b): return struct.pack('>I', 8 + len(b)) + t + b
# palette JP2: one 8-bit index component through a 3-column palette of 256 entries
ihdr = box(b'ihdr', struct.pack('>IIHBBBB', 8, 8, 1, 7, 7, 0, 0))
colr = box(b'colr', struct.pack('>BBBI', 1, 0, 0, 16))
pclr = box(b'pclr', struct.pack('>HB', 256, 3) + bytes([7, 7, 7]) + bytes(v for i in range(256) for v in (i, 255 - i, i // 2)))
cmap = box(b'cmap', b''.join(struct.pack('>HBB', 0, 1, k) for k in range(3)))
sig = box(b'jP  ', b'\r\n\x87\n') + box(b'ftyp', b'jp2 ' + struct.pack('>I', 0) + b'jp2 ')
open(d + '/palette.jp2', 'wb').write(sig + box(b'jp2h', ihdr + colr + pclr + cmap) + box(b'jp2c', index))
# COC and QCC for component 1 copied from the main COD and QCD, placed before the first tile
def marker(cs, code):
    i = 2
    while i < len(cs):
        m, = struct.unpack('>H', cs[i:i + 2])
        if m == 0xFF90: return None
        n, = struct.unpack('>H', cs[i + 2:i + 4])
        if m == code: return cs[i:i + 2 + n]
        i += 2 + n
cod, qcd = marker(three, 0xFF52), marker(three, 0xFF5C)
scod, spcod = cod[4], cod[9:]          # Scod, then SPcod (after the progression, layers, MCT)
coc = struct.pack('>HHBB', 0xFF53, 2 + 2 + len(spcod), 1, scod & 1) + spcod
qcc = struct.pack('>HHB', 0xFF5D, 2 + 1 + len(qcd) - 4, 1) + qcd[4:]
at = three.index(b'\xff\x90')
open(d + '/coc_qcc.j2k', 'wb').write(three[:at] + coc + qcc + three[at:])
PY

# layered files: ImageMagick's PSDs (flat and with layers, 8 and 16 bits, grey, palette,
# RLE and raw); header-only cuts of them for the header reader
for t in layered composite docopen; do
  case $t in docopen) dir=app/document/doc ;; *) dir=app/layers/files ;; esac
  d=$(c $dir $t)
  convert -size 7x5 gradient:red-blue -depth 8 "$d/flat.psd"
  convert -size 7x5 gradient:red-blue -depth 8 \( -size 5x3 xc:"rgba(0,200,0,0.5)" \) \( -size 3x3 xc:yellow \) "$d/layers.psd"
  convert -size 7x5 gradient:red-blue -depth 16 \( -size 4x2 xc:blue \) -compress None "$d/layers16_raw.psd"
  convert -size 7x5 gradient:white-black -colorspace Gray -depth 8 \( -size 2x2 xc:gray50 \) "$d/grey.psd"
done
d=$(c app/imagecommands layeredinfo)
for kind in "gray:8:-colorspace Gray" "rgb:8:" "rgb16:16:" "pal:8:-type Palette" "bw:1:-monochrome"; do
  name=${kind%%:*}; rest=${kind#*:}; depth=${rest%%:*}; opts=${rest#*:}
  convert -size 7x5 gradient:red-blue $opts -depth "$depth" -density 150 "$tmp/$name.psd"
  head -c 1024 "$tmp/$name.psd" >"$d/$name.psd"
done

# bitmaps: the toolbar images file, packed bitmaps (a BMP less its 14-byte file header), the
# picture frames' bitmaps
d=$(c app/uiframework tbimages)
convert -size 32x16 gradient:red-blue -type Palette -colors 16 "BMP3:$d/bar4.bmp"
convert -size 32x16 gradient:red-blue -depth 8 "BMP3:$d/bar24.bmp"
for t in app/document/doc:packeddib app/script:dib; do
  d=$(c ${t%%:*} ${t#*:})
  for v in "rgb24::" "pal8:-type Palette:" "bw:-monochrome:" "rgb16:-depth 5:BMP3" "argb32:-alpha set:"; do
    name=${v%%:*}; rest=${v#*:}; opts=${rest%%:*}
    convert -size 5x3 gradient:red-blue -depth 8 $opts "BMP3:$tmp/$name.bmp" 2>/dev/null || continue
    tail -c +15 "$tmp/$name.bmp" >"$d/$name.dib"
  done
done
d=$(c app/imagecommands picfactory)
convert -size 9x5 gradient:red-blue -depth 8 "BMP3:$d/frame24.bmp"
convert -size 7x3 gradient:red-blue -type Palette "BMP3:$d/mat8.bmp"

# texts: scripts, lessons, workspaces, rich text, selections, palettes
d=$(c app/script script)
printf '{0,0,0}\n{255,100,50}\n%%c\nSetActiveLayer(2);\nAddRect(10,10,50,50,14);\nResize(640,480,1,1);\n' >"$d/a.cmd"
printf '/* a comment\n*/\n// remark\nCanvasSize({0,0,800,600});\nAddMask("mask.sel",14);\nCreateNewImage("a)b",1,2,3,4,{255,0,0});\r\n\r\n' >"$d/b.cmd"
printf 'AddText(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"Arial","x\\"y",14);\nBeginDIBSeq("C:\\\\f\\\\sunset");\nRotate(-0x10);\n' >"$d/c.cmd"
d=$(c app/script autoargs)
printf '%%d,%%s\000\003\000\005\010\000A' >"$d/a"
printf '%%c %%r%%p\000\002\001\377\013\000\001\021\000\200\023\001\007' >"$d/b"
d=$(c app/script lesson)
printf 'text "Open it.\\nThen look." menu 0 3 home\r\ncombo IDMEASURETYPE 2 edit edt1 #Tutor/a.png\n' >"$d/a.lvt"
printf 'layerwnd position 10@20 300@400 setedge 9 -1 buttondown 500@500 mousemoveto 1000@0 buttonup "open' >"$d/b.lvt"
d=$(c app/shell workspace)
cat >"$d/two.lvw" <<'WS'
[tools]
tool1=Layers
tool2=Navigator
[tool1]
show=minimized
x=10
y=-20
[images]
image1=/tmp/a.png
image2=b.psd
[image1]
active_layer=2
views=2
selection=select1
[image1_view1]
activate=yes
min_x=0
min_y=0
max_x=-1
max_y=-1
x=20
y=30
cx=320
cy=240
show=maximised
scale=150%
scroll_pos=3,-4
rulers=no
ruler_unit=cm
grid=show
snap_to_grid=no
guides=show
snap_to_guides=yes
[image1_view2]
min_x=1
min_y=1
max_x=2
max_y=2
x=2147483600
y=5
cx=100
cy=100
show=normal
scale=3200%
scroll_pos=0
[image2]
active_layer=0
views=0
WS
d=$(c platform/comctl rtf)
printf '{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman Times New Roman;}}{\\colortbl ;\\red255\\green0\\blue0;}\\plain\\f0\\fs20 plain \\b bold\\b0 \\i\\cf1 red\\par\r\n\\f1\\fs25\\lvtwips248\\ul caf\\u233?\\ulnone \\up6 up\\dn3 dn\\strike x\\uc2\\u8364??}' >"$d/a.rtf"
printf '{\\rtf1{\\*\\generator x;}{\\info{\\title t}}{\\stylesheet{\\s0 Normal;}}\\pard\\plain\\'"'"'e9\\~\\tab{\\field{\\*\\fldinst HYPERLINK}{\\fldrslt link}}}' >"$d/b.rtf"
d=$(c platform/x11 x11_seltext)
printf 'line one\nZ\303\274rich \342\234\223\r\nend' >"$d/a.txt"
printf 'bad \377\303 \355\240\200 \364\220\200\200 nul\000in' >"$d/b.txt"
d=$(c platform/x11 x11_selpng)
convert -size 5x3 xc:"rgba(10,20,30,0.5)" "PNG32:$d/rgba.png"
convert -size 7x2 gradient:red-blue -type Palette -transparent blue "PNG8:$d/pal.png"
convert -size 3x3 gradient:white-black -colorspace Gray -depth 16 "$d/grey16.png"
convert -size 9x9 xc:"rgb(1,2,3)" -interlace PNG "PNG24:$d/interlaced.png"
convert -size 4x2 xc:"rgb(1%,50%,100%)" -depth 16 "PNG48:$d/rgb48.png"
/usr/bin/python3 - "$top" <<'PY'
import os, struct, sys
top = sys.argv[1]
def put(rel, name, data):
    d = os.path.join(top, rel)
    os.makedirs(d, exist_ok=True)
    open(os.path.join(d, name), 'wb').write(data)
# palettes
put('libs/dlgkit/fuzz/corpus/palfile', 'a.pal', struct.pack('<HH', 0x300, 16) + bytes(64))
put('libs/dlgkit/fuzz/corpus/palfile', 'c.pal', struct.pack('<HH', 0x1234, 300) + bytes(1200))
riff = b'PAL data' + struct.pack('<IHH', 4 + 4 * 3, 0x300, 3) + bytes([255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0])
put('libs/dlgkit/fuzz/corpus/palfile', 'riff.pal', b'RIFF' + struct.pack('<I', len(riff)) + riff)
put('libs/dlgkit/fuzz/corpus/custompal', 'b.pal', struct.pack('<HH', 0x300, 256) + bytes(100))
put('libs/dlgkit/fuzz/corpus/custompal', 'a.pal', struct.pack('<HH', 0x300, 16) + bytes(64))
# the tool database: one module, one group and one tool with a parameter and a pane
def z(b, n): return b.ljust(n, b"\0")
d = struct.pack("<HQI", 769, 0, 1) + z(b"lvtm_effects.so", 260) + struct.pack("<Q", 0)
d += struct.pack("<I", 1) + z(b":5\\Processings", 80) + struct.pack("<IIII", 1, 0, 1, 1)
d += struct.pack("<II", 1, 1) + z(b":5\\Processings", 80) + z(b"Test_Invert", 20) + z(b"&Invert", 50)
d += z(b"lvtm_effects.so", 260) + z(b"", 32) + struct.pack("<I", 9)
d += struct.pack("<HIIIHH", 0x300, 100, 0, 200, 8, 24) + b"\xff" * 28 + b"\0" * 28 + b"\0" * 28
d += struct.pack("<I", 1) + struct.pack("<iIIIIHH", 5, 0, 0, 1, 0, 0, 0)
d += struct.pack("<I", 1) + struct.pack("<IIIII", 1, 0, 1, 300, 1000)
put('libs/hostapi/fuzz/corpus/tooldb', 'seed.dat', d)
# archives: a new class with its object, then the class again by index
def s(b): return struct.pack("<B", len(b)) + b
item = lambda: struct.pack("<I", 7) + s(b"name") + struct.pack("<H", 0) + struct.pack("<H", 1) + s(b"x")
d = struct.pack("<H", 2) + s(b"/a") + struct.pack("<HHH", 0xFFFF, 1, 9) + b"CFuzzItem" + item() + s(b"/b") + struct.pack("<H", 0x8001) + item()
put('platform/framework/fuzz/corpus/archive', 'a.bin', d)
# the sink's call sequences and the strip store take any bytes: a few patterns
put('app/document/support/fuzz/corpus/readsink', 'calls.bin', bytes([0, 5, 0, 3, 0, 1, 8, 0, 4, 1, 2, 4, 0, 5, 1, 0, 4, 1, 2, 4]) * 3)
put('app/shell/fuzz/corpus/twainstrip', 'strip.bin', bytes([5, 3, 0, 0, 8, 8, 8, 24]) + struct.pack('<IIIIII', 15, 5, 3, 0, 0, 45) + bytes(range(45)))
put('app/shell/fuzz/corpus/capsection', 'a.txt', b'12345,678,LvexCapSection')
# curve files: the identity, and four curves of their own
put('extlibs/ctlkit/fuzz/corpus/curvefile', 'identity.crv', b'LVC1' + bytes(range(256)) * 4)
put('extlibs/ctlkit/fuzz/corpus/curvefile', 'four.crv', b'LVC1' + b''.join(bytes((i * (k + 1)) // 4 for i in range(256)) for k in range(4)))
PY

# selection stores written with struct by the document tests' reference writer; the target's
# first byte 0 reads them as a selection file
d=$(c app/document/doc selstore)
/usr/bin/python3 "$top/app/document/doc/tests/selstore_ref.py" "$tmp"
for f in "$tmp"/*.frg; do { printf '\000'; cat "$f"; } >"$d/$(basename "$f")"; done

# our writers
if [ -n "$bin" ]; then
  d=$(c app/document/doc docopen)
  (cd "$bin" && LV_FUZZ_WRITE_SEEDS="$d" ./fuzz_docopen)
  d=$(c libs/printkit printkit_settings)
  (cd "$bin" && LV_FUZZ_WRITE_SEEDS="$d" ./fuzz_printkit_settings)
  d=$(c app/paint brsarchive)
  (cd "$bin" && LV_FUZZ_WRITE_SEEDS="$d" ./fuzz_brsarchive)
  d=$(c plugins/filterhost catalogue)
  (cd "$bin" && LV_FUZZ_WRITE_SEEDS="$d" ./fuzz_fh_catalogue)
fi
