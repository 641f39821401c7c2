"""Demoire without noise, as a plain transcription: planes (RGB or YUV), flat samples marked
by the Sobel magnitude, Strength passes of the flag-weighted 3 x 3 mean, back to RGB.
Arguments: in out threshold strength colorspace."""
import math
import sys

import numpy as np

import prio


def trunc(v):
    return int(math.trunc(v))


def main():
    t, img = prio.read(sys.argv[1])
    thr, strength, cs = (int(v) for v in sys.argv[3:6])
    wide = t in (32, 64)
    N, C = (65535, 32768) if wide else (255, 128)
    h, w, ch = img.shape
    if ch == 1 or cs == 0:
        planes = [img[:, :, k].copy() for k in range(ch)]
    else:
        R, G, B = (img[:, :, k].astype(float) for k in range(3))
        f = np.vectorize(lambda v: min(max(trunc(v), 0), N))
        planes = [f((0.2989 * R + 0.5866 * G) + 0.1145 * B), f((0.5 * B - (0.1687 * R + 0.3312 * G)) + C),
                  f(((0.5 * R - 0.4183 * G) - 0.0816 * B) + C)]
        planes = [p.astype(np.int64) for p in planes]
    for P in planes:
        F = np.zeros((h, w), np.int64)
        for y in range(1, h - 1):
            for x in range(1, w - 1):
                p = lambda dx, dy: int(P[y + dy, x + dx])
                gy = (p(-1, -1) + 2 * p(0, -1) + p(1, -1)) - (p(-1, 1) + 2 * p(0, 1) + p(1, 1))
                gx = (p(-1, -1) + 2 * p(-1, 0) + p(-1, 1)) - (p(1, -1) + 2 * p(1, 0) + p(1, 1))
                mag = int(math.sqrt(gx * gx + gy * gy))
                F[y, x] = N if mag <= thr * (256 if wide else 1) else 0
        for _ in range(strength):
            old = P.copy()
            for y in range(1, h - 1):
                for x in range(1, w - 1):
                    if not F[y, x]:
                        continue
                    fl = F[y - 1:y + 2, x - 1:x + 2]
                    S = int(old[y - 1:y + 2, x - 1:x + 2][fl != 0].sum())
                    Bs = int(fl.sum())
                    P[y, x] = min((N * S + Bs // 2) // Bs, N)
    out = img.copy()
    if ch == 1 or cs == 0:
        for k in range(ch):
            out[:, :, k] = planes[k]
    else:
        Y, Cb, Cr = planes[0], planes[1] - C, planes[2] - C
        for y in range(h):
            for x in range(w):
                yy, cb, cr = int(Y[y, x]), int(Cb[y, x]), int(Cr[y, x])
                r = yy - trunc(-1.4022 * cr)
                g = yy - trunc(0.3456 * cb + 0.7145 * cr)
                b = yy - trunc(-1.771 * cb)
                out[y, x] = [min(max(v, 0), N) for v in (r, g, b)]
    prio.write(sys.argv[2], t, out)


main()
