"""Reference of the relief and colour relief over a whole image: least-squares slopes over a
cell, the logarithmic response, and the colour scaling.
usage: relief_ref.py folder  -- for every NAME.in with NAME.par (contrast cellx celly colour)
writes NAME.out."""
import glob
import math
import sys

import numpy as np

sys.path.insert(0, __import__('os').path.dirname(__file__))
import fximage  # noqa: E402


def relief(t, a, contrast, cx, cy):
    h, w, c = a.shape
    s = a.sum(axis=2) if c == 3 else 3 * a[:, :, 0]
    hx, hy = cx // 2, cy // 2
    SX = sum((i - hx) ** 2 for i in range(cx))
    SY = sum((k - hy) ** 2 for k in range(cy))
    deep = t in (32, 64)
    out = np.zeros((h, w), dtype=np.int64)
    for y in range(h):
        for j in range(w):
            gx = sum(int(s[y, j + i - hx]) * (i - hx) for i in range(cx) if 0 <= j + i - hx < w)
            gy = sum(int(s[y + k - hy, j]) * (k - hy) for k in range(cy) if 0 <= y + k - hy < h)
            dx = int(16 * gx / SX) if SX else 0   # toward zero
            dy = int(16 * gy / SY) if SY else 0
            if not deep:
                N = dx * dx + dy * dy + 256
                v = (math.log10(25600 // N + 1) - 1 + (contrast - 4) * 0.0625 + 1) * 128
                top = 255
            else:
                N = dx * dx + dy * dy + 65536
                v = (math.log10(1677721600 // N + 1) - 1 + (contrast - 4) * 0.0625 + 1) * 32768
                top = 65535
            out[y, j] = min(int(abs(v)), top)
    return out


for path in sorted(glob.glob(sys.argv[1] + '/*.in')):
    base = path[:-3]
    t, a = fximage.read(path)
    contrast, cx, cy, colour = (int(v) for v in open(base + '.par').read().split())
    v = relief(t, a, contrast, cx, cy)
    top = fximage.max_of(t)
    if colour:
        m = a.max(axis=2)
        d = m + 1
        res = (a * v[:, :, None] + (v // 2)[:, :, None] + (d // 2)[:, :, None]) // d[:, :, None]
        res = np.clip(res, 0, top)
    else:
        res = np.repeat(v[:, :, None], a.shape[2], axis=2)
    fximage.write(base + '.out', t, res)
