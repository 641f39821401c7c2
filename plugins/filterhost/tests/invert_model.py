#!/usr/bin/env python3
"""The invert filter applied through the host road, as numpy sees it: every colour sample
inverted, transparency kept, blended into the layer by the weight 255 - edge:
out = (new * w + old * (255 - w)) // 255 (weight 0 keeps, 255 takes).
Each case: <base>.meta ("type w h"), <base>.in (samples, uint16 little-endian, bottom row
first), <base>.edge (uint8, one a pixel); writes <base>.want (uint16)."""
import glob
import sys

import numpy as np

for meta in sorted(glob.glob(sys.argv[1] + '/*.meta')):
    base = meta[:-5]
    kind, w, h, x0, y0, x1, y1 = (int(v) for v in open(meta).read().split())
    channels = 3 if kind in (16, 64) else 1
    top = 65535 if kind in (32, 64) else 255
    old = np.fromfile(base + '.in', dtype='<u2').astype(np.int64).reshape(h, w, channels)
    edge = np.fromfile(base + '.edge', dtype=np.uint8).astype(np.int64).reshape(h, w, 1)
    new = top - old
    weight = 255 - edge
    inside = np.zeros((h, w, 1), dtype=bool)
    inside[max(y0, 0):max(y1, 0), max(x0, 0):max(x1, 0)] = True  # bounds may start outside the image
    weight = np.where(inside, weight, 0)
    out = (new * weight + old * (255 - weight)) // 255
    out.astype('<u2').tofile(base + '.want')
