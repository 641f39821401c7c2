#!/usr/bin/env python3
"""numpy model of the edge templates' arithmetic; the template and picture files are read with
Pillow. Rows are counted in storage order (the first row of a work area is the last row of the
picture as Pillow gives it).

  edges_model.py mask TEMPLATE.bmp W H IN.raw OUT.raw
      a one-byte mask W x H cut by the template stretched by nearest sample: (255 - s) p // 255
  edges_model.py thumb PICTURE.bmp TEMPLATE.bmp w h COLOUR SHADOW OUT.raw
      the thumbnail w x h (3 bytes a pixel, B G R, no row padding): the picture scaled by nearest
      sample, the edge colour (0xBBGGRR) blended by the template, the shadow for index 1..4
"""
import sys

import numpy as np
from PIL import Image


def stored(path):
    """The picture's rows in storage order (bottom-up BMP: the last row Pillow gives first)."""
    im = Image.open(path)
    a = np.array(im.convert("RGB") if im.mode not in ("L", "P") else im)
    return a[::-1]


def tdiv(a, b):
    """Integer division truncating toward zero, as C does."""
    a = np.asarray(a, dtype=np.int64)
    return np.where(a >= 0, a // b, -((-a) // b))


def mask(args):
    t = stored(args[0]).astype(np.int64)
    W, H = int(args[1]), int(args[2])
    p = np.fromfile(args[3], np.uint8).reshape(H, W).astype(np.int64)
    th, tw = t.shape
    rows = (np.arange(H) * th) // H
    cols = (np.arange(W) * tw) // W
    s = t[rows][:, cols]
    ((255 - s) * p // 255).astype(np.uint8).tofile(args[4])


def thumb(args):
    pic = stored(args[0]).astype(np.int64)   # RGB, storage order
    if pic.ndim == 2:                          # an 8-bit picture: its index in every channel
        pic = np.repeat(pic[..., None], 3, axis=2)
    t = stored(args[1]).astype(np.int64)
    w, h, colour, shadow = int(args[2]), int(args[3]), int(args[4], 0), int(args[5])
    ph, pw = pic.shape[:2]
    th, tw = t.shape
    i = np.arange(h)[:, None]
    j = np.arange(w)[None, :]
    base = pic[(i * ph) // h, (j * pw) // w][..., ::-1]   # B G R
    col = np.array([(colour >> 16) & 255, (colour >> 8) & 255, colour & 255])
    C = t[(i * th) // h, (j * tw) // w][..., None]
    out = (C * col + base * (255 - C)) // 255
    if shadow:
        s = max(w, h) * 3 // 100
        dx = -s if shadow in (1, 3) else s
        dy = -s if shadow in (3, 4) else s
        u = tdiv(tw * (j + dx), w) + 0 * i
        v = tdiv(th * (i + dy), h) + 0 * j
        ok = (C[..., 0] > 191) & (u > 0) & (u < tw) & (v > 0) & (v < th)
        S = t[np.clip(v, 0, th - 1), np.clip(u, 0, tw - 1)][..., None]
        shaded = (S * col + (out * (255 - S)) // 2) // 255
        out = np.where(ok[..., None], shaded, out)
    out.astype(np.uint8).tofile(args[6])


COMMANDS = {"mask": mask, "thumb": thumb}


def batch(args):
    with open(args[0]) as f:
        for line in f:
            words = line.split()
            if words:
                COMMANDS[words[0]](words[1:])


if __name__ == "__main__":
    {"batch": batch, **COMMANDS}[sys.argv[1]](sys.argv[2:])
