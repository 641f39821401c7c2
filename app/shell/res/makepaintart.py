#!/usr/bin/python3
"""Draws the painting tools' pictures (the project's own artwork):
- the Paint Attributes window's tab images 208: eleven 16 x 16 pictures side by side on the
  mask grey (192, 192, 192), in the order of the window's tabs (eraser, paint brush, clone,
  water colour, air brush, line, curve, rectangle, ellipse, polygon, stamp brush);
- the six brush tip shapes 353 (square), 355 (round), 357 (rectangle), 359 (ellipse),
  361 (slash) and 363 (back slash): 24 x 24, black on white (the option pages lay them on the
  button face);
- the water colour's two types 32325 (Water drop: a drop) and 32324 (Smear: strokes dragged to
  the right, fading), 24 x 24 on white as the tips.
All 24-bit BMP. Run it in this folder to write the files again: /usr/bin/python3 makepaintart.py
"""
from PIL import Image, ImageDraw

GREY = (192, 192, 192)
BLACK = (0, 0, 0)


def tab(d, i, x):
    """Picture i of the tab strip at x."""
    def P(*pts):
        return [(x + px, py) for px, py in pts]
    if i == 0:  # eraser: a slanted block, its working end light
        d.polygon(P((2, 10), (8, 4), (14, 4), (8, 10)), fill=(230, 120, 150), outline=BLACK)
        d.polygon(P((2, 10), (8, 10), (8, 13), (2, 13)), fill=(250, 250, 250), outline=BLACK)
        d.polygon(P((8, 10), (14, 4), (14, 7), (8, 13)), fill=(170, 70, 100), outline=BLACK)
    elif i == 1:  # paint brush: a handle and a dark tip
        d.line(P((14, 1), (7, 8)), fill=(150, 90, 30), width=3)
        d.polygon(P((7, 7), (9, 9), (4, 14), (1, 14), (1, 12)), fill=(20, 20, 160), outline=BLACK)
    elif i == 2:  # clone: two overlapping circles, the copy lighter
        d.ellipse(P((1, 3), (9, 11)), fill=(60, 140, 60), outline=BLACK)
        d.ellipse(P((6, 5), (14, 13)), fill=(160, 220, 160), outline=BLACK)
    elif i == 3:  # water colour: a drop
        d.polygon(P((8, 1), (12, 8), (4, 8)), fill=(40, 110, 230))
        d.ellipse(P((4, 5), (12, 14)), fill=(40, 110, 230), outline=(0, 40, 120))
    elif i == 4:  # air brush: a spray of dots from a nozzle
        d.rectangle(P((1, 9), (5, 14)), fill=(120, 120, 120), outline=BLACK)
        for px, py in ((8, 6), (10, 4), (12, 7), (9, 9), (13, 3), (11, 10), (14, 6), (7, 3), (13, 11)):
            d.point(P((px, py)), fill=(200, 30, 30))
    elif i == 5:  # line
        d.line(P((2, 13), (13, 2)), fill=BLACK, width=2)
    elif i == 6:  # curve
        d.arc(P((1, 2), (22, 26)), 180, 270, fill=BLACK, width=2)
    elif i == 7:  # rectangle
        d.rectangle(P((2, 4), (13, 11)), outline=BLACK, width=2)
    elif i == 8:  # ellipse
        d.ellipse(P((1, 3), (14, 12)), outline=BLACK, width=2)
    elif i == 9:  # polygon
        d.polygon(P((8, 1), (14, 6), (12, 14), (4, 14), (2, 6)), outline=BLACK)
        d.polygon(P((8, 2), (13, 6), (11, 13), (5, 13), (3, 6)), outline=BLACK)
    elif i == 10:  # stamp brush: a handle over a rubber block
        d.rectangle(P((6, 1), (9, 7)), fill=(150, 90, 30), outline=BLACK)
        d.rectangle(P((2, 8), (13, 11)), fill=(90, 90, 90), outline=BLACK)
        d.rectangle(P((2, 12), (13, 14)), fill=(200, 30, 30), outline=BLACK)


def tabs():
    im = Image.new("RGB", (16 * 11, 16), GREY)
    d = ImageDraw.Draw(im)
    for i in range(11):
        tab(d, i, 16 * i)
    im.save("paint208.bmp")


def tips():
    s = 24
    shapes = {
        353: lambda d: d.rectangle((4, 4, 19, 19), fill=BLACK),
        355: lambda d: d.ellipse((3, 3, 20, 20), fill=BLACK),
        357: lambda d: d.rectangle((2, 8, 21, 15), fill=BLACK),
        359: lambda d: d.ellipse((1, 7, 22, 16), fill=BLACK),
        361: lambda d: d.line((4, 19, 19, 4), fill=BLACK, width=3),
        363: lambda d: d.line((4, 4, 19, 19), fill=BLACK, width=3),
    }
    for ident, draw in shapes.items():
        im = Image.new("RGB", (s, s), (255, 255, 255))
        draw(ImageDraw.Draw(im))
        im.save("tip%d.bmp" % ident)


def water_types():
    im = Image.new("RGB", (24, 24), (255, 255, 255))
    d = ImageDraw.Draw(im)
    d.polygon([(12, 2), (7, 13), (17, 13)], fill=(0, 64, 160))
    d.ellipse((6, 9, 18, 21), fill=(0, 64, 160))
    d.ellipse((9, 12, 12, 16), fill=(160, 200, 255))
    im.save("water32325.bmp")
    im = Image.new("RGB", (24, 24), (255, 255, 255))
    d = ImageDraw.Draw(im)
    for y in (7, 11, 15):
        for x in range(3, 21):
            v = 40 + 200 * (x - 3) // 18
            d.line((x, y + x // 7 - 1, x, y + x // 7 + 1), fill=(v, v, v))
    im.save("smear32324.bmp")


if __name__ == "__main__":
    tabs()
    tips()
    water_types()
