"""Reference of the crystallize over a whole image: seeds from the generator (seeded as the
thread was), the search around the previous pixel's seed with its three candidates, the
border mixing; each pixel's best seed is checked against scipy's cKDTree nearest distance.
usage: crystal_ref.py folder -- NAME.in with NAME.par (seed S) gives NAME.out"""
import glob
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import fximage  # noqa: E402
import numpy as np  # noqa: E402
from scipy.spatial import cKDTree  # noqa: E402

for path in sorted(glob.glob(sys.argv[1] + '/*.in')):
    base = path[:-3]
    t, a = fximage.read(path)
    seed, S = (int(v) for v in open(base + '.par').read().split())
    state = [seed & 0xFFFFFFFF]

    def rnd():
        state[0] = (state[0] * 214013 + 2531011) & 0xFFFFFFFF
        return (state[0] >> 16) & 0x7FFF

    h, w, C = a.shape
    cols, rows = max(1, (S // 2 + w) // S), max(1, (S // 2 + h) // S)
    sx, sy = [], []
    for i in range(rows):
        for k in range(cols):
            x = k * S + rnd() % S
            y = i * S + rnd() % S
            sx.append(min(x, w - 1))
            sy.append(min(y, h - 1))
    tree = cKDTree(np.stack([sx, sy], axis=1))
    thr = 1 - 1 / math.sqrt(S)
    out = np.zeros_like(a)
    for ly in range(h):
        hint = 0
        for lx in range(w):
            if lx == 0:
                hint = min(ly // S, rows - 1) * cols
            hr, hc = divmod(hint, cols)
            d = [2 ** 31 - 1] * 3
            b = [-1] * 3
            for dy in range(-2, 3):
                for dx in range(-2, 3):
                    r, c = hr + dy, hc + dx
                    if not (0 <= r < rows and 0 <= c < cols):
                        continue
                    k = r * cols + c
                    q = (lx - sx[k]) ** 2 + (ly - sy[k]) ** 2
                    if q < d[0]:
                        d[2], b[2], d[1], b[1], d[0], b[0] = d[1], b[1], d[0], b[0], q, k
            nearest = tree.query([lx, ly])[0]
            assert abs(nearest ** 2 - d[0]) < 1e-6, (lx, ly, nearest, d[0])
            col = [float(v) for v in a[sy[b[0]], sx[b[0]]]]
            if b[1] >= 0:
                q = d[0] / d[1]
                if q >= thr:
                    wgt = (q - thr) / (1 - thr)
                    o = a[sy[b[1]], sx[b[1]]]
                    col = [math.trunc(col[k] * (1 - wgt) + float(o[k]) * wgt) for k in range(C)]
                    if b[2] >= 0:
                        q3 = d[0] / d[2]
                        if q3 >= thr:
                            w3 = (q3 - thr) / (1 - thr)
                            o = a[sy[b[2]], sx[b[2]]]
                            col = [math.trunc(col[k] * (1 - w3) + float(o[k]) * w3) for k in range(C)]
            out[ly, lx] = col
            hint = b[0]
    fximage.write(base + '.out', t, out)
