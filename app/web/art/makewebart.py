#!/usr/bin/python3
"""Draws the web dialogs' pictures (the project's own artwork):
- the Slice Attributes palette's button icons: 275 select (an arrow over a knife), 276 split (a
  grid), 277 create (a cross beside a new rectangle), 278 erase (an eraser over a cut line),
  295 clear all (a grid struck through in red);
- the preparation dialogs' icons: 279 zoom in and 280 zoom out (a magnifier with + and -),
  281 actual size ("1:1"), 282 centre (a frame with its centre marked), 473 the eyedropper;
- the cursors 249 (eyedropper, hot spot at its tip) and 349 (the preview pane's open hand).
Icons are 32 x 32 with an alpha channel, the picture in the middle 20 x 20 (push buttons show
the icon at the system icon size, centred); cursors are 32 x 32 monochrome with a white rim.
Run it in this folder to write the files again: /usr/bin/python3 makewebart.py
"""
import struct

from PIL import Image, ImageDraw

from makeslicecursors import cursor, line

N = 32
BLACK = (0, 0, 0, 255)
GREY = (96, 96, 96, 255)
RED = (200, 30, 30, 255)
BLUE = (30, 60, 170, 255)
GLASS = (190, 220, 250, 255)
PINK = (230, 120, 150, 255)
WHITE = (255, 255, 255, 255)


def glyph(icon, d):
    if icon == 275:  # select: the arrow over a knife
        d.polygon([(8, 6), (8, 20), (11, 17), (14, 23), (16, 22), (13, 16), (17, 16)], fill=WHITE, outline=BLACK)
        d.line([(16, 24), (24, 16)], fill=GREY, width=2)
        d.rectangle([(13, 23), (16, 26)], fill=BLACK)
    elif icon == 276:  # split: a grid of four cells
        d.rectangle([(7, 7), (24, 24)], fill=WHITE, outline=BLACK)
        d.line([(15, 7), (15, 24)], fill=BLUE, width=2)
        d.line([(7, 15), (24, 15)], fill=BLUE, width=2)
    elif icon == 277:  # create: a cross and the new rectangle
        d.line([(6, 10), (14, 10)], fill=BLACK)
        d.line([(10, 6), (10, 14)], fill=BLACK)
        d.rectangle([(13, 13), (25, 23)], outline=BLUE, width=2)
    elif icon == 278:  # erase: an eraser over a dashed cut line
        for y in range(6, 26, 4):
            d.line([(16, y), (16, y + 1)], fill=BLUE)
        d.polygon([(7, 21), (14, 14), (22, 14), (15, 21)], fill=PINK, outline=BLACK)
        d.polygon([(7, 21), (15, 21), (15, 25), (7, 25)], fill=WHITE, outline=BLACK)
        d.polygon([(15, 21), (22, 14), (22, 18), (15, 25)], fill=(170, 70, 100, 255), outline=BLACK)
    elif icon == 295:  # clear all: the grid struck through
        d.rectangle([(7, 7), (24, 24)], fill=WHITE, outline=BLACK)
        d.line([(15, 7), (15, 24)], fill=GREY)
        d.line([(7, 15), (24, 15)], fill=GREY)
        d.line([(6, 6), (25, 25)], fill=RED, width=3)
        d.line([(25, 6), (6, 25)], fill=RED, width=3)
    elif icon in (279, 280):  # zoom in / out: a magnifier with a sign
        d.ellipse([(6, 6), (20, 20)], fill=GLASS, outline=BLACK, width=2)
        d.line([(18, 18), (25, 25)], fill=BLACK, width=3)
        d.line([(10, 13), (16, 13)], fill=BLACK, width=2)
        if icon == 279:
            d.line([(13, 10), (13, 16)], fill=BLACK, width=2)
    elif icon == 281:  # actual size: "1:1"
        for x in (8, 21):
            d.line([(x, 10), (x, 22)], fill=BLACK, width=2)
            d.line([(x - 2, 12), (x, 10)], fill=BLACK, width=2)
        d.rectangle([(14, 12), (15, 13)], fill=BLACK)
        d.rectangle([(14, 19), (15, 20)], fill=BLACK)
    elif icon == 282:  # centre: a frame with crossing marks at its middle
        d.rectangle([(6, 8), (25, 23)], outline=BLACK)
        d.line([(15, 11), (15, 20)], fill=RED, width=2)
        d.line([(10, 15), (21, 15)], fill=RED, width=2)
    elif icon == 473:  # eyedropper: a bulb, a band and a glass tube pointing down-left
        d.line([(9, 23), (19, 13)], fill=BLACK, width=4)
        d.line([(10, 22), (18, 14)], fill=GLASS, width=2)
        d.line([(17, 11), (21, 15)], fill=BLACK, width=3)
        d.ellipse([(19, 6), (26, 13)], fill=GREY, outline=BLACK)
        d.point((7, 25), fill=BLACK)


def icon_file(icon):
    im = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    glyph(icon, ImageDraw.Draw(im))
    px = im.load()
    header = struct.pack("<IiiHHIIiiII", 40, N, 2 * N, 1, 32, 0, 0, 0, 0, 0, 0)
    colours, mask = b"", b""
    for y in range(N - 1, -1, -1):
        bits = 0
        for x in range(N):
            r, g, b, a = px[x, y]
            colours += bytes((b, g, r, a)) if a else bytes(4)
            bits = (bits << 1) | (0 if a else 1)
        mask += struct.pack(">I", bits)
    data = header + colours + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", N, N, 0, 0, 1, 32, len(data), 22) + data


def dropper_cursor():
    ink = line(1, 30, 4, 27) | line(2, 30, 5, 27)
    for k in range(-2, 3):  # the tube
        ink |= line(4 + max(k, 0), 27 + min(k, 0) + max(k, 0), 18 + max(k, 0), 13 + min(k, 0) + max(k, 0))
    ink |= line(15, 10, 21, 16) | line(15, 11, 20, 16)  # the band
    for y in range(3, 13):  # the bulb
        for x in range(19, 29):
            if (x - 23.5) ** 2 + (y - 7.5) ** 2 <= 20:
                ink.add((x, y))
    return ink, (1, 30)


def hand_cursor():
    ink = set()
    for i, (x, top) in enumerate(((9, 8), (13, 5), (17, 5), (21, 7))):  # four fingers
        ink |= line(x, top, x, 17) | line(x + 3, top, x + 3, 15 if i < 3 else 19) | line(x, top, x + 3, top)
    ink |= line(5, 14, 9, 18) | line(4, 15, 9, 20) | line(4, 15, 5, 14)  # the thumb
    ink |= line(9, 20, 11, 26) | line(24, 19, 22, 26) | line(11, 26, 22, 26)  # the palm
    return ink, (15, 15)


if __name__ == "__main__":
    for icon in (275, 276, 277, 278, 295, 279, 280, 281, 282, 473):
        with open("web%d.ico" % icon, "wb") as f:
            f.write(icon_file(icon))
    for cid, (ink, hot) in ((249, dropper_cursor()), (349, hand_cursor())):
        with open("web%d.cur" % cid, "wb") as f:
            f.write(cursor(ink, hot))
