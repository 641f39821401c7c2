"""Reference of the add-noise module over a whole image, with the run-time library's generator
(state x 214013 + 2531011, value bits 16..30) seeded as the run was.
usage: noise_ref.py folder -- NAME.in with NAME.par (seed type strength channel) gives NAME.out"""
import glob
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import fximage  # noqa: E402
import numpy as np  # noqa: E402


class Rand:
    def __init__(self, seed):
        self.x = seed & 0xFFFFFFFF

    def __call__(self):
        self.x = (self.x * 214013 + 2531011) & 0xFFFFFFFF
        return (self.x >> 16) & 0x7FFF


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def noise(rnd, kind, S):
    if kind == 0:
        return tdiv(rnd() * S * 512, 32767) - S * 256
    if kind == 1:
        g = sum(rnd() - 16383 for _ in range(6))
        return tdiv(S * 256 * g, 16383)
    n = tdiv(rnd() * 131072, 32767) - 65280
    t = tdiv(rnd() * 255, 32767)
    return 0 if t > tdiv(S * 255, 100) else n


def apply(c, n, deep, top):
    return min(max(c + (n if deep else tdiv(n, 256)), 0), top)


def to_hsv(r, g, b, deep):
    top, sector = (65535, 10240) if deep else (255, 40)
    V, m = max(r, g, b), min(r, g, b)
    S = tdiv((V - m) * top, V) if V else 0
    if S == 0:
        return 0, S, V
    d = V - m
    rr, gg, bb = tdiv((V - r) * sector, d), tdiv((V - g) * sector, d), tdiv((V - b) * sector, d)
    H = bb - gg if r == V else (rr - bb + 2 * sector if g == V else gg - rr + 4 * sector)
    return (H + 6 * sector if H < 0 else H), S, V


def to_rgb(H, S, V, deep):
    if S == 0:
        return V, V, V
    top, sector = (65535, 10240) if deep else (255, 40)
    if H >= 6 * sector:
        H -= 6 * sector
    f, k = H % sector, H // sector
    p = tdiv((top - S) * V, top)
    q = tdiv((top - tdiv(f * S, sector - 1)) * V, top)
    t = tdiv((top - tdiv((sector - 1 - f) * S, sector - 1)) * V, top)
    return [(V, t, p), (q, V, p), (p, V, t), (p, q, V), (t, p, V), (V, p, q)][k]


for path in sorted(glob.glob(sys.argv[1] + '/*.in')):
    base = path[:-3]
    t, a = fximage.read(path)
    seed, kind, S, channel = (int(v) for v in open(base + '.par').read().split())
    deep = t in (32, 64)
    top = 65535 if deep else 255
    rnd = Rand(seed)
    h, w, c = a.shape
    out = a.copy()
    if not 0 <= channel <= 6:
        channel = 0
    for y in range(h):
        for x in range(w):
            px = [int(v) for v in a[y, x]]
            if c == 1:
                out[y, x, 0] = apply(px[0], noise(rnd, kind, S), deep, top)
            elif channel == 0:
                out[y, x] = [apply(v, noise(rnd, kind, S), deep, top) for v in px]
            elif channel <= 3:
                px[channel - 1] = apply(px[channel - 1], noise(rnd, kind, S), deep, top)
                out[y, x] = px
            else:
                H, Sat, V = to_hsv(px[0], px[1], px[2], deep)
                n = noise(rnd, kind, S)
                if channel == 4:
                    H = apply(H, n, deep, 61440 if deep else 240)
                elif channel == 5:
                    V = apply(V, n, deep, top)
                else:
                    Sat = apply(Sat, n, deep, top)
                out[y, x] = to_rgb(H, Sat, V, deep)
    fximage.write(base + '.out', t, out)
