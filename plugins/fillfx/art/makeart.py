#!/usr/bin/python3
# Draws the fill tools' 16 x 16 menu pictures (24-bit BMP) into ../res: run it from anywhere.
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


for name, f in [("ib_fillarea", bucket), ("ib_gradient", gradient), ("ib_rainbow", rainbow),
                ("ib_pattern", pattern), ("ib_patch", patch)]:
    save(name, f())
