#!/usr/bin/python3
"""Draws the main frame's pictures (the project's own artwork, vector drawings rendered here):
- the toolbar image wells: standard bar 180 (24 x 24) / 254 (17 x 16), in-place standard bar
  6 / 255, paint bar 252 / 253, selection bar 228 / 256, tools bar 246 / 257 (24-bit BMP,
  the images side by side in the order of the bars' buttons, on the button-face grey
  (192, 192, 192) that the bars show through);
- the splash picture 309 (456 x 278, 8 bits per pixel);
- the ruler mark pattern 207 (8 x 8, white and red pixels alternating);
- the program's icon 180 and the image windows' icon 181 (.ico, 16, 32 and 48 pixels), and
  lvex50.png (48 x 48) for the desktop file;
- with --sheet FILE FOLDER: one PNG of the image wells in FOLDER, every bar in both sizes,
  enabled and disabled (the bars wash a disabled picture half-way toward the face colour);
  the build writes docs/toolbars.png so.
Every picture is drawn on a 24-unit grid, eight times larger than it is shown, and reduced;
the small images use a 16 x 16 square at the left of their 17 x 16 cell.
Run it in this folder to write the files again: /usr/bin/python3 makeframeart.py
"""
import io
import math
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

FACE = (192, 192, 192)
SS = 8  # supersampling

# colours (a small, saturated set in the manner of the tool modules' icons)
INK = (32, 36, 40)
PAPER = (255, 255, 255)
PAPER2 = (226, 230, 236)
YELLOW = (252, 210, 60)
YELLOW_D = (176, 128, 10)
BLUE = (40, 96, 200)
BLUE_D = (20, 50, 120)
NAVY = (0, 0, 128)
RED = (210, 30, 30)
GREEN = (40, 150, 40)
BROWN = (150, 90, 30)
METAL = (150, 156, 164)
METAL_L = (222, 226, 230)
CYAN = (40, 170, 220)
ORANGE = (240, 130, 20)
PINK = (240, 150, 180)


class Pen:
    """Draws on the 24-unit grid of one picture."""

    def __init__(self, im, size):
        self.d = ImageDraw.Draw(im)
        self.k = size * SS / 24.0
        self.unit = 24.0 / size  # one shown pixel on the grid

    def _p(self, pts):
        return [(x * self.k, y * self.k) for x, y in pts]

    def _w(self, w):
        return max(1, int(round(w * self.k)))

    def line(self, pts, col=INK, w=1.5):
        self.d.line(self._p(pts), fill=col, width=self._w(w), joint="curve")
        r = w * self.k / 2
        for x, y in self._p([pts[0], pts[-1]]):  # round caps
            self.d.ellipse((x - r, y - r, x + r, y + r), fill=col)

    def poly(self, pts, fill=None, col=INK, w=1.2):
        self.d.polygon(self._p(pts), fill=fill)
        if col:
            self.line(list(pts) + [pts[0]], col, w)

    def rect(self, x0, y0, x1, y1, fill=None, col=INK, w=1.2):
        self.poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], fill, col, w)

    def ellipse(self, x0, y0, x1, y1, fill=None, col=INK, w=1.2):
        k = self.k
        if fill:
            self.d.ellipse((x0 * k, y0 * k, x1 * k, y1 * k), fill=fill)
        if col:
            self.d.ellipse((x0 * k, y0 * k, x1 * k, y1 * k), outline=col, width=self._w(w))

    def arc(self, cx, cy, r, a0, a1, col=INK, w=1.5, steps=24):
        pts = [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
                cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]
        self.line(pts, col, w)
        return pts

    def arrowhead(self, tip, direction_deg, col=INK, size=4.5):
        a = math.radians(direction_deg)
        bx, by = tip[0] - size * math.cos(a), tip[1] - size * math.sin(a)
        px, py = -math.sin(a) * size * 0.6, math.cos(a) * size * 0.6
        self.poly([tip, (bx + px, by + py), (bx - px, by - py)], fill=col, col=None)

    def dashed(self, pts, w=1.2):
        """A marching-ants outline: black and white dashes of two shown pixels along a closed
        path, at least one shown pixel wide."""
        dash = 2 * self.unit
        w = max(w, self.unit)
        path = list(pts) + [pts[0]]
        on = True
        rest = dash
        for (x0, y0), (x1, y1) in zip(path, path[1:]):
            seg = math.hypot(x1 - x0, y1 - y0)
            t = 0.0
            while t < seg - 1e-6:
                step = min(rest, seg - t)
                a = (x0 + (x1 - x0) * t / seg, y0 + (y1 - y0) * t / seg)
                b = (x0 + (x1 - x0) * (t + step) / seg, y0 + (y1 - y0) * (t + step) / seg)
                self.d.line(self._p([a, b]), fill=INK if on else PAPER, width=self._w(w))
                t += step
                rest -= step
                if rest <= 1e-6:
                    on, rest = not on, dash

    def text(self, x, y, s, size, col=INK, bold=True, serif=False):
        name = ("DejaVuSerif" if serif else "DejaVuSans") + ("-Bold" if bold else "") + ".ttf"
        try:
            font = ImageFont.truetype(name, int(size * self.k))
        except OSError:
            font = ImageFont.load_default()
        self.d.text((x * self.k, y * self.k), s, fill=col, font=font, anchor="mm")


def ellipse_pts(cx, cy, rx, ry, n=32):
    return [(cx + rx * math.cos(2 * math.pi * i / n), cy + ry * math.sin(2 * math.pi * i / n)) for i in range(n)]


# ---- the pictures, one function per picture ----

def page(p, x0=5, y0=2, x1=19, y1=22, fold=5, fill=PAPER):
    p.poly([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], fill=fill)
    p.poly([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], fill=PAPER2)


def new(p):
    page(p)
    # a spark: a new sheet
    p.line([(16, 12), (16, 20)], YELLOW_D, 1.4)
    p.line([(12, 16), (20, 16)], YELLOW_D, 1.4)


def open_(p):
    p.poly([(2, 6), (8, 6), (10, 8), (18, 8), (18, 20), (2, 20)], fill=YELLOW_D)
    p.poly([(5, 11), (22, 11), (18, 20), (2, 20)], fill=YELLOW)


def save(p):
    p.rect(3, 3, 21, 21, fill=BLUE)
    p.rect(7, 3, 17, 10, fill=PAPER)
    p.rect(13, 4.5, 15.5, 8.5, fill=INK, col=None)
    p.rect(6, 14, 18, 21, fill=METAL_L)


def print_(p):
    p.rect(6, 2, 18, 10, fill=PAPER)
    p.poly([(2, 9), (22, 9), (22, 18), (2, 18)], fill=METAL)
    p.rect(6, 14, 18, 22, fill=PAPER)
    p.line([(8, 17), (16, 17)], INK, 1)
    p.line([(8, 19.5), (14, 19.5)], INK, 1)
    p.ellipse(18, 11, 20, 13, fill=GREEN, col=None)


def cut(p):
    p.line([(7, 2), (15, 15)], METAL, 2)
    p.line([(17, 2), (9, 15)], METAL, 2)
    p.line([(7, 2), (15, 15)], INK, 0.8)
    p.line([(17, 2), (9, 15)], INK, 0.8)
    p.ellipse(3, 14, 10, 21, col=RED, w=2)
    p.ellipse(14, 14, 21, 21, col=RED, w=2)


def copy(p):
    page(p, 2, 2, 14, 17, 4)
    page(p, 9, 7, 21, 22, 4)


def paste(p):
    p.rect(3, 4, 17, 22, fill=BROWN)
    p.rect(7, 2, 13, 6, fill=METAL)
    page(p, 10, 9, 21, 22, 4)


def curved_arrow(p, mirror):
    f = (lambda x: 24 - x) if mirror else (lambda x: x)
    pts = [(f(cx), cy) for cx, cy in
           [(12 + 7 * math.cos(math.radians(a)), 13 + 7 * math.sin(math.radians(a))) for a in range(-170, 91, 10)]]
    pts.append((f(8), 20))
    p.line(pts, BLUE, 2.6)
    tip = (f(3), 8)
    p.arrowhead(tip, 180 - 80 if mirror else 80, BLUE, 7)


def undo(p):
    p.line([(8, 9), (15, 9)], BLUE, 2.6)
    p.arc(15, 14, 5, -90, 90, BLUE, 2.6)
    p.line([(15, 19), (9, 19)], BLUE, 2.6)
    p.arrowhead((2, 9), 180, BLUE, 7)


def redo(p):
    p.line([(16, 9), (9, 9)], BLUE, 2.6)
    p.arc(9, 14, 5, 270, 90, BLUE, 2.6)
    p.line([(9, 19), (15, 19)], BLUE, 2.6)
    p.arrowhead((22, 9), 0, BLUE, 7)


def history(p):
    # a list of steps with a clock: the undo history
    p.rect(2, 3, 15, 21, fill=PAPER)
    for y in (7, 11, 15):
        p.line([(5, y), (12, y)], INK, 1)
    p.ellipse(11, 10, 22, 21, fill=YELLOW)
    p.line([(16.5, 12.5), (16.5, 15.5), (19, 17)], INK, 1.3)


def magnifier(p, x=9.5, y=9.5, r=6.5):
    p.line([(x + r * 0.7, y + r * 0.7), (21, 21)], BROWN, 3.5)
    p.ellipse(x - r, y - r, x + r, y + r, fill=(205, 230, 250), col=INK, w=1.8)


def zoom(p):
    magnifier(p)
    p.line([(6.5, 9.5), (12.5, 9.5)], INK, 1.6)
    p.line([(9.5, 6.5), (9.5, 12.5)], INK, 1.6)


def zoom_1to1(p):
    magnifier(p, 10, 10, 8)
    p.text(10, 10, "1:1", 7.5)


def fit_window(p):
    # a window with arrows to its corners: the window fitted to the picture
    p.rect(2, 3, 22, 21, fill=PAPER)
    p.rect(2, 3, 22, 6.5, fill=BLUE)
    for (ax, ay, bx, by, d) in ((9, 11, 5, 9, 225), (15, 11, 19, 9, 315), (9, 16, 5, 18.5, 135), (15, 16, 19, 18.5, 45)):
        p.line([(ax, ay), (bx, by)], INK, 1.2)
        p.arrowhead((bx, by), d, INK, 3)


def help_(p):
    # the context help: an arrow with a question mark
    p.poly([(3, 2), (3, 17), (6.5, 13.5), (9, 19), (11, 18), (8.7, 12.5), (13, 12.5)], fill=PAPER)
    p.text(17.5, 13, "?", 15, BLUE)


def about(p):
    p.ellipse(2, 2, 22, 22, fill=BLUE)
    p.text(12, 12.5, "i", 15, PAPER, serif=True)


def dropper(p):
    p.line([(5, 19), (14, 10)], (180, 220, 245), 3.5)
    p.line([(5, 19), (14, 10)], INK, 1)
    p.line([(3, 21), (5, 19)], INK, 1.2)
    p.line([(13, 9), (17, 13)], INK, 2)
    p.ellipse(15, 3, 21.5, 9.5, fill=INK, col=None)
    p.line([(14.5, 9.5), (18, 6)], INK, 3)


def eraser(p):
    p.poly([(3, 15), (12, 6), (21, 10), (12, 19)], fill=PINK)
    p.poly([(3, 15), (7, 11), (16, 15), (12, 19)], fill=PAPER)
    p.line([(4, 21), (20, 21)], INK, 1)


def brush(p, col=RED, tipcol=RED):
    # handle from the top right, ferrule, bristles to the bottom left
    p.line([(21, 3), (13, 11)], BROWN, 3.2)
    p.poly([(11, 10), (14, 13), (12, 15), (9, 12)], fill=METAL)
    p.poly([(9, 12), (12, 15), (8, 19), (3, 21), (5, 16)], fill=tipcol)


def paintbrush(p):
    brush(p)


def clone(p):
    # a rubber stamp
    p.ellipse(8, 2, 16, 9, fill=BROWN)
    p.rect(10.5, 8, 13.5, 13, fill=BROWN)
    p.poly([(5, 13), (19, 13), (19, 17), (5, 17)], fill=METAL)
    p.line([(4, 20.5), (20, 20.5)], RED, 2)


def watercolor(p):
    brush(p, tipcol=CYAN)
    p.poly([(18, 13), (21, 18), (15, 18)], fill=CYAN, col=None)
    p.ellipse(15, 15, 21, 21, fill=CYAN, col=BLUE_D, w=0.8)


def airbrush(p):
    # a spray can and its spray
    p.rect(10, 8, 19, 22, fill=RED)
    p.rect(12.5, 4, 16.5, 8, fill=METAL)
    p.rect(14, 2, 17, 4.5, fill=INK, col=None)
    for (x, y) in ((8, 3), (5, 4), (7, 6), (3, 7), (6, 9), (4, 11), (8, 12), (2, 13), (5, 15)):
        p.ellipse(x - 0.9, y - 0.9, x + 0.9, y + 0.9, fill=INK, col=None)


def line_tool(p):
    p.line([(4, 20), (20, 4)], INK, 2.2)
    p.rect(2, 18, 6, 22, fill=PAPER, w=1)
    p.rect(18, 2, 22, 6, fill=PAPER, w=1)


def curve(p):
    pts = [((1 - t) ** 3 * 3 + 3 * (1 - t) ** 2 * t * 6 + 3 * (1 - t) * t * t * 18 + t ** 3 * 21,
            (1 - t) ** 3 * 20 + 3 * (1 - t) ** 2 * t * 0 + 3 * (1 - t) * t * t * 28 + t ** 3 * 4)
           for t in [i / 24 for i in range(25)]]
    p.line(pts, INK, 2.2)


def rect_shape(p):
    p.rect(3, 5, 21, 19, fill=(120, 170, 235), w=1.8)


def ellipse_shape(p):
    p.ellipse(2, 5, 22, 19, fill=(120, 200, 120), w=1.8)


def polygon_shape(p):
    p.poly([(3, 18), (7, 4), (19, 7), (14, 12), (21, 20)], fill=(250, 200, 90), w=1.8)


def text_tool(p):
    p.text(12, 12, "T", 21, INK, serif=True)


def stampbrush(p):
    # a brush that leaves a trail of stamped stars
    for cx, cy in ((5, 19), (10, 15)):
        pts = [(cx + (3 if i % 2 == 0 else 1.3) * math.cos(math.radians(-90 + 36 * i)),
                cy + (3 if i % 2 == 0 else 1.3) * math.sin(math.radians(-90 + 36 * i))) for i in range(10)]
        p.poly(pts, fill=YELLOW, w=0.8)
    p.line([(22, 2), (16, 8)], BROWN, 3)
    p.poly([(14.5, 7.5), (16.5, 9.5), (14, 12), (12, 10)], fill=METAL)


def colors(p):
    p.rect(9, 9, 21, 21, fill=PAPER)
    p.rect(3, 3, 15, 15, fill=INK)
    p.line([(17, 3.5), (20, 3.5), (20.5, 6)], INK, 1)
    p.arrowhead((20.5, 7.5), 90, INK, 2.5)
    p.arrowhead((15.5, 3.5), 180, INK, 2.5)


def move_layer(p):
    p.line([(12, 3), (12, 21)], INK, 1.8)
    p.line([(3, 12), (21, 12)], INK, 1.8)
    for tip, d in (((12, 1.5), 270), ((12, 22.5), 90), ((1.5, 12), 180), ((22.5, 12), 0)):
        p.arrowhead(tip, d, INK, 5)


def marquee_rect(p, x0=3, y0=5, x1=21, y1=19):
    p.dashed([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def select_text(p):
    marquee_rect(p, 2, 4, 22, 20)
    p.text(12, 12.5, "A", 14, NAVY)


def move_sel(p):
    marquee_rect(p, 2, 2, 15, 13)
    p.poly([(10, 8), (10, 22), (13.5, 18.5), (16, 23), (18, 22), (15.7, 17.5), (20, 17.5)], fill=PAPER, w=1)


def invert_sel(p):
    p.rect(2, 3, 22, 21, fill=INK, col=None)
    p.ellipse(6, 7, 18, 17, fill=PAPER, col=None)
    p.dashed(ellipse_pts(12, 12, 6, 5))


def delete_sel(p):
    marquee_rect(p, 2, 3, 17, 16)
    p.line([(12, 12), (21, 21)], RED, 2.6)
    p.line([(21, 12), (12, 21)], RED, 2.6)


def area_whole(p):
    p.rect(3, 3, 21, 21, fill=PAPER, col=None)
    p.dashed([(2, 2), (22, 2), (22, 22), (2, 22)])


def area_rect(p):
    marquee_rect(p)


def area_ellipse(p):
    p.dashed(ellipse_pts(12, 12, 9.5, 7.5))


def area_poly(p):
    p.dashed([(3, 19), (8, 4), (20, 8), (15, 13), (21, 21)])


def area_text(p):
    p.text(12, 12, "T", 21, NAVY, serif=True)
    p.dashed([(4, 3), (20, 3), (20, 20), (4, 20)], w=0.9)


def area_wand(p):
    p.line([(3, 21), (14, 10)], INK, 2.4)
    p.line([(12, 12), (14, 10)], PAPER, 2.4)
    for (x, y, c) in ((18, 4, YELLOW), (20, 9, BLUE), (15, 5, BLUE), (19, 13, YELLOW)):
        p.line([(x - 2, y), (x + 2, y)], c, 1.2)
        p.line([(x, y - 2), (x, y + 2)], c, 1.2)
    p.line([(16, 8), (17.5, 6.5)], YELLOW_D, 1)


def area_line(p):
    p.dashed([(3, 18), (18, 3), (21, 6), (6, 21)])


def lasso(p):
    pts = ellipse_pts(13, 9, 9, 6)
    p.dashed(pts)
    p.line([(7, 13), (5, 17), (7, 21), (4, 22)], INK, 1.4)


def area_newtext(p):
    p.text(10, 12, "A", 17, NAVY)
    p.line([(18, 4), (18, 21)], INK, 1.3)
    p.line([(16, 4), (20, 4)], INK, 1.3)
    p.line([(16, 21), (20, 21)], INK, 1.3)


def smart_scissors(p):
    # a lasso that clings to the edge of a shape, with a magnet
    p.poly([(3, 16), (5, 5), (13, 2), (20, 6), (18, 15), (10, 18)], fill=(250, 200, 90), col=None)
    p.dashed([(3, 16), (5, 5), (13, 2), (20, 6), (18, 15), (10, 18)])
    p.line([(14, 22), (14, 17), (17, 14), (20, 17), (20, 22)], RED, 2.6)
    p.line([(14, 22), (14, 20.5)], METAL, 2.6)
    p.line([(20, 22), (20, 20.5)], METAL, 2.6)


def sel_edges(p):
    # an eye over a marquee: show or hide the selection edges
    marquee_rect(p, 2, 3, 22, 21)
    p.poly([(4, 12), (8, 8), (12, 7), (16, 8), (20, 12), (16, 16), (12, 17), (8, 16)], fill=PAPER, w=1.2)
    p.ellipse(9, 9, 15, 15, fill=BLUE, col=None)
    p.ellipse(11, 11, 13, 13, fill=INK, col=None)


def pin_tools(p):
    # a drawing pin holding the tool windows to the desktop
    p.rect(2, 8, 17, 21, fill=PAPER)
    p.rect(2, 8, 17, 11, fill=BLUE)
    p.line([(13, 11), (19, 5)], INK, 1.2)
    p.ellipse(16, 1.5, 23, 8.5, fill=RED)


def resize(p):
    p.rect(2, 8, 12, 18, fill=PAPER2)
    p.rect(2, 2, 22, 22, col=INK, w=1)
    p.line([(8, 12), (19, 5)], INK, 1.5)
    p.arrowhead((20.5, 3.5), 315, INK, 5)


def rotate(p):
    p.rect(6, 8, 18, 20, fill=PAPER2)
    p.arc(12, 14, 9, 200, 340, GREEN, 2.4)
    p.arrowhead((20.5, 10.5), 65, GREEN, 6)
    p.text(12, 14, "\u00b0", 12, INK)


def slice_(p):
    p.rect(2, 2, 22, 22, fill=(120, 170, 235))
    for v in (9, 15):
        p.line([(v, 2), (v, 22)], PAPER, 1.2)
        p.line([(2, v), (22, v)], PAPER, 1.2)
    p.line([(2, 22), (8, 16)], INK, 2)
    p.poly([(8, 16), (17, 7), (19, 9), (10, 18)], fill=METAL_L, w=1)


# the bars, their buttons in order (as the resources list them)
BARS = {
    # name: (large id, small id, pictures)
    "std": (180, 254, [new, open_, save, cut, copy, paste, undo, history, redo, zoom, zoom_1to1, fit_window,
                       print_, help_]),
    "ipstd": (6, 255, [cut, copy, paste, undo, redo, zoom, zoom_1to1, about, help_]),
    "paint": (252, 253, [dropper, eraser, paintbrush, clone, watercolor, airbrush, line_tool, curve, rect_shape,
                         ellipse_shape, polygon_shape, text_tool, stampbrush, colors]),
    # 32957 to 32968, 32971, 32972, 33125, 33086
    "sel": (228, 256, [move_layer, select_text, move_sel, invert_sel, delete_sel, area_whole, area_rect,
                       area_ellipse, area_poly, area_text, area_wand, area_line, lasso, area_newtext,
                       smart_scissors, sel_edges]),
    "tools": (246, 257, [pin_tools, resize, rotate, slice_]),
}


def render(draw, size, cell=None):
    """One picture: drawn on a transparent canvas, reduced, laid on the face grey. The grey of
    the face stays exactly the face colour wherever the picture leaves it uncovered."""
    big = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
    draw(Pen(big, size))
    small = big.resize((size, size), Image.LANCZOS)
    out = Image.new("RGB", cell or (size, size), FACE)
    px, sp = out.load(), small.load()
    for y in range(size):
        for x in range(size):
            r, g, b, a = sp[x, y]
            if a < 40:
                continue
            t = a / 255.0
            c = tuple(int(round(v * t + f * (1 - t))) for v, f in zip((r, g, b), FACE))
            if c == FACE:
                c = (c[0] + 1, c[1] + 1, c[2] + 1)  # a drawn pixel never reads as the face
            px[x, y] = c
    return out


def well(pictures, w, h):
    im = Image.new("RGB", (w * len(pictures), h), FACE)
    for i, draw in enumerate(pictures):
        im.paste(render(draw, min(w, h), (w, h)), (i * w, 0))
    return im


def program_icon(p):
    # a framed picture (sun and hills) with a brush over it
    p.rect(2, 3, 19, 19, fill=(120, 190, 240), col=INK, w=1.3)
    p.poly([(2, 19), (2, 14), (7, 10), (12, 15), (15, 12), (19, 16), (19, 19)], fill=GREEN, col=None)
    p.ellipse(12, 5, 17, 10, fill=YELLOW, col=None)
    p.rect(2, 3, 19, 19, col=INK, w=1.3)
    p.line([(23, 6), (16, 14)], BROWN, 2.8)
    p.poly([(14, 13), (17, 16), (15, 18), (12, 15)], fill=METAL, w=0.9)
    p.poly([(12, 15), (15, 18), (11, 22), (7, 23), (9, 19)], fill=RED, w=0.9)


def document_icon(p):
    page(p, 4, 2, 20, 22, 5)
    p.poly([(6, 20), (6, 15), (10, 11), (13, 14), (15, 12), (18, 15), (18, 20)], fill=GREEN, col=None)
    p.ellipse(12, 7, 16, 11, fill=YELLOW, col=None)


def icon_image(draw, size):
    big = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
    draw(Pen(big, size))
    return big.resize((size, size), Image.LANCZOS)


def write_ico(path, draw, sizes=(16, 32, 48)):
    """A Windows icon of 32-bit images (the alpha channel and a 1-bit mask of it)."""
    entries, blobs = [], []
    for s in sizes:
        im = icon_image(draw, s)
        px = im.load()
        xor = bytearray()
        for y in range(s - 1, -1, -1):
            for x in range(s):
                r, g, b, a = px[x, y]
                xor += bytes((b, g, r, a))
        row = ((s + 31) // 32) * 4
        mask = bytearray()
        for y in range(s - 1, -1, -1):
            bits = bytearray(row)
            for x in range(s):
                if px[x, y][3] < 128:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        header = struct.pack("<IiiHHIIiiII", 40, s, s * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        blobs.append(header + bytes(xor) + bytes(mask))
    offset = 6 + 16 * len(sizes)
    out = io.BytesIO()
    out.write(struct.pack("<HHH", 0, 1, len(sizes)))
    for s, blob in zip(sizes, blobs):
        out.write(struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(blob), offset))
        offset += len(blob)
    for blob in blobs:
        out.write(blob)
    with open(path, "wb") as f:
        f.write(out.getvalue())


def splash():
    w, h = 456, 278
    im = Image.new("RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            t = x / (w - 1)
            px[x, y] = (int(20 + 40 * t), int(40 + 90 * (y / (h - 1))), int(120 + 120 * t))
    # the program's picture, large, at the right
    art = icon_image(program_icon, 144)
    im.paste(art, (290, 24), art)
    d = ImageDraw.Draw(im)
    try:
        big = ImageFont.truetype("DejaVuSans-Bold.ttf", 44)
        small = ImageFont.truetype("DejaVuSans.ttf", 16)
    except OSError:
        big = small = ImageFont.load_default()
    d.text((28, 150), "Lumivex 5.0", fill=(255, 255, 255), font=big)
    d.text((30, 206), "Image editor", fill=(230, 230, 255), font=small)
    d.text((30, 230), "Zelko Imaging", fill=(230, 230, 255), font=small)
    d.rectangle((0, 0, w - 1, h - 1), outline=(0, 0, 0))
    return im.convert("P", palette=Image.ADAPTIVE, colors=256)


def sheet(path, folder):
    """Every bar's image well as the program carries it (the BMP files in `folder`), in both
    sizes, enabled and disabled, doubled in size, with the bars' resource ids."""
    try:
        font = ImageFont.truetype("DejaVuSans.ttf", 13)
    except OSError:
        font = ImageFont.load_default()
    rows = []
    for name, (large, small, pictures) in BARS.items():
        for rid, (w, h) in ((large, (24, 24)), (small, (17, 16))):
            im = Image.open("%s/bar%d.bmp" % (folder, rid)).convert("RGB")
            scaled = im.resize((im.width * 2, im.height * 2), Image.NEAREST)
            # the bars' disabled look: each pixel half-way toward the face colour
            dis = Image.blend(scaled, Image.new("RGB", scaled.size, FACE), 0.5)
            rows.append(("%d (%d x %d)" % (rid, w, h), scaled, dis))
    label_w, gap = 110, 10
    widest = max(r[1].width for r in rows)
    width = label_w + widest * 2 + gap * 3
    height = sum(r[1].height + gap for r in rows) + gap + 20
    out = Image.new("RGB", (width, height), FACE)
    d = ImageDraw.Draw(out)
    x_dis = label_w + widest + gap * 2
    d.text((label_w, 4), "enabled", fill=INK, font=font)
    d.text((x_dis, 4), "disabled", fill=INK, font=font)
    y = 24
    for label, en, dis in rows:
        d.text((gap, y + en.height // 2 - 7), label, fill=INK, font=font)
        out.paste(en, (label_w, y))
        out.paste(dis, (x_dis, y))
        y += en.height + gap
    out.save(path)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--sheet":
        sheet(sys.argv[2], sys.argv[3])
        return
    for name, (large, small, pictures) in BARS.items():
        well(pictures, 24, 24).save("bar%d.bmp" % large)
        well(pictures, 17, 16).save("bar%d.bmp" % small)
    splash().save("splash309.bmp")
    pat = Image.new("RGB", (8, 8))
    for y in range(8):
        for x in range(8):
            pat.putpixel((x, y), (255, 255, 255) if (x + y) % 2 == 0 else (255, 0, 0))
    pat.save("pattern207.bmp")
    write_ico("lvex180.ico", program_icon)
    write_ico("lvex181.ico", document_icon)
    icon_image(program_icon, 48).save("lvex50.png")


if __name__ == "__main__":
    main()
