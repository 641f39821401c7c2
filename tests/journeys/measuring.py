"""Measuring regions of a picture given on the command line: in the Measure window (Tools >
Measure...) with its area type, a rectangle dragged on the picture with the window's rectangle
element shows its outline there and measures its area; a second one dragged with Shift adds
its area (Shift let go as the drag starts); after Selection > Deselect, one click with the magic wand element on a block of one
colour measures that block. With its distance type, two clicks on a layered picture whose
active layer is a small one in its middle show the segment's striped line and a cross at each
end, anywhere on the picture; a point dragged elsewhere takes the line along and changes the
length. Copy puts each result on the CLIPBOARD, where another program reads it."""
import re
import time

import numpy as np

from lvjourney import clipboard_text, journey, load_rgb, psd_file, run, start_shown, wait_for

BLOCK = (200, 40, 280, 100)  # the red block, in picture pixels (right and bottom past the last)
RECT = (30, 130, 130, 190)   # dragged from corner to corner on the grey
MORE = (40, 20, 90, 60)      # the second one, apart from the first

# places in the Measure window (its own caption included), from its top-left corner
AREA_TYPE = (338, 40)        # the measure types' fifth picture: area
RECT_ELEMENT = (24, 106)     # the region elements' first picture: rectangle
WAND_ELEMENT = (163, 106)    # and their last: the magic wand
AUTO = (25, 278)             # Measuring: "&Auto"
COPY = (48, 240)             # the result's "C&opy"
RESULT = (10, 192, 176, 224)  # inside the result's text box (left, top, right, bottom)
DISTANCE_TYPE = (256, 40)    # the measure types' second picture: distance
SEGMENT_START = (138, 260)   # with the distance type: Measuring "&Start"
SEGMENT_COPY = (48, 211)     # and the result's "C&opy"
TOP_ROW = (150, 113)         # the Layer Palette's first row (the top layer), from its top-left corner


def area_copied(d, w, want, what):
    """Copy, then the area the CLIPBOARD tells, which must be `want` square pixels."""
    got = []

    def copied():
        w.click(*COPY)
        got[:] = [clipboard_text(d)]
        m = re.search(r"Area = ([0-9.]+) pixels", got[0])
        return m and abs(float(m.group(1)) - want) < 0.5
    d.check(wait_for(copied, 10, step=0.5), "%s: the result copied is %r, not an area of %d pixels" % (what, got and got[0], want))


def outline_on(d, at, px, r, what):
    """The picture shows an outline along the rectangle's edges and nothing changed well inside."""
    x0, y0, x1, y1 = r

    def drawn():
        a = d.grab((at[0], at[1], px.shape[1], px.shape[0]))
        diff = np.any(a != px, axis=2)
        edges = np.concatenate([diff[y0, x0 + 2:x1 - 2], diff[y1 - 1, x0 + 2:x1 - 2],
                                diff[y0 + 2:y1 - 2, x0], diff[y0 + 2:y1 - 2, x1 - 1]])
        return edges.mean() > 0.3 and not diff[y0 + 4:y1 - 4, x0 + 4:x1 - 4].any()
    d.check(wait_for(drawn, 10, step=0.3), "%s: no outline shows along %s on the picture" % (what, r))


@journey
def areas_drawn_added_and_picked_with_the_wand(d):
    pic = d.fixture("block.png", "-size", "320x240", "xc:gray50", "-fill", "red", "-draw",
                    "rectangle %d,%d %d,%d" % (BLOCK[0], BLOCK[1], BLOCK[2] - 1, BLOCK[3] - 1), "-depth", "8",
                    "-define", "png:color-type=2")
    px = load_rgb(pic)
    p, main, at = start_shown(d, pic, px)

    d.menu("t", "m")  # Tools > Measure...
    w = d.find(r"^Measure$")
    time.sleep(0.5)
    d.palettes_aside(main)  # off the picture
    d.check(wait_for(lambda: w.rect()[0] > at[0] + px.shape[1], 5), "the Measure window stays over the picture")
    time.sleep(0.5)

    def auto_on():
        """The area type, its rectangle element and Auto chosen, as a user makes sure by looking:
        the window moved aside takes clicks once the program has it where it shows."""
        w.click(*AREA_TYPE)
        time.sleep(0.3)
        w.click(*RECT_ELEMENT)
        time.sleep(0.3)
        w.click(*AUTO)
        # the radio button's dot, left of its text
        return wait_for(lambda: (w.grab()[AUTO[1] - 2:AUTO[1] + 3, AUTO[0] - 6:AUTO[0] - 1] < 60).all(axis=2).any(), 3)
    d.check(wait_for(auto_on, 20, step=0.5), "Auto does not show chosen in the Measure window")

    def result_box():
        return w.grab()[RESULT[1]:RESULT[3], RESULT[0]:RESULT[2]]
    no_value = result_box()

    # a rectangle dragged on the picture: its outline, its area
    d.drag(at[0] + RECT[0], at[1] + RECT[1], at[0] + RECT[2], at[1] + RECT[3])
    outline_on(d, at, px, RECT, "the rectangle dragged")
    d.check(wait_for(lambda: (result_box() != no_value).any(axis=2).sum() > 50, 10),
            "the Measure window's result box still shows what it showed before the rectangle was dragged")
    area_copied(d, w, (RECT[2] - RECT[0]) * (RECT[3] - RECT[1]), "the rectangle dragged")

    # another started with Shift held adds its area (Shift let go before the drag, which it
    # would make square)
    d.move(at[0] + MORE[0], at[1] + MORE[1])
    d.xdo("keydown", "shift")
    d.xdo("mousedown", "1")
    d.xdo("keyup", "shift")
    for i in range(1, 9):
        d.move(at[0] + MORE[0] + (MORE[2] - MORE[0]) * i // 8, at[1] + MORE[1] + (MORE[3] - MORE[1]) * i // 8)
        time.sleep(0.02)
    d.xdo("mouseup", "1")
    outline_on(d, at, px, MORE, "the rectangle added with Shift")
    area_copied(d, w, (RECT[2] - RECT[0]) * (RECT[3] - RECT[1]) + (MORE[2] - MORE[0]) * (MORE[3] - MORE[1]),
                "the two rectangles")

    # no region, then the wand clicked on the block: the block's area
    main.click(10, 10)  # the main window's caption: the menus' keys go to it
    d.menu("s", "d")    # Selection > Deselect
    d.check(wait_for(lambda: np.array_equal(d.grab((at[0], at[1], px.shape[1], px.shape[0])), px), 10),
            "Deselect leaves outlines on the picture")
    w.click(*WAND_ELEMENT)
    time.sleep(0.3)
    d.click(at[0] + (BLOCK[0] + BLOCK[2]) // 2, at[1] + (BLOCK[1] + BLOCK[3]) // 2)
    outline_on(d, at, px, BLOCK, "the wand's region")
    area_copied(d, w, (BLOCK[2] - BLOCK[0]) * (BLOCK[3] - BLOCK[1]), "the wand's region")


def segment_drawn(d, at, px, a, b, what):
    """The picture shows the line from `a` to `b` in the stripes' black and white (the picture has
    neither), and a cross at each end (changed pixels around the point off the line's way), and
    nothing changed well away from them."""
    (ax, ay), (bx, by) = a, b
    n = int(max(abs(bx - ax), abs(by - ay)))

    def drawn():
        g = d.grab((at[0], at[1], px.shape[1], px.shape[0]))
        diff = np.any(g != px, axis=2)
        stripe = np.all(g < 40, axis=2) | np.all(g > 215, axis=2)
        # the line, sampled between the crosses: a stripe pixel within one of each sample
        steps = range(n // 8, n - n // 8)
        on_line = sum(1 for i in steps if stripe[ay + (by - ay) * i // n - 1:ay + (by - ay) * i // n + 2,
                                                 ax + (bx - ax) * i // n - 1:ax + (bx - ax) * i // n + 2].any())
        # each cross's arm on the far side from the other point: its row beyond the point
        arms = []
        for (x, y), ox in (((ax, ay), bx), ((bx, by), ax)):
            side = range(x - 12, x - 2) if ox > x else range(x + 3, x + 13)
            arms.append(int(sum(diff[y - 1:y + 2, c].any() for c in side if 0 <= c < diff.shape[1])))
        away = diff.copy()
        x0, x1 = min(ax, bx) - 16, max(ax, bx) + 20
        y0, y1 = min(ay, by) - 15, max(ay, by) + 21
        away[max(0, y0):y1, max(0, x0):x1] = False
        return on_line >= 0.9 * len(steps) and min(arms) >= 5 and not away.any()
    d.check(wait_for(drawn, 10, step=0.3),
            "%s: no striped line from %s to %s with a cross at each end shows on the picture" % (what, a, b))


def length_copied(d, w, want, what):
    """Start, then Copy: the CLIPBOARD tells the length `want` in pixels."""
    got = []

    def copied():
        w.click(*SEGMENT_START)
        time.sleep(0.3)
        w.click(*SEGMENT_COPY)
        got[:] = [clipboard_text(d)]
        m = re.search(r"Length = ([0-9.]+) pixels", got[0])
        return m and abs(float(m.group(1)) - want) < 0.01
    d.check(wait_for(copied, 10, step=0.5), "%s: the result copied is %r, not a length of %.4f pixels"
            % (what, got and got[0], want))


@journey
def a_segment_drawn_over_a_small_layer_and_a_point_moved(d):
    base = np.full((300, 400, 3), 128, np.uint8)
    base[0:20, 0:20] = (255, 255, 0)
    base[250:290, 300:380] = (0, 0, 255)
    top = np.zeros((80, 120, 3), np.uint8)
    top[..., 1] = 160
    px = base.copy()
    px[90:170, 140:260] = top
    pic = psd_file(d.work + "/layers.psd", [("Back", base), ("Top", top)], merged=px, places=[(0, 0), (140, 90)])
    p, main, at = start_shown(d, pic, px)

    pal = d.find(r"^Layer Palette$")
    time.sleep(0.5)

    def top_active():
        pal.click(*TOP_ROW)
        return wait_for(lambda: main.title().endswith("[Top]"), 2)
    d.check(wait_for(top_active, 10, step=0.5), "the top layer does not become the active one: %r" % main.title())
    main.click(10, 10)  # the main window's caption: the menus' keys go to it
    d.menu("t", "m")  # Tools > Measure...
    w = d.find(r"^Measure$")
    # the window at its full size before it is put aside (a loaded machine lays it out late, and
    # a window put aside at a smaller size would reach past the screen's edge once it grows)
    sizes = []
    wait_for(lambda: sizes.append(w.rect()[2:]) or (len(sizes) >= 3 and sizes[-1] == sizes[-2] == sizes[-3]), 10,
             step=0.3)
    d.palettes_aside(main)  # off the picture
    d.check(wait_for(lambda: w.rect()[0] > at[0] + px.shape[1], 5), "the Measure window stays over the picture")
    time.sleep(0.5)
    w.click(*DISTANCE_TYPE)
    time.sleep(0.5)
    wx, _, ww, wh = w.rect()
    d.check(wx + ww <= d.screen[0] and wh > SEGMENT_START[1], "the Measure window is not whole on the screen: %r"
            % (w.rect(),))

    # two clicks, both away from the small layer, which covers 140 to 260 by 90 to 170
    a, b = (50, 50), (200, 250)
    d.click(at[0] + a[0], at[1] + a[1])
    time.sleep(0.3)
    d.click(at[0] + b[0], at[1] + b[1])
    segment_drawn(d, at, px, a, b, "two points placed")
    length_copied(d, w, 250.0, "two points placed")

    # the first point dragged 50 pixels down: the line follows, the length changes
    moved = (50, 100)
    d.drag(at[0] + a[0], at[1] + a[1], at[0] + moved[0], at[1] + moved[1])
    segment_drawn(d, at, px, moved, b, "the first point dragged down")
    length_copied(d, w, 150 * 2 ** 0.5, "the first point dragged down")


if __name__ == "__main__":
    run(__file__)
