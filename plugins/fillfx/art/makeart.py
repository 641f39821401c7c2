#!/usr/bin/python3
# Draws the fill tools' 16 x 16 menu pictures and the pictures of their panes' type lists and
# direction buttons (24-bit BMP) into ../res: run it from anywhere.
import colorsys
import os

from PIL import Image, ImageDraw

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "res")
os.makedirs(out, exist_ok=True)
BG = (192, 192, 192)


def save(name, im):
    im.save(os.path.join(out, name + ".bmp"))


def bucket():
    im = Image.new("RGB", (16, 16), BG)
    d = ImageDraw.Draw(im)
    d.polygon([(3, 6), (9, 2), (14, 8), (8, 13)], fill=(255, 255, 255), outline=(0, 0, 0))
    d.polygon([(3, 6), (8, 13), (3, 13)], fill=(0, 0, 200))
    d.ellipse([1, 11, 5, 15], fill=(0, 0, 200))
    return im


def gradient():
    im = Image.new("RGB", (16, 16), BG)
    for y in range(1, 15):
        v = int(255 * (y - 1) / 13)
        for x in range(1, 15):
            im.putpixel((x, y), (v, v, 255 - v // 2))
    return im


def rainbow():
    im = Image.new("RGB", (16, 16), BG)
    for x in range(1, 15):
        r, g, b = colorsys.hsv_to_rgb((x - 1) / 14, 1, 1)
        for y in range(1, 15):
            im.putpixel((x, y), (int(r * 255), int(g * 255), int(b * 255)))
    return im


def pattern():
    im = Image.new("RGB", (16, 16), BG)
    for y in range(1, 15):
        for x in range(1, 15):
            im.putpixel((x, y), (200, 40, 40) if ((x - 1) // 3 + (y - 1) // 3) % 2 else (250, 220, 80))
    return im


def patch():
    im = Image.new("RGB", (16, 16), BG)
    d = ImageDraw.Draw(im)
    d.rectangle([1, 1, 14, 14], fill=(60, 140, 60))
    d.ellipse([4, 4, 11, 11], fill=(100, 180, 100), outline=(0, 0, 0))
    return im


def ramp(f):
    # a grey ramp whose value at (x, y) is f(x, y) in 0..1
    im = Image.new("RGB", (16, 16), BG)
    for y in range(1, 15):
        for x in range(1, 15):
            v = int(255 * min(max(f((x - 1) / 13, (y - 1) / 13), 0), 1))
            im.putpixel((x, y), (v, v, v))
    return im


def arrows(horizontal, vertical):
    im = Image.new("RGB", (16, 16), BG)
    d = ImageDraw.Draw(im)
    if horizontal:
        d.line([(1, 8), (14, 8)], fill=(0, 0, 0))
        d.polygon([(1, 8), (4, 5), (4, 11)], fill=(0, 0, 0))
        d.polygon([(14, 8), (11, 5), (11, 11)], fill=(0, 0, 0))
    if vertical:
        d.line([(8, 1), (8, 14)], fill=(0, 0, 0))
        d.polygon([(8, 1), (5, 4), (11, 4)], fill=(0, 0, 0))
        d.polygon([(8, 14), (5, 11), (11, 11)], fill=(0, 0, 0))
    return im


def noise(seed, smooth):
    rnd = seed
    im = Image.new("RGB", (16, 16), BG)
    prev = 128
    for y in range(1, 15):
        for x in range(1, 15):
            rnd = (rnd * 1103515245 + 12345) & 0x7FFFFFFF
            v = (rnd >> 16) & 255
            if smooth:
                v = (v + 3 * prev) // 4
            prev = v
            im.putpixel((x, y), (v, v, 255 - v // 3))
    return im


def tiles(n):
    im = Image.new("RGB", (16, 16), BG)
    d = ImageDraw.Draw(im)
    step = 14 // n
    for i in range(n):
        for j in range(n):
            d.rectangle([1 + i * step, 1 + j * step, i * step + step, j * step + step], outline=(0, 0, 120),
                        fill=(120, 120, 255) if (i + j) % 2 == 0 else (255, 255, 255))
    return im


def fitted():
    im = Image.new("RGB", (16, 16), BG)
    d = ImageDraw.Draw(im)
    d.rectangle([1, 4, 14, 11], outline=(0, 0, 120), fill=(120, 120, 255))
    return im


def plain():
    im = Image.new("RGB", (16, 16), BG)
    ImageDraw.Draw(im).rectangle([1, 1, 14, 14], fill=(0, 0, 200))
    return im


def eroded():
    im = plain()
    d = ImageDraw.Draw(im)
    for k in range(0, 14, 3):
        d.line([(1 + k, 1), (1, 1 + k)], fill=(255, 255, 255))
    return im


def fractal(fine):
    im = Image.new("RGB", (16, 16), BG)
    for y in range(1, 15):
        for x in range(1, 15):
            v = (x * 37 + y * 91 + (x * y * (7 if fine else 3))) % 256
            im.putpixel((x, y), (v, 255 - v, 128))
    return im


for name, f in [("ib_both_x", lambda: arrows(True, False)), ("ib_both_y", lambda: arrows(False, True)),
                ("ib_both_xy", lambda: ramp(lambda x, y: ((x - .5) ** 2 + (y - .5) ** 2) ** .5 * 1.4)),
                ("ib_angled", lambda: ramp(lambda x, y: (x + y) / 2)),
                ("ib_plain", plain), ("ib_fluctuated", lambda: noise(5, True)), ("ib_factured", lambda: noise(9, False)),
                ("ib_eroded", eroded), ("ib_fractal", lambda: fractal(False)), ("ib_pfractal", lambda: fractal(True)),
                ("ib_tiled", lambda: tiles(3)), ("ib_scaled", lambda: tiles(1)), ("ib_fitted", fitted)]:
    save(name, f())

for name, f in [("ib_fillarea", bucket), ("ib_gradient", gradient), ("ib_rainbow", rainbow),
                ("ib_pattern", pattern), ("ib_patch", patch)]:
    save(name, f())
