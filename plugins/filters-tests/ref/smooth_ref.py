"""Reference of the smoothing over a whole image: window sums from numpy cumulative sums of
the edge-padded image, integer means, the single channel and hue/value/saturation modes, and
weighting by a layer mask.
usage: smooth_ref.py folder -- for every NAME.in with NAME.par (X Y channel) and an optional
NAME.mask writes NAME.out (and NAME.outmask, 255 minus the transparency, with a mask)."""
import glob
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
import fximage  # noqa: E402


def window_sums(a, X, Y):
    p = np.pad(a, ((Y // 2, Y - 1 - Y // 2), (X // 2, X - 1 - X // 2)), mode='edge').astype(np.int64)
    c = np.zeros((p.shape[0] + 1, p.shape[1] + 1), dtype=np.int64)
    c[1:, 1:] = p.cumsum(0).cumsum(1)
    h, w = a.shape
    return c[Y:Y + h, X:X + w] - c[:h, X:X + w] - c[Y:Y + h, :w] + c[:h, :w]


def rgb_to_hsv(r, g, b, deep):
    top, sector = (65535, 10240) if deep else (255, 40)
    v = np.maximum(np.maximum(r, g), b)
    n = np.minimum(np.minimum(r, g), b)
    D = v - n
    s = np.where(v > 0, top * D // np.maximum(v, 1), 0)
    Dd = np.maximum(D, 1)
    rr, gg, bb = sector * (v - r) // Dd, sector * (v - g) // Dd, sector * (v - b) // Dd
    h = np.where(r == v, bb - gg, np.where(g == v, 2 * sector + rr - bb, 4 * sector + gg - rr))
    h = np.where(h < 0, h + 6 * sector, h)
    h = np.where(s == 0, 0, h)
    return h, s, v


def hsv_to_rgb(h, s, value, deep):
    top, sector, shift = (65535, 10240, 16) if deep else (255, 40, 8)
    if not deep:
        h = h & 0xFF
    h = np.where(h >= 6 * sector, h - 6 * sector, h)
    k = h // sector
    f = h - sector * k
    v = value // 4
    p = (((top - s) * v) >> shift) * 4
    q = (((top - s * f // sector) * v) >> shift) * 4
    t = (((top - s * (sector - 1 - f) // sector) * v) >> shift) * 4
    table = [(value, t, p), (q, value, p), (p, value, t), (p, q, value), (t, p, value), (value, p, q)]
    out = [np.zeros_like(h) for _ in range(3)]
    for sec, trio in enumerate(table):
        for c in range(3):
            out[c] = np.where(k == sec, trio[c], out[c])
    grey = s == 0
    return [np.where(grey, value, o) for o in out]


def smooth(t, a, X, Y, channel, m):
    deep = t in (32, 64)
    A = X * Y
    h, w, C = a.shape
    weight = m if m is not None else np.ones((h, w), dtype=np.int64)
    M = window_sums(weight, X, Y)
    Msafe = np.maximum(M, 1)
    if not 0 <= channel <= 6 or C == 1:
        channel = 0
    if C == 1 or channel == 0:
        out = np.stack([window_sums(a[:, :, c] * weight, X, Y) // Msafe for c in range(C)], axis=2)
    else:
        own = a * (weight > 0)[:, :, None]
        if channel <= 3:
            out = own.copy()
            out[:, :, channel - 1] = window_sums(a[:, :, channel - 1] * weight, X, Y) // Msafe
        else:
            hh, ss, vv = rgb_to_hsv(a[:, :, 0], a[:, :, 1], a[:, :, 2], deep)
            comp = {4: hh, 5: vv, 6: ss}[channel]
            mean = window_sums(comp * weight, X, Y) // Msafe
            on = weight > 0
            hh, ss, vv = hh * on, ss * on, vv * on
            if channel == 4:
                hh = mean
            elif channel == 5:
                vv = mean
            else:
                ss = mean
            out = np.stack(hsv_to_rgb(hh, ss, vv, deep), axis=2)
    if m is None:
        return out, None
    out = np.where((M == 0)[:, :, None], 0, out)
    cover = np.where(M == 0, 0, M // A)
    return out, cover


for path in sorted(glob.glob(sys.argv[1] + '/*.in')):
    base = path[:-3]
    t, a = fximage.read(path)
    X, Y, channel = (int(v) for v in open(base + '.par').read().split())
    m = fximage.read(base + '.mask')[1][:, :, 0] if os.path.exists(base + '.mask') else None
    out, cover = smooth(t, a, X, Y, channel, m)
    fximage.write(base + '.out', t, out)
    if cover is not None:
        fximage.write(base + '.outmask', 8, cover[:, :, None])
