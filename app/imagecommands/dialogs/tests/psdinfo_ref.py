#!/usr/bin/env python3
"""What psd-tools and exiftool read from PSD files: one line a file,
   width height depth mode hres_fixed hunit vres_fixed vunit exif_xres exif_yres
(the resolutions as psd-tools gives the 16.16 numbers, exiftool's as decimals; "-" where a
file has no resolution record)."""
import json
import subprocess
import sys

from psd_tools import PSDImage

files = sys.argv[1:]
exif = {}
try:
    out = subprocess.run(["exiftool", "-j", "-n", "-XResolution", "-YResolution"] + files, capture_output=True,
                         text=True, check=False).stdout
    for rec in json.loads(out or "[]"):
        exif[rec["SourceFile"]] = rec
except FileNotFoundError:
    pass
for f in files:
    p = PSDImage.open(f)
    r = p.image_resources.get_data(1005)
    e = exif.get(f, {})
    fields = [p.width, p.height, p.depth, int(p.color_mode)]
    fields += [r.horizontal, r.horizontal_unit, r.vertical, r.vertical_unit] if r is not None else ["-"] * 4
    fields += [e.get("XResolution", "-"), e.get("YResolution", "-")]
    print(" ".join(str(x) for x in fields))
