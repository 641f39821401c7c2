"""Painting as a user does it: a colour typed into the Select color window, a brush stroke, the
eraser, a colour fill and a gradient fill of selected rectangles; a new layer filled, set to
Multiply at 50 % in the Layers palette, painted on and painted in its mask, then hidden; the
picture saved as a layered file and as a flat PNG. What the screen shows and what the files hold
(read by psd-tools and PIL) are checked pixel for pixel against the blend and compositing rules;
then Preferences and the colours hold after a restart. The water colour's page and its two types.
Ctrl+Z and Ctrl+W pressed while the brush is held down wait for the stroke. The dropper tells the
colour and position under the pointer in the status bar and picks the pixel clicked."""
import os
import re
import time

import numpy as np
from PIL import Image

from lvjourney import dismiss_splash, journey, load_rgb, run, shows, wait_for

W, H = 300, 220
WHITE, BLACK = (255, 255, 255), (0, 0, 0)
A, B = (200, 40, 120), (100, 150, 200)  # the bottom layer's colour, the top layer's
KEPT = (12, 34, 56)  # the foreground colour left at the end, to be there after a restart
# the Paint bar docked at the left of the main window: its first button's centre and the button
# pitch (buttons: dropper, eraser, paint brush, ...), the foreground well of its colour control
PAINT_BAR, PITCH, ERASER, BRUSH = (23, 98), 23, 1, 2
FORE_WELL = (19, 388)
ORIGIN = (66, 135)  # the picture's top left on the screen, its window where the program puts it
# the Layers palette: its Blending menu, its Opacity field, the first row's lamp and mask thumbnail
BLENDING, OPACITY, LAMP, MASK_THUMB = (85, 26), (203, 54), (22, 111), (147, 111)
APPEARANCE_TAB = (276, 62)  # in the Preferences sheet (its tabs in two rows)


def mix(r, d, c):
    """A layer colour r over d at coverage c (the row compositor's rounding down)."""
    return tuple((a * c + b * (255 - c)) // 255 for a, b in zip(r, d))


def multiply(s, d):
    return tuple(a * b // 255 for a, b in zip(s, d))


HALF = (50 * 255 + 127) // 100  # 50 % as the layer's opacity byte


def gradient_rows(fore, back, n):
    """A vertical gradient fill of n rows, top first: the ramp's entry i is (back x i + fore x
    (n - i)) / n, counted along the work area's rows, which run upward: the foreground is at the
    bottom."""
    return [tuple((b * i + f * (n - i)) // n for f, b in zip(fore, back)) for i in range(n)][::-1]


class Painter:
    def __init__(self, d, main):
        self.d, self.main = d, main
        self.ox, self.oy = ORIGIN

    def at(self, x, y):
        """The colour the screen shows at a picture point."""
        return tuple(int(v) for v in self.d.grab((self.ox + x, self.oy + y, 1, 1))[0, 0])

    def shows(self, want, timeout=10):
        """Waits until every picture point shows its colour ({(x, y): colour}); the colours
        last seen where they differ."""
        seen = {}

        def ok():
            seen.clear()
            seen.update({p: self.at(*p) for p in want})
            return all(seen[p] == c for p, c in want.items())
        wait_for(ok, timeout, step=0.2)
        return {p: (seen[p], c) for p, c in want.items() if seen[p] != c}

    def expect(self, step, want, timeout=10):
        wrong = self.shows(want, timeout)
        self.d.check(not wrong, "after %s the picture shows (point: seen, wanted) %r" % (step, wrong))

    def screen(self, x, y):
        return self.ox + x, self.oy + y

    def tool(self, i):
        mx, my, _, _ = self.main.rect()
        self.d.click(mx + PAINT_BAR[0], my + PAINT_BAR[1] + i * PITCH)
        time.sleep(0.3)

    def stroke(self, x0, y0, x1, y1):
        self.d.drag(*self.screen(x0, y0), *self.screen(x1, y1), steps=12)

    def focus(self):
        """A click on the image window's caption: the keys go to the image."""
        self.d.click(self.ox + 60, self.oy - 10)
        time.sleep(0.3)

    def select(self, x0, y0, x1, y1):
        self.focus()
        self.d.key("ctrl+d")
        self.d.menu("s", "Return")  # Selection > Rectangle
        time.sleep(0.3)
        self.d.drag(*self.screen(x0, y0), *self.screen(x1, y1))
        time.sleep(0.3)

    def fill(self, keys, caption):
        """Tools > Fill area > the item, its window's Apply (Return)."""
        self.focus()
        self.d.menu("t", "f", "Return", keys)
        self.d.find(caption, 10)
        time.sleep(0.5)
        for _ in range(3):  # the window may be made anew once shown: the latest one
            try:
                self.d.find(caption, 10).activate()
                break
            except Exception:
                time.sleep(0.5)
        self.d.key("Return")

    def colour(self, rgb):
        """The foreground well clicked, the red, green and blue values typed into the Select
        color window, the window closed: the well shows the colour."""
        d = self.d
        mx, my, _, _ = self.main.rect()
        d.click(mx + FORE_WELL[0], my + FORE_WELL[1])
        sc = d.find(r"^Select color$", 10)
        d.xdo("windowmove", "--sync", str(sc.id), "420", "700")  # off the picture and the Paint bar
        time.sleep(0.3)
        for k, v in zip("rgb", rgb):
            d.key("alt+" + k, "ctrl+a")
            d.type(str(v))
            time.sleep(0.15)
        sx, sy, _, _ = sc.rect()
        # the slider's right arrow stands at the value only: the places it passed while the
        # digits came are erased
        rows = []

        def one_arrow():
            dark = np.nonzero(np.all(d.grab((sx + 246, sy + 30, 5, 200)) < 80, axis=2).any(axis=1))[0]
            rows[:] = dark.tolist()
            return len(dark) > 0 and dark.max() - dark.min() <= 14
        d.check(wait_for(one_arrow, 5), "the Select color slider shows arrows at rows %r" % (rows,))
        d.click(sx + 320, sy + 250)  # Close
        d.check(wait_for(lambda: not d.windows(r"^Select color$"), 5), "Close left the Select color window")
        self.well_shows(rgb)

    def well_shows(self, rgb):
        mx, my, _, _ = self.main.rect()
        got = []
        ok = wait_for(lambda: got.append(tuple(int(v) for v in self.d.grab(
            (mx + FORE_WELL[0] + 2, my + FORE_WELL[1] + 2, 1, 1))[0, 0])) or got[-1] == tuple(rgb), 5)
        self.d.check(ok, "the foreground well shows %r, not %r" % (got[-1:], rgb))

    def save_as(self, path):
        self.focus()
        self.d.menu("f", "a")
        self.d.find(r"^Save As$", 10)
        time.sleep(0.3)
        self.d.type(path)
        self.d.key("Return")
        self.d.check(wait_for(lambda: os.path.exists(path) and self.d.windows(r"^Lumivex.* - %s" % re.escape(
            os.path.basename(path))), 20), "Save As did not write %s" % path)
        time.sleep(0.5)


def tidy(d):
    """Palettes that open over the picture moved aside."""
    for title, x, y in ((r"^Paint Attributes", 700, 560), (r"^Macros", 1100, 900)):
        for w in d.windows(title):
            d.xdo("windowmove", "--sync", str(w.id), str(x), str(y))


def close_unsaved(d, main, p):
    """The main window's close box; the macro recorder's question about its untitled macro (and
    any other about saving) answered No."""
    main.close_box()
    for _ in range(4):
        if p.wait_exit(3) is not None:
            break
        for w in d.windows(r"^Lumivex$"):
            if 0 < w.rect()[2] < 800:
                w.activate()
                d.key("n")
    return p.wait_exit(30)


def ini_value(path, section, key):
    text = open(path, errors="replace").read()
    m = re.search(r"^\[%s\]\n(?:(?!\[).*\n)*?%s=(.*)$" % (re.escape(section), re.escape(key)), text, re.M)
    return m.group(1).strip() if m else None


@journey
def paint_layers_and_files(d):
    png = os.path.join(d.work, "white.png")
    Image.new("RGB", (W, H), WHITE).save(png)
    p = d.start(png)
    main = d.main_window(60)
    dismiss_splash(d)
    tidy(d)
    t = Painter(d, main)
    d.check(wait_for(lambda: t.at(0, 0) == WHITE and t.at(W - 1, H - 1) == WHITE and t.at(-1, -1) != WHITE
                     and t.at(W, H - 1) != WHITE, 10), "the picture does not show at %r" % (ORIGIN,))

    # a brush stroke in the colour typed, along the top; the eraser "To background" across it
    t.colour(A)
    t.tool(BRUSH)
    t.stroke(20, 20, 180, 20)
    t.expect("the brush stroke", {(20, 20): A, (100, 20): A, (180, 20): A, (100, 16): A, (100, 24): A,
                                  (100, 5): WHITE, (100, 35): WHITE, (195, 20): WHITE})
    t.tool(ERASER)
    attrs = d.find(r"^Paint Attributes - Eraser")
    ax, ay, _, _ = attrs.rect()
    d.click(ax + 114, ay + 178)  # the "Erase:" list
    time.sleep(0.4)
    d.key("Down", "Down", "Return")  # "To background"
    time.sleep(0.3)
    t.stroke(100, 5, 100, 35)
    t.expect("erasing to the background", {(100, 20): WHITE, (90, 20): A, (110, 20): A})

    # the left part filled with the colour, a vertical gradient from it to white below right
    t.select(0, 50, 150, 220)
    t.fill("c", r"^Color Fill")
    t.expect("the colour fill", {(2, 52): A, (147, 217): A, (75, 130): A, (153, 130): WHITE, (75, 47): WHITE})
    t.select(160, 160, 300, 220)
    t.fill("g", r"^Gradient Fill")
    ramp = gradient_rows(A, WHITE, 60)
    t.expect("the gradient fill", {(x, 160 + i): ramp[i] for i in (2, 30, 57) for x in (162, 297)})

    # a new layer, filled with B over the middle, Multiply at 50 % from the Layers palette
    t.focus()
    d.key("ctrl+d")
    before = {w.id for w in d.windows()}
    d.menu("l", "n", "Return")  # Layer > New > New Layer
    d.check(wait_for(lambda: [w for w in d.windows() if w.id not in before], 10), "New Layer opened no window")
    d.key("Return")
    d.check(d.gone(r"^New layer$", 10), "the New layer dialog stays after Return")
    t.colour(B)
    t.select(100, 50, 300, 150)
    t.fill("c", r"^Color Fill")
    t.expect("filling the new layer", {(120, 100): B, (200, 100): B, (75, 100): A})
    pal = d.find(r"^Layer Palette$")
    pal.click(*BLENDING)
    d.check(wait_for(lambda: d.popups(8), 5), "the palette's Blending menu did not open")
    d.key("m")  # Multiply
    t.expect("Multiply", {(120, 100): multiply(B, A), (200, 100): B})
    px, py, _, _ = pal.rect()
    d.xdo("mousemove", str(px + OPACITY[0]), str(py + OPACITY[1]), "click", "--repeat", "2", "1")
    d.key("ctrl+a")
    d.type("50")
    d.key("Return")
    over_a, over_white = mix(multiply(B, A), A, HALF), mix(B, WHITE, HALF)
    t.expect("opacity 50 %", {(120, 100): over_a, (200, 100): over_white, (75, 100): A})

    # painted on the layer in black: the paint goes through the layer's mode and opacity
    t.colour(BLACK)
    t.focus()
    d.key("ctrl+d")
    t.tool(BRUSH)
    t.stroke(110, 80, 290, 80)
    black_a, black_white = mix(BLACK, A, HALF), mix(BLACK, WHITE, HALF)
    t.expect("a black stroke on the Multiply layer at 50 %", {(120, 80): black_a, (200, 80): black_white,
                                                              (120, 100): over_a, (200, 100): over_white})

    # the layer's mask chosen in its row and painted in black: the layer goes where it went
    pal.click(*MASK_THUMB)
    time.sleep(0.5)
    t.stroke(110, 120, 290, 120)
    t.expect("a black stroke in the layer's mask", {(120, 120): A, (200, 120): WHITE,
                                                     (120, 100): over_a, (200, 100): over_white})

    layered = os.path.join(d.work, "layers.psd")
    t.save_as(layered)
    from psd_tools import PSDImage
    psd = PSDImage.open(layered)
    layers = list(psd)
    d.check(len(layers) == 2, "the layered file holds %d layers" % len(layers))
    top = layers[1]
    d.check(top.blend_mode.name == "MULTIPLY" and top.opacity == HALF and top.visible,
            "the top layer is saved as %s at %d (visible %s), not Multiply at %d"
            % (top.blend_mode, top.opacity, top.visible, HALF))
    a = np.asarray(top.topil().convert("RGBA"))
    bx, by = top.bbox[:2]
    d.check(tuple(a[100 - by, 120 - bx]) == B + (255,) and tuple(a[80 - by, 120 - bx]) == BLACK + (255,)
            and a[120 - by, 120 - bx][3] == 0 and a[30 - by, 30 - bx][3] == 0,
            "the top layer's pixels are saved as %r" % ([tuple(a[y - by, 120 - bx]) for y in (100, 80, 120)],))
    merged = np.asarray(psd.topil().convert("RGB"))
    for (x, y), want in {(120, 100): over_a, (200, 100): over_white, (120, 80): black_a, (200, 80): black_white,
                         (120, 120): A, (200, 120): WHITE, (100, 20): WHITE, (20, 20): A}.items():
        d.check(tuple(int(v) for v in merged[y, x]) == want,
                "the layered file's merged picture has %r at %r, not %r" % (tuple(merged[y, x]), (x, y), want))

    # the layer hidden by its lamp, saved flat: only the bottom layer
    pal.click(*LAMP)
    t.expect("hiding the layer", {(120, 100): A, (200, 100): WHITE, (200, 80): WHITE})
    flat = os.path.join(d.work, "flat.png")
    t.save_as(flat)
    f = np.asarray(Image.open(flat).convert("RGB"))
    want = np.full((H, W, 3), 255, np.uint8)
    want[50:220, 0:150] = A
    for i, c in enumerate(ramp):
        want[160 + i, 160:300] = c
    got = f.copy()
    got[:45] = want[:45]  # the brush and eraser strokes: their rows checked apart
    d.check((got == want).all(), "the flat PNG differs from the bottom layer at %d pixels"
            % int((got != want).any(axis=2).sum()))
    d.check(tuple(f[20, 20]) == A and tuple(f[20, 180]) == A and tuple(f[20, 100]) == WHITE
            and tuple(f[5, 100]) == WHITE, "the flat PNG's top rows hold %r" % ([tuple(f[20, x]) for x in (20, 100, 180)],))

    # Preferences: the undo depth and the ruler unit; a foreground colour; all there after a restart
    t.colour(KEPT)
    d.key("ctrl+k")
    sheet = d.find(r"^Preferences$", 10)
    time.sleep(0.4)
    sx, sy, _, _ = sheet.rect()
    d.xdo("mousemove", str(sx + 260), str(sy + 240), "click", "--repeat", "2", "1")  # the undo depth
    d.key("ctrl+a")
    d.type("25")
    sheet.click(*APPEARANCE_TAB)
    time.sleep(0.4)
    d.key("alt+u", "i")  # "Rulers units:" Inches
    time.sleep(0.2)
    d.key("Return")
    d.check(d.gone(r"^Preferences$", 5), "OK left the Preferences open")
    d.check(close_unsaved(d, main, p) == 0, "the program did not end with status 0 when its window closed")
    d.check(ini_value(p.ini, "LoadOptions", "CreateBackup") == "25" and ini_value(p.ini, "Rulers", "units") == "inches",
            "the settings file holds the undo depth %r and the ruler unit %r"
            % (ini_value(p.ini, "LoadOptions", "CreateBackup"), ini_value(p.ini, "Rulers", "units")))
    q = d.start(folder=p.folder)
    main = d.main_window(60)
    dismiss_splash(d)
    Painter(d, main).well_shows(KEPT)
    d.check(close_unsaved(d, main, q) == 0, "the second start did not end with status 0")
    held = [ini_value(q.ini, "LoadOptions", "CreateBackup"), ini_value(q.ini, "Rulers", "units"),
            [ini_value(q.ini, "FORE", k) for k in "RGB"]]
    d.check(held == ["25", "inches", [str(v) for v in KEPT]],
            "after a restart the settings file holds the undo depth, ruler unit and foreground %r" % (held,))


WATER = 4  # the Paint bar's Water color button


@journey
def the_dropper_button_double_clicked(d):
    """A double click on the Paint bar's dropper button opens the Select color window and picks
    nothing (the second press is the button's, not a pick of the screen under it)."""
    png = os.path.join(d.work, "white.png")
    Image.new("RGB", (W, H), WHITE).save(png)
    d.start(png)
    main = d.main_window(60)
    dismiss_splash(d)
    tidy(d)
    t = Painter(d, main)
    t.colour(A)
    mx, my, _, _ = main.rect()

    def well():
        return tuple(int(v) for v in d.grab((mx + FORE_WELL[0] + 2, my + FORE_WELL[1] + 2, 1, 1))[0, 0])
    d.check(wait_for(lambda: well() == A, 5), "the foreground well shows %r, not the colour typed" % (well(),))
    d.xdo("mousemove", str(mx + PAINT_BAR[0]), str(my + PAINT_BAR[1]), "click", "--repeat", "2", "--delay", "80", "1")
    d.check(wait_for(lambda: d.windows(r"^Select color$"), 5),
            "a double click on the dropper button opened no Select color window")
    time.sleep(0.5)
    d.check(well() == A, "the double click on the dropper button picked %r" % (well(),))


def ink_columns(a):
    """The columns of a status-bar pane that show text (dark on the face)."""
    return np.nonzero(np.all(a < 100, axis=2).any(axis=0))[0]


@journey
def the_dropper_tells_the_colour_under_the_pointer(d):
    """With the Paint bar's dropper the status bar follows the pointer: over a ramp whose pixel
    (x, y) is (x, y, 128) it shows the pointer's position as without the dropper and the text
    "R=x, G=y, B=128, Opacity=255" (a step right changes only the red number, a step down only
    the green one, further right than the red); over the grey workspace "R=128, G=128, B=128",
    the same text without the opacity. A click over the picture makes its pixel the foreground
    colour, and the bar tells of the picture again."""
    ys, xs = np.mgrid[0:200, 0:256]
    png = os.path.join(d.work, "ramp.png")
    Image.fromarray(np.dstack([xs, ys, np.full_like(xs, 128)]).astype(np.uint8)).save(png)
    d.start(png)
    main = d.main_window(60)
    dismiss_splash(d)
    tidy(d)
    t = Painter(d, main)
    t.expect("the start", {(40, 30): (40, 30, 128), (200, 150): (200, 150, 128)})
    mx, my, mw, mh = main.rect()

    def pane(k):
        """Pane 1 (the pointer's position) or pane 2 (the picture's description), inside their
        borders."""
        x, w = (mx + mw // 2 + 10, 96) if k == 1 else (mx + mw // 2 + 113, mw // 2 - 150)
        return d.grab((x, my + mh - 19, w, 14))

    def over(x, y, steps=4):
        """The pointer moved in small steps onto the picture's pixel, the panes then."""
        sx, sy = t.screen(x, y)
        for i in range(steps, -1, -1):
            d.move(sx - i, sy - i)
            time.sleep(0.05)
        time.sleep(0.5)
        return pane(1), pane(2)

    def settled(x, y):
        """The panes once they stay the same over the pixel."""
        last = [over(x, y)]

        def same():
            now = (pane(1), pane(2))
            ok = all(np.array_equal(a, b) for a, b in zip(now, last[0]))
            last[0] = now
            return ok
        wait_for(same, 5, step=0.3)
        return last[0]

    plain, description = settled(128, 128)
    d.check(len(ink_columns(plain)) > 0, "without the dropper pane 1 shows no position over the picture")
    t.tool(0)  # the dropper
    pos, a = settled(128, 128)
    d.check(np.array_equal(pos, plain), "with the dropper pane 1 does not show the pointer's position")
    d.check(not np.array_equal(a, description), "with the dropper pane 2 still tells of the picture, not its colour")
    _, right = settled(129, 128)
    _, down = settled(128, 129)
    red = np.nonzero(np.any(a != right, axis=(0, 2)))[0]
    green = np.nonzero(np.any(a != down, axis=(0, 2)))[0]
    d.check(len(red) and len(green) and red.max() < green.min() and ink_columns(a).max() > green.max() + 40,
            "pane 2 does not show R=128, G=128, B=128, Opacity=255 with the red number following the "
            "pointer's x and the green one its y (columns changed: %r, %r)" % (red.tolist(), green.tolist()))
    _, again = settled(128, 128)
    d.check(np.array_equal(again, a), "pane 2 shows another text over the same pixel again")

    # the workspace right of the image window, grey (128, 128, 128)
    wx, wy = mx + 700, my + 500
    d.check(tuple(d.grab((wx, wy, 1, 1))[0, 0]) == (128, 128, 128), "the workspace is not grey at (%d, %d)" % (wx, wy))
    for i in range(4, -1, -1):
        d.move(wx - 3 * i, wy)
        time.sleep(0.05)
    ws = []
    wait_for(lambda: ws.append(pane(2)) or (len(ink_columns(ws[-1])) and not np.array_equal(ws[-1], description)), 5)
    cols = ink_columns(ws[-1])
    d.check(len(cols) and np.array_equal(ws[-1][:, :cols.max() + 1], a[:, :cols.max() + 1])
            and ink_columns(a).max() > cols.max() + 40,
            "over the grey workspace pane 2 does not show the text of (128, 128, 128) without an opacity")
    d.check(len(ink_columns(pane(1))) == 0, "over the workspace pane 1 still shows a position")

    # a click over the pixel (60, 90): the foreground colour, the picture's description again
    over(60, 90)
    d.xdo("click", "1")
    t.well_shows((60, 90, 128))
    d.check(wait_for(lambda: np.array_equal(over(128, 128, 1)[1], description), 5),
            "after the pick pane 2 does not tell of the picture again")


@journey
def shortcuts_pressed_during_a_stroke(d):
    """Ctrl+Z and Ctrl+W pressed while the brush is held down wait for the stroke: the program
    stays, the stroke is painted whole, and Ctrl+Z after it takes the stroke back."""
    png = os.path.join(d.work, "white.png")
    Image.new("RGB", (W, H), WHITE).save(png)
    p = d.start(png)
    main = d.main_window(60)
    dismiss_splash(d)
    tidy(d)
    t = Painter(d, main)
    t.colour(A)
    t.tool(BRUSH)
    t.stroke(20, 20, 180, 20)
    t.expect("the first stroke", {(100, 20): A, (100, 60): WHITE})
    for keys in ("ctrl+z", "ctrl+w"):
        d.xdo("mousemove", *map(str, t.screen(20, 60)))
        d.xdo("mousedown", "1")
        for x in range(30, 110, 10):
            d.xdo("mousemove", *map(str, t.screen(x, 60)))
            time.sleep(0.03)
        d.xdo("key", keys)  # the button kept down (no --clearmodifiers, which lets it go)
        time.sleep(0.5)
        for x in range(110, 190, 10):
            d.xdo("mousemove", *map(str, t.screen(x, 60)))
            time.sleep(0.03)
        d.xdo("mouseup", "1")
        time.sleep(0.5)
        d.check(p.alive(), "the program ended after %s during a stroke" % keys)
        t.expect("the stroke with %s pressed in it" % keys, {(100, 20): A, (30, 60): A, (170, 60): A})
        t.focus()
        d.key("ctrl+z")
        t.expect("Ctrl+Z after the stroke with %s in it" % keys, {(100, 20): A, (30, 60): WHITE, (170, 60): WHITE})
    d.check(p.alive(), "the program ended")


@journey
def the_right_button_with_the_brush(d):
    """With the brush the right button is no layers menu: a right click on the picture opens
    nothing, and a right press in the middle of a stroke neither stops it nor leaves it going
    after the left button is let go."""
    png = os.path.join(d.work, "white.png")
    Image.new("RGB", (W, H), WHITE).save(png)
    p = d.start(png)
    main = d.main_window(60)
    dismiss_splash(d)
    tidy(d)
    t = Painter(d, main)
    t.colour(A)
    t.tool(BRUSH)
    d.click(*t.screen(100, 100), button=3)
    time.sleep(0.5)
    d.check(not d.menus(), "a right click on the picture with the brush opened a menu")
    d.xdo("mousemove", *map(str, t.screen(20, 60)))
    d.xdo("mousedown", "1")
    for x in range(30, 110, 10):
        d.xdo("mousemove", *map(str, t.screen(x, 60)))
        time.sleep(0.03)
    d.xdo("click", "3")
    time.sleep(0.5)
    d.check(not d.menus(), "a right press during a stroke opened a menu")
    for x in range(110, 190, 10):
        d.xdo("mousemove", *map(str, t.screen(x, 60)))
        time.sleep(0.03)
    d.xdo("mouseup", "1")
    time.sleep(0.5)
    for y in range(60, 140, 10):  # the button up: moving paints nothing more
        d.xdo("mousemove", *map(str, t.screen(180, y)))
        time.sleep(0.03)
    time.sleep(0.5)
    t.expect("the stroke with a right press in it", {(30, 60): A, (100, 60): A, (170, 60): A, (180, 120): WHITE})
    d.check(p.alive(), "the program ended")


@journey
def a_brush_kept_over_a_paletted_picture_paints_nothing(d):
    """The brush chosen on a colour picture and kept when a paletted one is opened (its tools
    greyed): a drag on the paletted picture changes nothing, says nothing of memory and leaves
    it unmarked, so closing it asks nothing."""
    png = os.path.join(d.work, "white.png")
    Image.new("RGB", (W, H), WHITE).save(png)
    pal = os.path.join(d.work, "paletted.png")
    Image.new("RGB", (160, 120), B).convert("P", palette=Image.ADAPTIVE, colors=4).save(pal)
    p = d.start(png)
    main = d.main_window(60)
    dismiss_splash(d)
    tidy(d)
    t = Painter(d, main)
    t.tool(BRUSH)
    q = d.start(pal, folder=p.folder)
    d.check(q.wait_exit(30) == 0, "the second lvex50 did not hand the paletted picture over")
    d.check(wait_for(lambda: "paletted.png" in main.title(), 20), "paletted.png is not the active image: %r"
            % main.title())
    px = load_rgb(pal)
    at = shows(d, px)
    d.check(at, "the paletted picture is not shown")
    d.drag(at[0] + 20, at[1] + 60, at[0] + 140, at[1] + 60, steps=12)
    time.sleep(1)
    d.check(not d.windows(r"^Lumivex$"), "a message came up for the drag on the paletted picture")
    d.check(shows(d, px, timeout=5), "the drag changed the paletted picture")
    d.check("*" not in main.title(), "the paletted picture is marked changed after the drag: %r" % main.title())
    d.key("ctrl+F4")
    d.check(wait_for(lambda: "white.png" in main.title(), 10) and not d.windows(r"^Lumivex$"),
            "closing the paletted picture asked a question or left it open: %r" % main.title())
    d.check(p.alive(), "the program ended")


@journey
def the_water_colour_page_and_its_types(d):
    """The Water color button: its page shows the two types' pictures; a stroke across two colours
    with "Water drop" and one with "Smear" (a click on its picture) each change the picture, and
    differently; Undo gives the picture back."""
    png = os.path.join(d.work, "two.png")
    a = np.zeros((H, W, 3), np.uint8)
    a[:, :W // 2], a[:, W // 2:] = A, B
    Image.fromarray(a).save(png)
    p = d.start(png)
    main = d.main_window(60)
    dismiss_splash(d)
    tidy(d)
    t = Painter(d, main)
    d.check(wait_for(lambda: t.at(0, 0) == A and t.at(W - 1, H - 1) == B, 10), "the picture does not show at %r" % (ORIGIN,))
    picture = lambda: d.grab((t.ox, t.oy, W, H))
    # the bar enables its buttons once the program is at rest; a click that came too soon is
    # made again, as a user does
    d.at_rest(30)
    page = None
    for _ in range(3):
        t.tool(WATER)
        if wait_for(lambda: d.windows(r"^Paint Attributes - Water color$"), 5):
            page = d.find(r"^Paint Attributes - Water color$", 5)
            break
    d.check(page, "the Water color button showed no Water color page (windows: %s)" % d.titles())
    # the drop's blue laid on the button face
    drop = lambda: np.nonzero(np.all(np.abs(page.grab().astype(int) - (0, 64, 128)) <= 8, axis=2))
    d.check(wait_for(lambda: drop()[0].size > 20, 10), "the page's Type list shows no Water drop picture")
    ys, xs = drop()
    px, py, _, _ = page.rect()
    smear_at = (px + int(xs.mean()) + 48, py + int(ys.mean()))

    def stroke_result():
        t.stroke(W // 2 - 60, 110, W // 2 + 60, 110)
        d.check(wait_for(lambda: not np.array_equal(picture(), a), 10), "the stroke changed nothing")
        time.sleep(1)
        got = picture()
        t.focus()
        d.key("ctrl+z")
        d.check(wait_for(lambda: np.array_equal(picture(), a), 10), "Undo did not give the picture back")
        return got

    drops = stroke_result()
    d.click(*smear_at)
    time.sleep(0.5)
    smears = stroke_result()
    d.check(not np.array_equal(drops, smears), "Smear painted as Water drop does")
    d.check(p.alive(), "the program ended")


@journey
def the_additional_paint_parameters_window(d):
    """The first button of the Paint Attributes palette's bottom bar opens "Additional paint
    parameters": its pages beside a preview of two strokes on a colour field, the whole of it in
    the window; Ctrl+Tab goes through its three pages; a click on the preview paints it again."""
    png = os.path.join(d.work, "white.png")
    Image.new("RGB", (W, H), WHITE).save(png)
    p = d.start(png)
    main = d.main_window(60)
    dismiss_splash(d)
    tidy(d)
    t = Painter(d, main)
    # the bar enables its buttons once the program is at rest; a click that came too soon is
    # made again, as a user does
    d.at_rest(30)
    pal = None
    for _ in range(3):
        t.tool(BRUSH)
        if wait_for(lambda: d.windows(r"^Paint Attributes - Paint brush$"), 5):
            pal = d.find(r"^Paint Attributes - Paint brush$", 5)
            break
    d.check(pal, "the Paint brush button showed no Paint brush page (windows: %s)" % d.titles())
    px, py, pw, ph = pal.rect()
    d.click(px + 13, py + ph - 15)
    sheet = d.find(r"^Additional paint parameters$", 10)
    time.sleep(1)
    _, _, sw, sh = sheet.rect()

    def preview():
        """The box of the colour field (saturated pixels) in the window's right part, and the
        black pixels within it."""
        a = sheet.grab().astype(int)
        right = a[:, sw // 2:]
        colourful = right.max(axis=2) - right.min(axis=2) > 60
        ys, xs = np.nonzero(colourful)
        if xs.size < 1000:
            return None
        x0, x1, y0, y1 = xs.min() + sw // 2, xs.max() + sw // 2, ys.min(), ys.max()
        box = a[y0:y1 + 1, x0:x1 + 1]
        black = np.all(box < 40, axis=2)
        return (x0, y0, x1, y1), black
    d.check(wait_for(lambda: preview() is not None, 10), "the window shows no colour field beside its pages")
    (x0, y0, x1, y1), black = preview()
    half = black.shape[1] // 2
    d.check(black[:, :half].sum() > 200 and black[:, half:].sum() > 200,
            "the preview does not show two strokes, one in each half (black pixels %d, %d)"
            % (black[:, :half].sum(), black[:, half:].sum()))
    d.check(x1 < sw - 3 and y1 < sh - 3, "the preview is cut off at the window's edge (%r in %dx%d)" % ((x0, y0, x1, y1), sw, sh))
    # the pages: each one shown differs from the others; none reaches over the preview
    pages = []
    for _ in range(3):
        pages.append(sheet.grab()[:, :x0 - 4].copy())
        d.key("ctrl+Tab")
        time.sleep(0.6)
    d.check(all(not np.array_equal(pages[i], pages[j]) for i, j in ((0, 1), (1, 2), (0, 2))),
            "Ctrl+Tab does not go through three different pages")
    d.check(np.array_equal(sheet.grab()[:, :x0 - 4], pages[0]), "a third Ctrl+Tab did not come back to the first page")
    d.check(preview() is not None and preview()[0] == (x0, y0, x1, y1), "a page reached over the preview")
    d.click(sheet.rect()[0] + (x0 + x1) // 2, sheet.rect()[1] + (y0 + y1) // 2)
    time.sleep(0.5)
    d.check(p.alive() and preview() is not None, "a click on the preview left no preview")


if __name__ == "__main__":
    run(__file__)
