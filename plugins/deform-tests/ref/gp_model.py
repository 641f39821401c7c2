# A model of the masked output library's sampling, for an opaque source under a selection
# covering the whole image: each output pixel (x, y) samples the source at (x, y) moved by a
# constant offset; a position whose whole part falls outside leaves the pixel as it was.
# Usage: gp_model.py DIR  (DIR/*.in images with DIR/*.par "op dx dy"; writes DIR/*.exp)
import glob
import struct
import sys

import numpy as np


def read(path):
    with open(path, 'rb') as f:
        t, w, h, c = struct.unpack('<4i', f.read(16))
        v = np.frombuffer(f.read(), dtype='<i4').reshape(h, w, c).astype(np.int64)
    return t, v


def write(path, t, v):
    h, w, c = v.shape
    with open(path, 'wb') as f:
        f.write(struct.pack('<4i', t, w, h, c))
        f.write(v.astype('<i4').tobytes())


def corners(pos16, size):
    whole = pos16 >> 4  # arithmetic shift
    frac = pos16 & 15
    a = whole.copy()
    b = np.minimum(whole + 1, size - 1)
    last = whole >= size - 1
    a[last] = size - 1
    frac = np.where(last, 0, frac)
    return whole, a, b, frac


def sample(v, op, dx, dy):
    h, w, _ = v.shape
    ys, xs = np.mgrid[0:h, 0:w]
    out = v.copy()
    if op == 3:
        px, py = xs + dx, ys + dy
        inside = (px >= 0) & (px < w) & (py >= 0) & (py < h)
        cx, cy = np.clip(px, 0, w - 1), np.clip(py, 0, h - 1)
        out[inside] = v[cy, cx][inside]
        return out
    X = 16 * xs + dx if op in (0, 1) else 16 * (xs + dx // 16)
    Y = 16 * ys + dy if op in (0, 2) else 16 * (ys + dy // 16)
    wx, x0, x1, fx = corners(X, w)
    wy, y0, y1, fy = corners(Y, h)
    inside = (wx >= 0) & (wx < w) & (wy >= 0) & (wy < h)
    x0, x1, y0, y1 = (np.clip(a, 0, None) for a in (x0, x1, y0, y1))
    fx, fy = fx[..., None], fy[..., None]
    if op == 0:
        s = ((15 - fx) * (15 - fy) * v[y0, x0] + fx * (15 - fy) * v[y0, x1] + (15 - fx) * fy * v[y1, x0] +
             fx * fy * v[y1, x1]) // 225
    elif op == 1:
        s = ((15 - fx) * v[y0, x0] + fx * v[y0, x1]) // 15
    else:
        s = ((15 - fy) * v[y0, x0] + fy * v[y1, x0]) // 15
    out[inside] = s[inside]
    return out


for path in sorted(glob.glob(sys.argv[1] + '/*.in')):
    base = path[:-3]
    t, v = read(path)
    op, dx, dy = (int(n) for n in open(base + '.par').read().split())
    write(base + '.exp', t, sample(v, op, dx, dy))
