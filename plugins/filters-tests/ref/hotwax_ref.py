"""Reference of the hot wax over a whole image: black beyond the picture, a grey mean, the
edge map from taps two pixels apart, the mix with the foreground colour darkened by the edge.
usage: hotwax_ref.py folder -- NAME.in with NAME.par (coating red green blue) gives NAME.out"""
import glob
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
import fximage  # noqa: E402

for path in sorted(glob.glob(sys.argv[1] + '/*.in')):
    base = path[:-3]
    t, a = fximage.read(path)
    C, fr, fg, fb = (int(v) for v in open(base + '.par').read().split())
    deep = t in (32, 64)
    top = 65535 if deep else 255
    h, w, ch = a.shape
    P = np.zeros((h + 4, w + 4, ch), dtype=np.int64)
    P[2:-2, 2:-2] = a
    G = P[:, :, 0] if ch == 1 else P.sum(axis=2) // 3
    M = np.zeros_like(G)
    g = G
    c = g[2:-2, 2:-2]
    up, dn = g[:-4, 2:-2], g[4:, 2:-2]
    gy = 2 * up + g[:-4, :-4] + g[:-4, 4:] - 2 * dn - g[4:, :-4] - g[4:, 4:]
    gx = 2 * g[2:-2, :-4] + g[:-4, :-4] + g[4:, :-4] - 2 * g[2:-2, 4:] - g[:-4, 4:] - g[4:, 4:]
    M[2:-2, 2:-2] = np.minimum(np.floor(np.sqrt((gx * gx + gy * gy).astype(np.float64))).astype(np.int64), top)
    Cc = min(max(C, 0), 100)
    fore = [(fr + fg + fb) // 3] if ch == 1 else [fr, fg, fb]
    out = np.zeros_like(P)
    for k in range(ch):
        f = fore[k] * (256 if deep else 1)
        v = np.clip((P[:, :, k] * (100 - Cc) + f * Cc) // 100, 0, top)
        out[:, :, k] = v * (top - M) // top
    fximage.write(base + '.out', t, out[2:-2, 2:-2])
