"""Plain transcriptions of the fills for the test program.
  fractal SEED W H DEPTH RELAX OUT   the fractal texture's values (int32 file: tw, th, values)
  gradient IN OUT TYPE ANGLE FG BG   a gradient fill over the whole image (prio files)
  rainbow IN OUT TYPE ANGLE PURE     a rainbow fill over the whole image"""
import math
import sys

import numpy as np

import prio


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


class MsRand:
    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF

    def __call__(self):
        self.s = (self.s * 214013 + 2531011) & 0xFFFFFFFF
        return (self.s >> 16) & 0x7FFF


def fractal(rand, w, h, r, k):
    def rnd(e):
        v = rand() % (2 * e + 1) - e
        return ((v + 32768) & 0xFFFF) - 32768

    along_x = h < w
    if along_x:
        n = -(-w // h)
        tw, th = n * h, h
    else:
        n = -(-h // w)
        tw, th = w, n * w
    t = np.full((th, tw), -128, np.int64)

    def put(x, y, v):
        t[y, x] = min(max(v, -127), 127)

    def sub(x, y, w, h, e):
        while w and h:
            hw, hh = w // 2, h // 2
            mx, my, right, bottom = x + hw, y + hh, x + w, y + h
            if hw:
                if t[y, mx] == -128:
                    put(mx, y, tdiv(int(t[y, x] + t[y, right]), 2) + tdiv(rnd(e) * 7, 10))
                if t[bottom, mx] == -128:
                    put(mx, bottom, tdiv(int(t[bottom, x] + t[bottom, right]), 2) + tdiv(rnd(e) * 7, 10))
            if hh:
                if t[my, x] == -128:
                    put(x, my, tdiv(int(t[y, x] + t[bottom, x]), 2) + tdiv(rnd(e) * 7, 10))
                if t[my, right] == -128:
                    put(right, my, tdiv(int(t[y, right] + t[bottom, right]), 2) + tdiv(rnd(e) * 7, 10))
                if hw and t[my, mx] == -128:
                    s = int(t[y, x] + t[y, right] + t[bottom, x] + t[bottom, right])
                    put(mx, my, (s >> 2) + tdiv(rnd(e) * 17, 20))
            e2 = tdiv((50 - k) * e, 50)
            if hw > 1 or hh > 1:
                sub(x, y, hw, hh, e2)
            if hw > 1 or h - hh > 1:
                sub(x, my, hw, h - hh, e2)
            if w - hw > 1 or hh > 1:
                sub(mx, y, w - hw, hh, e2)
            if w - hw < 2 and h - hh < 2:
                break
            x, y, w, h, e = mx, my, w - hw, h - hh, e2

    if along_x:
        put(0, 0, rnd(r))
        put(0, h - 1, rnd(r))
        for q in range(n):
            x0 = q * h
            x1 = min(x0 + h, n * h - 1)
            put(x1, 0, rnd(r))
            put(x1, h - 1, rnd(r))
            sub(x0, 0, x1 - x0, h - 1, r)
    else:
        put(0, 0, rnd(r))
        put(w - 1, 0, rnd(r))
        for q in range(n):
            y0 = q * w
            y1 = min(y0 + w, n * w - 1)
            put(0, y1, rnd(r))
            put(w - 1, y1, rnd(r))
            sub(0, y0, w - 1, y1 - y0, r)
    return t


def rainbow8(h, s, v):
    if s == 0:
        return v, v, v
    if h >= 240:
        h -= 240
    q = v // 4
    low = (((255 - s) * q) >> 8) * 4
    down = ((q * (255 - s * (h % 40) // 40)) >> 8) * 4
    up = ((q * (255 - s * (39 - h % 40) // 40)) >> 8) * 4
    return [(v, up, low), (down, v, low), (low, v, up), (low, down, v), (up, low, v), (v, low, down)][h // 40]


def rainbow16(h, s, v):
    if s == 0:
        return v, v, v
    if h > 61199:
        h -= 61200
    q = v // 4
    low = (((65535 - s) * q) >> 16) * 4
    down = (((65535 - s * (h % 10200) // 10200) * q) >> 16) * 4
    up = (((65535 - (10199 - h % 10200) * s // 10200) * q) >> 16) * 4
    return [(v, up, low), (down, v, low), (low, v, up), (low, down, v), (up, low, v), (v, low, down)][h // 10200]


def layout(img, typ, angle, ramp, L):
    """Row index -> ramp index per the shapes 0, 1, 2 (no ellipse) and 4, over the whole image
    (output rectangle = the image; prio rows are work-area rows)."""
    H, W, C = img.shape
    out = np.zeros_like(img)
    a = angle % 36000
    if typ == 4:
        a2 = a if a <= 9000 else a - 9000 if a <= 18000 else a - 18000 if a <= 27000 else a - 27000
        cs = int(math.cos(a2 * 3.14159 / 18000) * 4096)
        sn = int(math.sin(a2 * 3.14159 / 18000) * 4096)
        if a <= 9000 or 18000 < a <= 27000:
            P = tdiv(H * cs + W * sn, 4096)
        else:
            P = tdiv(H * sn + W * cs, 4096)
        P = max(P, 1)
    radius = max(1, int(math.sqrt(0.25 * W * W + 0.25 * H * H)))
    for y in range(H):
        for i in range(W):
            if typ == 0:
                k = y
            elif typ == 1:
                k = i
            elif typ == 2:
                dy = y - tdiv(H, 2)
                dx = i - tdiv(W, 2)
                d = int(math.sqrt(dx * dx + dy * dy))
                k = min(max(d * 255 // radius, 0), 255)
            else:
                v = y if (a <= 9000 or a > 27000) else H - y
                c = W - 1 - i
                if a <= 9000:
                    p = cs * v + sn * i
                elif a <= 18000:
                    p = sn * v + cs * i
                elif a <= 27000:
                    p = sn * c + cs * v
                else:
                    p = cs * c + sn * v
                k = min(max(tdiv(p, 4096) * 255 // P, 0), 255)
            out[y, i] = ramp[k][:C]
    return out


def main():
    cmd = sys.argv[1]
    if cmd == "fractal":
        seed, w, h, r, k = (int(v) for v in sys.argv[2:7])
        t = fractal(MsRand(seed), w, h, r, k)
        th, tw = t.shape
        np.concatenate([np.array([tw, th]), t.ravel()]).astype(np.int32).tofile(sys.argv[7])
        return
    t, img = prio.read(sys.argv[2])
    H, W, C = img.shape
    typ, angle = int(sys.argv[4]), int(sys.argv[5])
    L = H if typ == 0 else W if typ == 1 else 256
    wide = t in (32, 64)
    if cmd == "gradient":
        fg, bg = int(sys.argv[6], 0), int(sys.argv[7], 0)
        c2 = [fg & 255, (fg >> 8) & 255, (fg >> 16) & 255]
        c1 = [bg & 255, (bg >> 8) & 255, (bg >> 16) & 255]
        if t in (8, 32):
            c1 = [(2 * c1[0] + 4 * c1[1] + c1[2]) // 7, 0, 0]
            c2 = [(2 * c2[0] + 4 * c2[1] + c2[2]) // 7, 0, 0]
        if wide:
            c1 = [v * 256 for v in c1]
            c2 = [v * 256 for v in c2]
        ramp = [[(c1[k] * i + c2[k] * (L - i)) // L for k in range(3)] for i in range(L)]
    else:
        pure = int(sys.argv[6])
        if wide:
            ramp = [[min(max(v, 0), 65535) for v in rainbow16(i * 61200 // L, (255 - pure) * 256, 65535)] for i in range(L)]
        else:
            ramp = [[min(max(v, 0), 255) for v in rainbow8(i * 240 // L, 255 - pure, 255)] for i in range(L)]
    prio.write(sys.argv[3], t, layout(img, typ, angle, ramp, L))


main()
