#!/usr/bin/python3
# Draws the seven built-in brush pictures of the artistic-brush modules: 32 x 32, 24 bits a
# pixel, light where the brush paints and black where it does not. Run it here to remake them.
import math
import random

from PIL import Image, ImageDraw, ImageFilter

S = 32


def save(im, name):
    im.convert("RGB").save(name + ".bmp")


def thick():
    # a soft comma: a round head tapering into a curved tail
    im = Image.new("L", (S, S), 0)
    d = ImageDraw.Draw(im)
    d.ellipse((6, 6, 22, 22), fill=255)
    for i in range(14):
        t = i / 13
        x = 20 + 6 * math.sin(t * 2.2)
        y = 16 + 13 * t
        r = 5.5 * (1 - t) + 0.8
        d.ellipse((x - r, y - r, x + r, y + r), fill=255)
    return im.filter(ImageFilter.GaussianBlur(1.6))


def finger():
    # wavy hatching over a square patch
    im = Image.new("L", (S, S), 0)
    d = ImageDraw.Draw(im)
    for row in range(4, 29, 4):
        pts = [(x, row + 1.5 * math.sin(x / 3.0)) for x in range(4, 29)]
        d.line(pts, fill=230, width=2)
    return im.filter(ImageFilter.GaussianBlur(0.5))


def radiant():
    # a lattice of crossing straight lines
    im = Image.new("L", (S, S), 0)
    d = ImageDraw.Draw(im)
    for k in range(-32, 33, 6):
        d.line((k, 0, k + 31, 31), fill=255, width=1)
        d.line((k + 31, 0, k, 31), fill=255, width=1)
    return im


def five():
    # five curved parallel strokes
    im = Image.new("L", (S, S), 0)
    d = ImageDraw.Draw(im)
    for i in range(5):
        off = 5 + 5.5 * i
        pts = [(off + 3 * math.sin(y / 6.0), y) for y in range(3, 29)]
        d.line(pts, fill=240, width=2)
    return im.filter(ImageFilter.GaussianBlur(0.4))


def scattered():
    # short curls strewn over the square
    rnd = random.Random(7)
    im = Image.new("L", (S, S), 0)
    d = ImageDraw.Draw(im)
    for _ in range(11):
        cx, cy = rnd.uniform(5, 27), rnd.uniform(5, 27)
        r = rnd.uniform(2, 4)
        a0 = rnd.uniform(0, 360)
        d.arc((cx - r, cy - r, cx + r, cy + r), a0, a0 + 220, fill=235, width=1)
    return im


def wave():
    # one thin wavy line
    im = Image.new("L", (S, S), 0)
    d = ImageDraw.Draw(im)
    pts = [(x, 16 + 7 * math.sin(x * 2 * math.pi / 16)) for x in range(1, 31)]
    d.line(pts, fill=255, width=2)
    return im


def star():
    # a five-pointed star
    im = Image.new("L", (S, S), 0)
    d = ImageDraw.Draw(im)
    pts = []
    for i in range(10):
        r = 15 if i % 2 == 0 else 6
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((15.5 + r * math.cos(a), 16.5 + r * math.sin(a)))
    d.polygon(pts, fill=255)
    return im


for name, f in (("thick", thick), ("finger", finger), ("radiant", radiant), ("five", five), ("random", scattered),
                ("wave", wave), ("star", star)):
    save(f(), name)
