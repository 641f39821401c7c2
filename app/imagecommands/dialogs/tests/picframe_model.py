#!/usr/bin/python3
# Model of the picture frame factory's composition, independent of the program's reader: the
# piece and mat files are read by Pillow. Writes the composed rows of a buffer that started with
# every byte `fill`, row 0 first, each row width x bytes-a-pixel bytes (16-bit values
# little-endian).
# Usage: picframe_model.py piece.bmp|- mat.bmp|- W H f m light shape matcolor type fill out
import sys

import numpy as np
from PIL import Image


def read_bgr(path):
    """The file's pixels as rows in storage order (row 0 first stored), bytes B, G, R."""
    if path == "-":
        return None
    head = open(path, "rb").read(30)
    if len(head) < 30 or int.from_bytes(head[14:18], "little") != 40 or int.from_bytes(head[28:30], "little") != 24:
        return None  # the factory reads only 40-byte headers and 24 bits
    im = Image.open(path)
    if im.mode != "RGB":
        return None
    a = np.array(im)  # top row first
    return np.flipud(a)[:, :, ::-1].astype(np.int64)


def profile(n, k, shape):
    t = lambda a, b: int(a / b)  # toward zero
    if shape == 0:
        return -80 if k < n // 6 else 80 if k > 5 * n // 6 else 0
    if shape == 1:
        if k < (n + 3) // 6: return -40
        if k < (n + 2) // 4: return -80
        if k < (n + 1) // 3: return 80
        if k < (2 * n + 1) // 3: return t((k - (n + 1) // 2) * 480, n)
        if k <= (3 * n + 2) // 4: return -80
        if k > (5 * n + 3) // 6: return 40
        return 80
    if shape == 2:
        return t((k - n // 2) * 160, n)
    return 0


def pieces(file, light, shape):
    n = file.shape[0]
    out = []
    turned = [file, np.transpose(file, (1, 0, 2)), file[::-1], np.transpose(file, (1, 0, 2))[:, ::-1]]
    for side, p in enumerate(turned):
        p = p.copy()
        for i in range(n):
            if side == 0: k = i if light in (0, 1, 4) else n - 1 - i
            elif side == 1: k = n - 1 - i if light in (0, 3, 4) else i
            elif side == 2: k = i if light in (0, 1) else n - 1 - i
            else: k = n - 1 - i if light in (0, 3) else i
            v = profile(n, k, shape)
            if side in (0, 2):
                p[i, :, :] = np.clip(p[i, :, :] + v, 0, 255)
            else:
                p[:, i, :] = np.clip(p[:, i, :] + v, 0, 255)
        out.append(p)
    return out


def tiling(length, f):
    g = length - 2 * f
    if g < f:
        return (g if g > 0 else 1), f + max(g, 0)
    t = g // f
    r = g - t * f
    L = f if r < t else f + r // t
    return L, f + g - (g - t * L) * (L + 1)


def main():
    a = sys.argv[1:]
    piece_file, mat_file = read_bgr(a[0]), read_bgr(a[1])
    W, H, f, m, light, shape = map(int, a[2:8])
    color = int(a[8], 16)
    ptype, fill, out = int(a[9]), int(a[10]), a[11]
    red, green, blue = color & 255, (color >> 8) & 255, (color >> 16) & 255
    c = f + m
    P = pieces(piece_file, light, shape) if piece_file is not None and piece_file.shape[0] == piece_file.shape[1] else None
    if mat_file is not None:
        g0 = mat_file[:, :, 0]
        i = np.where(g0 == 0, 1, g0)
        mat = np.stack([(blue * i + 127) // 255, (green * i + 127) // 255, (red * i + 127) // 255], axis=-1)
    else:
        mat = None
    hL, hS = tiling(W, f) if f else (0, 0)
    vL, vS = tiling(H, f) if f else (0, 0)
    bpp = {8: 1, 16: 3, 32: 2, 64: 6}[ptype]
    buf = np.full((H, W * bpp), fill, dtype=np.int64)

    def put(x, y, bgr, d):
        if ptype == 16:
            buf[y, 3 * x:3 * x + 3] = np.clip(np.array(bgr) + d, 0, 255)
        elif ptype == 64:
            for b in range(3):
                v = min(max(bgr[b] * 256 + d * 256, 0), 65535)
                buf[y, 6 * x + 2 * b] = v & 255
                buf[y, 6 * x + 2 * b + 1] = v >> 8
        elif ptype == 8:
            buf[y, x] = min(max((bgr[0] + bgr[1] + bgr[2]) // 3 + d, 0), 255)
        else:
            v = min(max((bgr[0] + bgr[1] + bgr[2]) // 3 * 256 + d * 256, 0), 65535)
            buf[y, 2 * x] = v & 255
            buf[y, 2 * x + 1] = v >> 8

    def piece(x, y, side, corner):
        if P is None:
            return
        nh, nw = P[0].shape[0], P[0].shape[1]
        xc = x if x < f else x - (W - f)
        yc = y if y < f else y - (H - f)
        if corner:
            sr, sc = yc * nh // f, xc * nw // f
        elif side in (0, 2):
            start, ln = (f, hL) if x < hS else (hS, hL + 1)
            sc = ((x - start) % ln) * nw // ln
            sr = yc * nh // f
        else:
            start, ln = (f, vL) if y < vS else (vS, vL + 1)
            sr = ((y - start) % ln) * nh // ln
            sc = xc * nw // f
        put(x, y, [int(v) for v in P[side][sr, sc]], 0)

    def matpx(x, y):
        if mat is None:
            return
        src = [int(v) for v in mat[y % mat.shape[0], x % mat.shape[1]]]
        L = light
        d = 0
        if c - 5 < y < c and y <= x <= W - y:
            d = (c - y) * 32 - (160 if L in (2, 3) else 0)
        elif c - 5 < x < c and x < y < H - x:
            d = (c - x) * 32 - (160 if L in (0, 3) else 0)
        elif W - c < x < W - c + 5 and W - x < y < H + x - W:
            d = (x - (W - c)) * 32 - (160 if L in (1, 2) else 0)
        elif H - c < y < H - c + 5 and H - y <= x <= W + y - H:
            d = (y - (H - c)) * 32 - (160 if L in (0, 1) else 0)
        put(x, y, src, d)

    for y in range(H):
        for x in range(W):
            if y < f:
                if x < y: piece(x, y, 3, True)
                elif x < f: piece(x, y, 0, True)
                elif x < W - f: piece(x, y, 0, False)
                elif x >= W - y: piece(x, y, 1, True)
                else: piece(x, y, 0, True)
            elif y < c or (H - c < y < H - f):
                if x < f: piece(x, y, 3, False)
                elif x < W - f: matpx(x, y)
                else: piece(x, y, 1, False)
            elif y <= H - c:
                if x < f: piece(x, y, 3, False)
                elif x < c: matpx(x, y)
                elif x <= W - c: pass
                elif x < W - f: matpx(x, y)
                else: piece(x, y, 1, False)
            else:
                if x < H - y: piece(x, y, 3, True)
                elif x < f: piece(x, y, 2, True)
                elif x < W - f: piece(x, y, 2, False)
                elif x < W + y - H: piece(x, y, 2, True)
                else: piece(x, y, 1, True)
    open(out, "wb").write(buf.astype(np.uint8).tobytes())


if __name__ == "__main__":
    main()
