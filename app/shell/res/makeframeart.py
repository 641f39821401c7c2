#!/usr/bin/python3
"""Draws the main frame's pictures (the project's own artwork):
- the toolbar image wells: standard bar 180 (24 x 24) / 254 (17 x 16), in-place standard bar
  6 / 255, paint bar 252 / 253, selection bar 228 / 256, tools bar 246 / 257 (24-bit BMP,
  the images side by side in the order of the bars' buttons);
- the splash picture 309 (456 x 278, 8 bits per pixel);
- the ruler mark pattern 207 (8 x 8, white and red pixels alternating).
Run it in this folder to write the files again: /usr/bin/python3 makeframeart.py
"""
import colorsys
from PIL import Image, ImageDraw, ImageFont

BARS = {
    # name: (large id, small id, button count)
    "std": (180, 254, 14),
    "ipstd": (6, 255, 9),
    "paint": (252, 253, 14),
    "sel": (228, 256, 16),
    "tools": (246, 257, 4),
}


def well(count, w, h, seed):
    im = Image.new("RGB", (w * count, h), (192, 192, 192))
    d = ImageDraw.Draw(im)
    for i in range(count):
        hue = ((seed * 7 + i * 5) % 16) / 16.0
        r, g, b = (int(v * 255) for v in colorsys.hsv_to_rgb(hue, 0.7, 0.85))
        x0 = i * w
        m = max(2, w // 6)
        kind = (i + seed) % 4
        box = (x0 + m, m, x0 + w - m - 1, h - m - 1)
        if kind == 0:
            d.rectangle(box, fill=(r, g, b), outline=(0, 0, 0))
        elif kind == 1:
            d.ellipse(box, fill=(r, g, b), outline=(0, 0, 0))
        elif kind == 2:
            d.polygon([(x0 + w // 2, m), (x0 + w - m - 1, h - m - 1), (x0 + m, h - m - 1)], fill=(r, g, b),
                      outline=(0, 0, 0))
        else:
            d.line([(x0 + m, h - m - 1), (x0 + w - m - 1, m)], fill=(0, 0, 0), width=2)
            d.rectangle((x0 + m, m, x0 + m + w // 4, m + h // 4), fill=(r, g, b))
    return im


def splash():
    w, h = 456, 278
    im = Image.new("RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            t = x / (w - 1)
            px[x, y] = (int(20 + 40 * t), int(40 + 90 * (y / (h - 1))), int(120 + 120 * t))
    d = ImageDraw.Draw(im)
    for k in range(6):
        d.ellipse((300 + k * 14, 40 + k * 10, 420 - k * 6, 160 - k * 4), outline=(255, 200 - 25 * k, 60 + 30 * k))
    try:
        big = ImageFont.truetype("DejaVuSans-Bold.ttf", 44)
        small = ImageFont.truetype("DejaVuSans.ttf", 16)
    except OSError:
        big = small = ImageFont.load_default()
    d.text((28, 150), "Lumivex 5.0", fill=(255, 255, 255), font=big)
    d.text((30, 210), "Zelko Imaging", fill=(230, 230, 255), font=small)
    d.rectangle((0, 0, w - 1, h - 1), outline=(0, 0, 0))
    return im.convert("P", palette=Image.ADAPTIVE, colors=256)


def main():
    for seed, (name, (large, small, count)) in enumerate(BARS.items()):
        well(count, 24, 24, seed).save("bar%d.bmp" % large)
        well(count, 17, 16, seed).save("bar%d.bmp" % small)
    splash().save("splash309.bmp")
    pat = Image.new("RGB", (8, 8))
    for y in range(8):
        for x in range(8):
            pat.putpixel((x, y), (255, 255, 255) if (x + y) % 2 == 0 else (255, 0, 0))
    pat.save("pattern207.bmp")


if __name__ == "__main__":
    main()
