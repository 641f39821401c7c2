"""Reference of the motion blur over a whole image: the plain average of the pixels at the
kernel's offsets, each clamped into the picture.
usage: motion_ref.py folder -- NAME.in with NAME.par ("dc dr" pairs, one a line) gives NAME.out"""
import glob
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
import fximage  # noqa: E402

for path in sorted(glob.glob(sys.argv[1] + '/*.in')):
    base = path[:-3]
    t, a = fximage.read(path)
    offsets = [tuple(int(v) for v in line.split()) for line in open(base + '.par') if line.strip()]
    h, w, c = a.shape
    if not offsets:
        out = a
    else:
        rows = np.arange(h)[:, None]
        cols = np.arange(w)[None, :]
        total = np.zeros_like(a)
        for dc, dr in offsets:
            total += a[np.clip(rows + dr, 0, h - 1), np.clip(cols + dc, 0, w - 1)]
        out = total // len(offsets)
    fximage.write(base + '.out', t, out)
