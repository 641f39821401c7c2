#!/usr/bin/env python3
"""The texture run written out in numpy: texture.py IN FIELDS BMP MEAN OUT.

IN is a test image (int32 header type, w, h, channels, then samples, row 0 first), FIELDS the
smooth field's rows (h rows of two int16 rows of w values, sixteenths of a pixel), BMP the
texture file read with PIL (24-bit grey; the work area's row 0 is the file's first stored row,
the bottom of the picture). Writes the expected image to OUT and checks the texture's mean.
"""
import sys

import numpy as np
from PIL import Image


def main():
    src, fields, bmp, mean_given, out = sys.argv[1:6]
    head = np.fromfile(src, dtype=np.int32, count=4)
    typ, w, h, ch = (int(v) for v in head)
    px = np.fromfile(src, dtype=np.int32)[4:].reshape(h, w, ch).astype(np.int64)
    f = np.fromfile(fields, dtype=np.int16).reshape(h, 2, w).astype(np.int64)
    tex = np.asarray(Image.open(bmp).convert('RGB'))[::-1, :, :].astype(np.int64)  # stored order
    th, tw = tex.shape[:2]
    mean = int(tex.max(axis=2).sum()) // (tw * th)
    if mean != int(mean_given):
        print('mean', mean, 'given', mean_given)
        return 1
    ys, xs = np.mgrid[0:h, 0:w]
    sx, sy = f[:, 0, :], f[:, 1, :]
    wx = np.where(sx > 0, sx // 16, (sx - 1) // 16)
    wy = np.where(sy > 0, sy // 16, (sy - 1) // 16)
    fx, fy = sx - 16 * wx, sy - 16 * wy
    x0, x1 = (xs + wx) % tw, (xs + wx + 1) % tw
    y0, y1 = (ys + wy) % th, (ys + wy + 1) % th
    best = None
    for c in range(3):
        t = tex[:, :, c]
        v = (t[y0, x0] * (16 - fx) * (16 - fy) + t[y0, x1] * fx * (16 - fy) + t[y1, x0] * (16 - fx) * fy +
             t[y1, x1] * fx * fy) // 256
        best = v if best is None else np.maximum(best, v)
    hgt = best - mean
    top = 65535 if typ in (32, 64) else 255
    if ch == 1:
        res = np.clip(px[:, :, 0] + ((px[:, :, 0] * hgt) >> 8), 0, top)[:, :, None]
    else:
        d = (px.max(axis=2) * hgt) >> 8
        res = np.clip(px + d[:, :, None], 0, top)
    np.concatenate([head, res.astype(np.int32).ravel()]).astype(np.int32).tofile(out)
    return 0


if __name__ == '__main__':
    sys.exit(main())
