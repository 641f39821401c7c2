"""JPEG fixtures from PIL: `make dir` writes a smooth picture (orig) and its quality-10 JPEG
decoded (jpeg) as test images; `judge dir` compares ours with both: the PSNR against the
original must rise and the mean step across the 8-pixel borders must fall."""
import io
import sys

import numpy as np
from PIL import Image

import prio


def picture():
    h, w = 64, 80
    y, x = np.mgrid[0:h, 0:w]
    r = 120 + 60 * np.sin(x / 9.0) + 30 * np.cos(y / 7.0)
    g = 100 + 50 * np.cos((x + y) / 11.0)
    b = 140 + 40 * np.sin(y / 5.0)
    img = np.stack([r, g, b], axis=2)
    img[20:44, 30:50] = [230, 60, 40]
    return np.clip(img, 0, 255).astype(np.int64)


def psnr(a, b):
    return 10 * np.log10(255.0 ** 2 / np.mean((a.astype(float) - b) ** 2))


def blockiness(a):
    a = a.astype(float).mean(axis=2)
    cols = np.abs(a[:, 8::8] - a[:, 7:-1:8]).mean()
    rows = np.abs(a[8::8, :] - a[7:-1:8, :]).mean()
    return cols + rows


def main():
    d = sys.argv[2]
    if sys.argv[1] == "make":
        orig = picture()
        buf = io.BytesIO()
        mode = sys.argv[3]
        if mode == "L":
            orig = orig.sum(axis=2, keepdims=True) // 3
        Image.fromarray(orig[:, :, 0].astype(np.uint8) if mode == "L" else orig.astype(np.uint8), mode).save(
            buf, "JPEG", quality=10)
        jpeg = np.asarray(Image.open(io.BytesIO(buf.getvalue())).convert(mode)).astype(np.int64)
        if mode == "L":
            jpeg = jpeg[:, :, None]
        t = 8 if mode == "L" else 16
        prio.write(d + "/orig", t, orig)
        prio.write(d + "/jpeg", t, jpeg)
        return 0
    _, orig = prio.read(d + "/orig")
    _, jpeg = prio.read(d + "/jpeg")
    _, ours = prio.read(d + "/ours")
    print("psnr", psnr(orig, jpeg), "->", psnr(orig, ours), "blockiness", blockiness(jpeg), "->", blockiness(ours))
    ok = psnr(orig, ours) > psnr(orig, jpeg) and blockiness(ours) < blockiness(jpeg)
    return 0 if ok else 1


sys.exit(main())
