#!/usr/bin/env python3
"""Spherical and Trapezoid lens correction written out with numpy and sampled with
scipy.ndimage.map_coordinates (order 1, neighbours outside the picture taking the background).

  lens_ref.py IN OUT spherical strengthH strengthV retain cx cy bgR bgG bgB
cx, cy: the centre in the picture's coordinates (rows as stored), or -1 -1 for none.
IN and OUT: int32 header (type, w, h, channels), then the samples as int32, row 0 first,
red, green, blue for colour.
"""
import sys

import numpy as np
from scipy import ndimage


def read(path):
    raw = np.fromfile(path, dtype=np.int32)
    t, w, h, c = raw[:4]
    return int(t), int(w), int(h), int(c), raw[4:].reshape(h, w, c)


def main():
    a = sys.argv
    t, w, h, c, img = read(a[1])
    spherical, SH, SV, retain, ccx, ccy = (int(v) for v in a[3:9])
    bg = [int(v) for v in a[9:12]]
    if ccx == -1 and ccy == -1:
        cx, cyu = w // 2, h // 2
    else:
        cx = min(max(ccx, 0), w - 1)
        cyu = h - 1 - min(max(ccy, 0), h - 1)

    def scale(S):
        if spherical:
            return None if S == 0 else 50.0 / S
        return S * 0.004

    sH, sV = scale(SH), scale(SV)

    def mapping(x, y):
        x = np.asarray(x, dtype=np.float64)
        y = np.asarray(y, dtype=np.float64)
        yu = h - 1 - y
        u, v = x - cx, yu - cyu
        centre = (u == 0) & (v == 0)
        with np.errstate(divide='ignore', invalid='ignore'):
            if spherical:
                r = np.sqrt((u / w) ** 2 + (v / h) ** 2)

                def axis(s, d):
                    if s is None:
                        return d
                    g = np.tan(r / abs(s)) if s >= 0 else np.arctan(r / abs(s))
                    return abs(s) * g * d / r

                X = cx + axis(sH, u)
                Y = cyu + axis(sV, v)
            else:
                X = cx + u / (1 + sH * v / h)
                Y = cyu + v / (1 + sV * u / w)
        X = np.where(centre, cx, X)
        Y = np.where(centre, cyu, Y)
        return X, h - 1 - Y

    Ls = mapping([0, 0, 0], [0, h - 1, h - 1 - cyu])[0]
    Rs = mapping([w - 1] * 3, [0, h - 1, h - 1 - cyu])[0]
    Ts = mapping([0, w - 1, cx], [0, 0, 0])[1]
    Bs = mapping([0, w - 1, cx], [h - 1] * 3)[1]
    if not retain:
        L, R, T, B = Ls.min(), Rs.max(), Ts.min(), Bs.max()
    else:
        L, R, T, B = Ls.max(), Rs.min(), Ts.max(), Bs.min()
    ys, xs = np.mgrid[0:h, 0:w]
    sx, sy = mapping(xs, ys)
    fx = (sx - min(L, R)) * (w - 1) / abs(R - L) if R != L else xs
    fy = (sy - min(T, B)) * (h - 1) / abs(B - T) if B != T else ys
    out = np.zeros_like(img)
    top = 65535 if t in (32, 64) else 255
    for k in range(c):
        bgk = bg[k] * (256 if t in (32, 64) else 1)
        s = ndimage.map_coordinates(img[:, :, k].astype(np.float64), [fy, fx], order=1, mode='grid-constant',
                                    cval=bgk, prefilter=False)
        out[:, :, k] = np.clip(np.trunc(s), 0, top).astype(np.int32)
    with open(a[2], 'wb') as f:
        np.array([t, w, h, c], dtype=np.int32).tofile(f)
        out.astype(np.int32).tofile(f)


if __name__ == '__main__':
    main()
