"""The graphic pen as a plain transcription (channel 0 or a single colour channel, or grey),
frozen noise (the runtime generator seeded with 1234), over a whole image.
Arguments: in out threshold stroke angle channel."""
import math
import sys

import numpy as np

import prio


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def line_dda(x1, y1, x2, y2):
    """The points of a line from (x1, y1) toward (x2, y2), the end point excluded: one a step
    along the longer axis, the other coordinate rounded."""
    dx, dy = x2 - x1, y2 - y1
    n = max(abs(dx), abs(dy))
    pts = []
    for k in range(n):
        pts.append((x1 + (tdiv(2 * k * dx + (n if dx >= 0 else -n), 2 * n) if n else 0),
                    y1 + (tdiv(2 * k * dy + (n if dy >= 0 else -n), 2 * n) if n else 0)))
    return pts


def main():
    t, img = prio.read(sys.argv[1])
    thr, stroke, angle, channel = (int(v) for v in sys.argv[3:7])
    H, W, C = img.shape
    a = (90 - angle) * 3.14 / 180
    cs, sn = int(math.cos(a) * 4096), int(math.sin(a) * 4096)
    mw = max(1, abs(tdiv(stroke * cs, 4096)))
    mh = max(1, abs(tdiv(stroke * sn, 4096)))
    mask = np.zeros((mh, mw), np.int64)
    mask[0, 0] = 0
    if cs and sn and (cs < 0) != (sn < 0):
        x1, y1, x2, y2 = 0, mh - 1, mw - 1, 0
    else:
        x1, y1, x2, y2 = 0, 0, mw - 1, mh - 1
    for (x, y) in line_dda(x1, y1, x2, y2) + [(x2, y2)]:
        mask[y, x] = 255
    T = int(mask.sum())
    grey = t in (8, 32)
    wide = t in (32, 64)
    ch = 1 if grey else 3
    nw, nh = W + mw, H + mh
    state = 1234
    noise = np.zeros((nh, nw, ch), np.int64)
    for y in range(nh):
        for x in range(nw):
            for c in range(ch):
                state = (state * 214013 + 2531011) & 0xFFFFFFFF
                noise[y, x, c] = ((state >> 16) & 0x7FFF) & 255
    out = np.zeros_like(img)
    for r in range(H):
        for x in range(W):
            s = np.zeros(ch, np.int64)
            for i in range(mh):
                for j in range(mw):
                    if mask[i, j]:
                        s += noise[r + i, x + j] * mask[i, j]
            for c in range(C):
                av = (int(s[c]) // T) & 255
                top = 65535 if wide else 255
                tt = (av * thr * 2) & 0xFFFF if wide else (av * thr // 128) & 255
                if grey or channel == 0 or channel == c + 1:
                    out[r, x, c] = top if tt < img[r, x, c] else 0
                else:
                    out[r, x, c] = img[r, x, c]
    prio.write(sys.argv[2], t, out)


main()
