"""The automatic brush tools as a plain transcription over a whole image: the strokes placed
from the generator s = s x 214013 + 2531011 starting at 1, stamped in the colour of the source
pixel at their centre, the optional auto angle and the relief.
Arguments: in out tool size stepX stepY random angle aspect edge autoAngle shape
tool: 0 oil paint (relief depth 3), 1 automatic brush (no relief), 2 patches (hard shapes, the
edge argument is the relief depth); shape: 0 elliptic, 1 double elliptic, 2 rectangular."""
import math
import sys

import numpy as np

import brush
import prio

state = 1


def rnd():
    global state
    state = (state * 214013 + 2531011) & 0xFFFFFFFF
    return (state >> 16) & 0x7FFF


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def values(shape, s, asp, c, n, e, hard):
    if shape == 0:
        return brush.ellipse(s, asp, c, n, e, hard)
    if shape == 1:
        return np.minimum(brush.ellipse(s, asp, c, n, e, hard), brush.ellipse(s, asp, -n, c, e, hard))
    return brush.rect(s, asp, c, n, e, hard)


def main():
    t, src = prio.read(sys.argv[1])
    tool, size, sx, sy, rand, angle, asp, edge, auto, shape = (int(a) for a in sys.argv[3:13])
    H, W, C = src.shape
    top = 65535 if t in (32, 64) else 255
    work = src.copy()
    a = angle * 0.01745277777777778
    rot = [int(math.cos(a) * 128), int(math.sin(a) * 128)]
    hard = tool == 2
    bedge = 0 if hard else edge

    def build():
        return 255 - values(shape, size, asp, rot[0], rot[1], bedge, hard)  # [y, x]

    mask = build()
    S = src.sum(axis=2)

    def auto_angle(x, y):
        nonlocal mask
        w = size
        l, r = min(max(x - w // 2, 0), W), min(max(x + w // 2, 0), W)
        tp, b = min(max(y - w // 2, 0), H), min(max(y + w // 2, 0), H)
        best, g = 0, (0, 0)
        for rr in range(tp + 1, b):
            for cc in range(l + 1, r):
                gx = int(S[rr, cc] - S[rr, cc - 1])
                gy = int(S[rr, cc] - S[rr - 1, cc])
                m = gx * gx + gy * gy
                if m > best:
                    best, g = m, (gx, gy)
        if best == 0:
            return
        L = int(math.sqrt(best))
        rot[1] = tdiv(g[0] * 128, L)
        rot[0] = -tdiv(g[1] * 128, L)
        mask = build()

    def paint(x, y):
        w = size
        l, r = min(max(x - w // 2, 0), W), min(max(x + w // 2, 0), W)
        tp, b = min(max(y - w // 2, 0), H), min(max(y + w // 2, 0), H)
        col = src[y, x]
        mj = (w // 2 - y + tp) % w
        for yy in range(tp, b):
            mi = (w // 2 - x + l) % w
            for xx in range(l, r):
                E = int(mask[mj, mi])
                if E == 255:
                    work[yy, xx] = col
                elif E:
                    work[yy, xx] = (work[yy, xx] * (255 - E) + col * E) // 255
                mi = (mi + 1) % w
            mj = (mj + 1) % w

    nx, ny = W // sx, H // sy
    for i in range(2 * ny):
        for k in range(2 * nx if nx else 0):
            r1, r2, r3, r4 = rnd(), rnd(), rnd(), rnd()
            x = (r2 % nx) * sx + ((r3 - 16383) % (1 << 32)) % sx * rand // 100
            y = (r1 % ny) * sy + ((r4 - 16383) % (1 << 32)) % sy * rand // 100
            if auto:
                auto_angle(x, y)
            paint(x, y)

    if tool != 1 and W > 2:
        d = 3 if tool == 0 else edge
        k = d // 2
        before = work.copy()
        for y in range(H):
            newest = before[min(max(y + k - (1 if t == 64 else 0), 0), H - 1)]
            oldest = before[min(max(y + k - d + 1, 0), H - 1)]
            for x in range(W):
                B = newest[min(max(x + k - 1, 0), W - 1)]
                T = oldest[min(max(x - k, 0), W - 1)]
                if (B != T).any():
                    work[y, x] = np.clip(2 * B - T, 0, top)
    prio.write(sys.argv[2], t, work)


main()
