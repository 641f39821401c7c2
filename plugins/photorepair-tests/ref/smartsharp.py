"""Smart Sharp as a plain transcription: the running window sums, the running counts (pixels
that stay in the window are not judged again), truncating divisions.
Arguments: in out cellX cellY contrast percent gap."""
import sys

import numpy as np

import prio


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def main():
    src, dst = sys.argv[1], sys.argv[2]
    cx, cy, contrast, percent, gap = (int(v) for v in sys.argv[3:8])
    t, img = prio.read(src)
    h_img, w, C = img.shape
    wide = t in (32, 64)
    top = 65535 if wide else 255
    g = gap * (256 if wide else 1) * (3 if C == 3 else 1)
    N = cx * cy
    hx = cx // 2
    out = img.copy()
    col = lambda x: min(max(x, 0), w - 1)
    for y in range(h_img):
        rows = [img[min(max(y - cy // 2 + k, 0), h_img - 1)] for k in range(cy)]
        S = [0] * C
        dark = light = 0
        prevM = 0
        for x in range(w):
            if x == 0:
                for r in rows:
                    for j in range(-hx, hx + 1):
                        for c in range(C):
                            S[c] += int(r[col(j)][c])
            else:
                o, i = col(x - hx - 1), col(x + hx)
                for r in rows:
                    for c in range(C):
                        S[c] += int(r[i][c]) - int(r[o][c])
            centre = [int(v) for v in rows[cy // 2][x]]
            m = [tdiv(S[c] - centre[c], N - 1) for c in range(C)]
            M = sum(m)
            if x == 0:
                for r in rows:
                    for j in range(-hx, hx + 1):
                        b = int(r[col(j)].sum())
                        if b < M - g:
                            dark += 1
                        elif b > M + g:
                            light += 1
            else:
                o, i = col(x - hx - 1), col(x + hx)
                for r in rows:
                    b = int(r[o].sum())
                    if b < prevM - g:
                        dark = max(dark - 1, 0)
                    elif b > prevM + g:
                        light = max(light - 1, 0)
                for r in rows:
                    b = int(r[i].sum())
                    if b < M - g:
                        dark += 1
                    elif b > M + g:
                        light += 1
            prevM = M
            cb = sum(centre)
            k = None
            if cb < M - g:
                k = dark
            elif cb > M + g:
                k = light
            v = centre[:]
            if k is not None and tdiv(k * 100, N) > 100 - percent:
                v = [v[c] - tdiv((m[c] - v[c]) * contrast, 50) for c in range(C)]
            out[y][x] = [min(max(a, 0), top) for a in v]
    prio.write(dst, t, out)


main()
