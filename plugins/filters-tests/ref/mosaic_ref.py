"""Reference of the 3D mosaic over a whole image: bands of H rows from row 0, tiles of W columns,
the rounded mean, the shade from the brightness, the defect from the generator (seeded as the
thread was), and the four faces around the centre.
usage: mosaic_ref.py folder -- NAME.in with NAME.par (seed W H D B R) gives NAME.out"""
import glob
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import fximage  # noqa: E402
import numpy as np  # noqa: E402


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


for path in sorted(glob.glob(sys.argv[1] + '/*.in')):
    base = path[:-3]
    t, a = fximage.read(path)
    seed, W, H, D, B, R = (int(v) for v in open(base + '.par').read().split())
    state = [seed & 0xFFFFFFFF]

    def rnd():
        state[0] = (state[0] * 214013 + 2531011) & 0xFFFFFFFF
        return (state[0] >> 16) & 0x7FFF

    deep = t in (32, 64)
    top, mid = (65535, 16384) if deep else (255, 64)
    h, w, C = a.shape
    out = a.copy()
    for y in range(0, h, H):
        N = min(H, h - y)
        for x0 in range(0, w, W):
            x1 = min(x0 + W, w)
            T = x1 - x0
            tile = a[y:y + N, x0:x1]
            count = N * T
            mean = [(int(tile[:, :, k].sum()) + count // 2) // count for k in range(C)]
            L = mean[0] if C == 1 else sum(mean) // 3
            e = tdiv((L - mid) * R, 16)
            f = tdiv(4 * e, 5)
            r1, r2 = rnd(), rnd()
            dx, dy = 2 * (r1 % (D + 1)) - D, 2 * (r2 % (D + 1)) - D
            b, aa, c, d = B + dx, T - B + dx, B + dy, N - B + dy
            for j in range(N):
                for lx in range(T):
                    if b <= lx <= aa and c <= j <= d:
                        delta = 0
                    elif lx < b and (N - j) * b - (N - d) * lx >= 1 and lx * c <= b * j:
                        delta = -e
                    elif j < c and lx * c > b * j and (lx - T + 1) * c - (aa - T + 1) * j + 1 <= 0:
                        delta = f - e
                    elif j > d and (N - j) * b - (N - d) * lx <= 1 and (lx - aa) * (N - d) + (T - aa) * (d - j) <= 1:
                        delta = e
                    else:
                        delta = e + f
                    for k in range(C):
                        out[y + j, x0 + lx, k] = min(max(mean[k] + delta, 0), top)
    fximage.write(base + '.out', t, out)
