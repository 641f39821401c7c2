"""Soft Focus as a plain transcription over a whole image: rows filtered forward and back,
chained downwards from the rows already written, then back up from the bottom row.
Arguments: in out In Out."""
import sys

import prio


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def main():
    t, img = prio.read(sys.argv[1])
    kin, kout = int(sys.argv[3]), int(sys.argv[4])
    top = 65535 if t in (32, 64) else 255
    H, W, C = img.shape

    def K(pos, L):
        return kin + tdiv(2 * abs(L // 2 - pos) * (kout - kin), L)

    def step(c, p, k):
        if k > 0:
            return (p * k + c * 32) // (k + 32)
        m = -k
        a = (p + 8 * c) // 9
        return min(max(c + tdiv((c - a) * m, 32), 0), top)

    out = [[list(map(int, img[y, x])) for x in range(W)] for y in range(H)]
    for y in range(H):
        src = [list(map(int, img[y, x])) for x in range(W)]
        w = [src[0][:]] + [None] * (W - 1)
        for i in range(1, W):
            w[i] = [step(src[i][c], w[i - 1][c], K(i, W)) for c in range(C)]
        for j, i in enumerate(range(W - 1, -1, -1)):
            if 1 <= i <= W - 2:
                w[i] = [step(w[i][c], w[i + 1][c], K(j, W)) for c in range(C)]
        out[y] = [px[:] for px in w]
        if y == 0:
            continue
        if y + 1 < H:
            out[y] = [[step(w[i][c], out[y - 1][i][c], K(y, H)) for c in range(C)] for i in range(W)]
        else:
            for r in range(y, 0, -1):
                out[r - 1] = [[step(out[r - 1][i][c], out[r][i][c], K(r, H)) for c in range(C)] for i in range(W)]
    for y in range(H):
        for x in range(W):
            img[y, x] = out[y][x]
    prio.write(sys.argv[2], t, img)


main()
