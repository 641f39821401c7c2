# Conversions against independent tools. "grey IN OUT": IN holds lines "r g b", OUT our 8-bit
# grey levels one a line; PIL's convert("L") must agree within 1. "cube PAL": PAL holds our
# uniform palette "r g b" a line; it must be the colours of ImageMagick's "netscape:" image.
import subprocess
import sys

from PIL import Image

if sys.argv[1] == "grey":
    rgb = [tuple(map(int, l.split())) for l in open(sys.argv[2]) if l.strip()]
    ours = [int(l) for l in open(sys.argv[3]) if l.strip()]
    im = Image.new("RGB", (len(rgb), 1))
    im.putdata(rgb)
    ref = list(im.convert("L").getdata())
    bad = [(c, o, r) for c, o, r in zip(rgb, ours, ref) if abs(o - r) > 1]
    print(bad[:5])
    sys.exit(1 if bad or len(ours) != len(rgb) else 0)
if sys.argv[1] == "cube":
    ours = {tuple(map(int, l.split())) for l in open(sys.argv[2]) if l.strip()}
    out = subprocess.run(["convert", "netscape:", "-unique-colors", "-depth", "8", "txt:-"], capture_output=True,
                         text=True).stdout
    theirs = set()
    for line in out.splitlines()[1:]:
        inside = line.split("(")[1].split(")")[0]
        theirs.add(tuple(int(float(v)) for v in inside.split(",")[:3]))
    print(len(ours), len(theirs), sorted(ours ^ theirs)[:5])
    sys.exit(0 if ours == theirs and len(ours) == 216 else 1)
sys.exit(2)
