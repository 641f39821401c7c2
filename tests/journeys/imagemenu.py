"""The Image menu's geometry and mode commands as a user meets them: a small picture that looks
different mirrored and turned is flipped both ways and turned by 90 and 180 degrees through
Image > Rotate, each shown exactly (the title's size with it, the Navigator's thumbnail upright
after a quarter turn) and taken back and done again with Ctrl+Z, Ctrl+Y and the Edit menu; the
turned picture saved as PNG and TIFF reads back in ImageMagick and libtiff exactly; Canvas Size
puts the picture on a larger, transparent canvas where the anchor clicked says, a rectangle
selected before keeping its pixels (Copy takes them); Convert to
48-bit writes 16-bit samples of 256 times the 8-bit ones and marks the picture changed, so that
closing it asks; 24-bit gives the picture back exactly; 8-bit paletted writes a paletted PNG of
what the window shows. Over a two-layer file (the bottom layer active as it opens), 8-bit
paletted takes the picture as it looks: the window and the saved file show both layers at the
file's size, and Ctrl+Z gives the layered picture back. A paletted picture takes a larger canvas
and a turn whole: the title and the file saved give the new size, the new area the palette's
first colour. Image Size's "Augural zooming" enlarges dark noise without white specks."""
import os
import re
import subprocess
import time

import numpy as np
from PIL import Image

from lvjourney import (clipboard_png, journey, load_rgb, locate, navigator_thumbnail, psd_file, run, start_shown,
                       wait_for)

W, H = 96, 64
# the part of the picture checked where it shows: a window keeps the size it was fitted to when
# a step taken back gives the picture another size, so the whole picture may not be in sight
CORNER = (48, 32)


def size_in_title(d):
    m = re.search(r"\((\d+)x(\d+)\)", d.main_window().title())
    return (int(m.group(1)), int(m.group(2))) if m else None


def identify(path, fmt):
    return subprocess.run(["identify", "-format", fmt, path], capture_output=True, text=True,
                          check=True).stdout


class ImageMenu:
    def __init__(self, d, px):
        self.d, self.px, self.at = d, px, None

    def menu(self, *keys):
        self.d.check(self.d.at_rest(60), "the program stays busy")
        self.d.main_window().activate()
        self.d.menu(*keys)

    def key(self, *keys):
        self.d.check(self.d.at_rest(60), "the program stays busy")
        self.d.main_window().activate()
        self.d.key(*keys)

    def size(self, wh, what):
        d = self.d
        d.check(wait_for(lambda: size_in_title(d) == wh, 20), "%s: the title gives the size %r, not %r"
                % (what, size_in_title(d), wh))

    def shows(self, picture, what, timeout=20):
        """The picture's top-left part where the picture showed (or anywhere in the window)."""
        d = self.d
        part = np.ascontiguousarray(picture[:CORNER[1], :CORNER[0]])

        def seen():
            if self.at and np.array_equal(d.grab(self.at + CORNER), part):
                return True
            got = locate(d.grab(), part, 0, d.visible(d.main_window()))
            if got:
                self.at = got[:2]
            return bool(got)
        d.check(wait_for(seen, timeout, 0.25), "%s: the window does not show the picture it should" % what)

    def navigator_portrait(self, what):
        """The Navigator's thumbnail (its coloured part) stands upright."""
        d = self.d
        got = []
        d.check(wait_for(lambda: got.append(navigator_thumbnail(d)) or (got[-1] and got[-1][1] > got[-1][0] * 1.1), 15),
                "%s: the Navigator's thumbnail is not upright (%s)" % (what, got[-1]))

    def undo_redo(self, label, changed, wh_changed):
        """Ctrl+Z, Ctrl+Y, Edit > Undo, Edit > Redo and Ctrl+Z: the picture and its size each time."""
        for how, picture, wh in ((("ctrl+z",), self.px, (W, H)), (("ctrl+y",), changed, wh_changed),
                                 (("e", "Return"), self.px, (W, H)), (("e", "Down", "Return"), changed, wh_changed),
                                 (("ctrl+z",), self.px, (W, H))):
            if len(how) == 1:
                self.key(*how)
            else:
                self.menu(*how)
            what = "%s after %s" % ("Edit menu %r" % (how,) if len(how) > 1 else how[0], label)
            self.size(wh, what)
            self.shows(picture, what)

    def save_as(self, name, options=False):
        """File > Save As with a typed name (Return on the format's options dialog): the path."""
        d = self.d
        out = os.path.join(d.work, name)
        self.menu("f", "a")
        d.check(d.find(r"^Save As$", 15), "File > Save As opened no dialog")
        time.sleep(0.3)
        d.type(out)
        d.key("Return")
        if options:
            box = d.find(r"Options$", 15)
            d.check(box, "saving %s showed no options dialog" % name)
            box.activate()
            time.sleep(0.3)
            d.key("Return")
        d.check(wait_for(lambda: os.path.exists(out) and os.path.getsize(out) > 0 and
                         name in d.main_window().title(), 30), "%s was not saved (%s)" % (name, d.titles()))
        return out

    def convert(self, downs, caption):
        """Image > Convert > the entry `downs` below the first, Return in its window, closed."""
        d = self.d
        self.menu("i", "Return", *(("Down",) * downs), "Return")
        tool = d.find(caption, 15)
        d.check(tool, "Image > Convert opened no window %s" % caption)
        tool.activate()
        time.sleep(0.3)
        d.key("Return")
        d.check(d.at_rest(60), "the program stays busy after %s" % caption)
        d.check(wait_for(lambda: [w.close_box() for w in d.windows(caption)] == [], 15, 0.5),
                "the window %s stays after its close box" % caption)

    def modified(self, what):
        d = self.d
        d.check(wait_for(lambda: re.search(r"\* \(\d+x\d+\)", d.main_window().title()), 15),
                "%s: the title does not show the picture changed (%r)" % (what, d.main_window().title()))


def turns_and_flips(d, e, px):
    for keys, picture, wh in ((("i", "r", "h"), np.fliplr(px), (W, H)),
                              (("i", "r", "v"), np.flipud(px), (W, H)),
                              (("i", "r", "c"), np.rot90(px, -1), (H, W)),
                              (("i", "r", "w"), np.rot90(px, 1), (H, W)),
                              (("i", "r", "1"), np.rot90(px, 2), (W, H))):
        label = "Image > Rotate %r" % keys[-1]
        e.menu(*keys)
        e.size(wh, label)
        e.shows(picture, label)
        if wh != (W, H):
            e.navigator_portrait(label)
        e.undo_redo(label, picture, wh)


def turned_and_saved(d, e, px):
    cw = np.rot90(px, -1)
    e.menu("i", "r", "c")
    e.size((H, W), "Rotate 90 CW")
    e.shows(cw, "Rotate 90 CW")
    png = e.save_as("turned.png")
    d.check(identify(png, "%w %h %z") == "%d %d 8" % (H, W), "turned.png: %s" % identify(png, "%w %h %z"))
    d.check(np.array_equal(load_rgb(png), cw), "turned.png is not the picture turned clockwise")
    tif = e.save_as("turned.tif", options=True)
    info = subprocess.run(["tiffinfo", tif], capture_output=True, text=True)
    d.check(info.returncode == 0 and "Image Width: %d Image Length: %d" % (H, W) in info.stdout,
            "tiffinfo on turned.tif: %s%s" % (info.stdout, info.stderr))
    back = os.path.join(d.work, "turned-tif.png")
    subprocess.run(["convert", tif, back], check=True)
    d.check(np.array_equal(load_rgb(back), cw), "turned.tif is not the picture turned clockwise")
    e.key("ctrl+z")
    e.size((W, H), "Ctrl+Z after the turned picture was saved")
    e.shows(px, "Ctrl+Z after the turned picture was saved")


def anchor_square(box):
    """Where the anchor's icon (a black square of 16 x 16, the focus's dotted frame perhaps
    over its edge) shows in the dialog: its centre, or None."""
    black = (box.grab().max(axis=2) < 30).astype(np.int32)
    c = np.zeros((black.shape[0] + 1, black.shape[1] + 1), np.int32)
    c[1:, 1:] = black.cumsum(0).cumsum(1)
    sums = c[16:, 16:] - c[:-16, 16:] - c[16:, :-16] + c[:-16, :-16]
    ys, xs = np.nonzero(sums >= 230)
    if not ys.size:
        return None
    best = np.argmax(sums[ys, xs])
    return (int(xs[best]) + 8, int(ys[best]) + 8)


def canvas(d, e, px, anchor, at, selected=None, around=None):
    """Canvas size 120 x 80 typed, the anchor button `anchor` (dx, dy from the middle) clicked,
    Return: the picture saved lies opaque at `at` on a transparent canvas (on one of the colour
    `around`, opaque, when given: Ctrl+Y then shows that picture again); Ctrl+Z takes it back.
    With `selected` (x0, y0, x1, y1 in picture pixels) that rectangle is dragged first with the
    rectangle tool: the selection stays on the same pixels, which Copy then puts on the
    CLIPBOARD."""
    if selected:
        e.menu("s", "Return")  # Selection > Rectangle
        x0, y0, x1, y1 = selected
        d.drag(e.at[0] + x0, e.at[1] + y0, e.at[0] + x1, e.at[1] + y1)
    e.menu("i", "n")
    box = d.find(r"^Canvas size$", 15)
    d.check(box, "Image > Canvas Size opened no dialog")
    middle = []
    d.check(wait_for(lambda: middle.append(anchor_square(box)) or middle[-1], 15),
            "the Canvas size dialog shows no anchor in the middle")
    d.key("ctrl+a")
    d.type("120")
    d.key("Tab", "ctrl+a")
    d.type("80")
    d.key("Tab")
    if anchor != (0, 0):
        # the buttons stand 23 pixels apart; the anchor's icon goes to the button clicked
        x, y = middle[-1][0] + 23 * anchor[0], middle[-1][1] + 23 * anchor[1]
        box.click(x, y)
        d.check(wait_for(lambda: (lambda c: c and abs(c[0] - x) <= 3 and abs(c[1] - y) <= 3)(anchor_square(box)), 15),
                "the anchor did not go to the button clicked")
        d.key("alt+w")  # Return on the anchor's button would press that button again, not OK
    box.activate()
    d.key("Return")
    d.check(d.gone(r"^Canvas size$", 15), "the Canvas size dialog stays after Return")
    what = "Canvas Size 120 x 80 anchored %r" % (anchor,)
    e.size((120, 80), what)
    png = e.save_as("canvas%d%d.png" % (anchor[0] + 1, anchor[1] + 1))
    raw = subprocess.run(["convert", png, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    a = np.frombuffer(raw, np.uint8).reshape(80, 120, 4)
    x0, y0 = at
    inside = np.zeros((80, 120), bool)
    inside[y0:y0 + H, x0:x0 + W] = True
    d.check(np.array_equal(a[y0:y0 + H, x0:x0 + W, :3], px) and np.all(a[inside, 3] == 255),
            "%s: the file saved does not hold the picture, opaque, at %r" % (what, at))
    if around is None:
        d.check(np.all(a[~inside, 3] == 0), "%s: the canvas added around the picture is not transparent" % what)
    else:
        d.check(np.all(a[~inside, 3] == 255) and np.all(a[~inside, :3] == around),
                "%s: the canvas added around the picture is not %r: %r" % (what, around, np.unique(
                    a[~inside].reshape(-1, 4), axis=0)[:4].tolist()))
    if selected:
        x0, y0, x1, y1 = selected
        want = px[y0:y1, x0:x1]
        got = [None]
        e.key("ctrl+c")
        d.check(wait_for(lambda: got.__setitem__(0, clipboard_png(d)) or
                         (got[0] is not None and np.array_equal(got[0], want)), 15),
                "%s: Copy of the rectangle selected before takes other pixels (%s)" %
                (what, None if got[0] is None else got[0].shape))
        e.key("ctrl+h")  # the outline hidden, which Ctrl+Z brings back with the picture
    e.key("ctrl+z")
    e.size((W, H), "Ctrl+Z after %s" % what)
    e.shows(px, "Ctrl+Z after %s" % what)
    if around is not None:
        e.key("ctrl+y")
        e.size((120, 80), "Ctrl+Y after %s" % what)
        e.shows(np.ascontiguousarray(a[:, :, :3]), "Ctrl+Y after %s" % what)
        e.key("ctrl+z")
        e.size((W, H), "Ctrl+Z again after %s" % what)
    if selected:
        e.key("ctrl+h", "ctrl+d")


def larger_canvas(d, e, px):
    canvas(d, e, px, (0, 0), ((120 - W) // 2, (80 - H) // 2), selected=(20, 10, 60, 40))
    canvas(d, e, px, (-1, -1), (0, 0))
    canvas(d, e, px, (1, 1), (120 - W, 80 - H))


def modes(d, e, px):
    # saved as it was opened: the title shows it unchanged
    e.save_as("plain.png")
    d.check(not re.search(r"\* \(", d.main_window().title()), "the title shows a saved picture changed")
    e.convert(7, r"^To 48-bit$")
    e.modified("Convert to 48-bit")
    deep = e.save_as("deep.png")
    d.check(identify(deep, "%z") == "16", "deep.png is not 16 bits a sample: %s" % identify(deep, "%z"))
    raw = subprocess.run(["convert", deep, "-depth", "16", "rgb:-"], capture_output=True, check=True).stdout
    samples = np.frombuffer(raw, "=u2").reshape(H, W, 3).astype(np.int64)
    d.check(np.array_equal(samples, px.astype(np.int64) * 256), "deep.png's samples are not 256 times the picture's")
    e.convert(6, r"^To 24-bit$")
    e.modified("Convert to 24-bit")
    e.shows(px, "Convert to 24-bit after 48-bit")
    back = e.save_as("back.png")
    d.check(identify(back, "%z") == "8" and np.array_equal(load_rgb(back), px),
            "the picture converted to 48-bit and back is not the one opened")
    e.convert(3, r"^To 8-bit paletted$")
    e.modified("Convert to 8-bit paletted")
    pal = e.save_as("paletted.png")
    d.check(identify(pal, "%[type]").startswith("Palette"), "paletted.png is %s" % identify(pal, "%[type]"))
    indexed = load_rgb(pal)
    d.check(not np.array_equal(indexed, px), "Convert to 8-bit paletted changed no pixel of the picture")
    e.shows(indexed, "Convert to 8-bit paletted")
    e.key("ctrl+z")
    e.shows(px, "Ctrl+Z after Convert to 8-bit paletted")
    # changed by a conversion only, the picture is not closed without a question
    e.save_as("plain-again.png")
    e.convert(4, r"^To 8-bit grey$")
    e.modified("Convert to 8-bit grey")
    e.key("ctrl+F4")
    box = d.find(r"^Lumivex$", 15)
    d.check(box, "Ctrl+F4 closed the picture converted to grey without asking (%s)" % d.titles())
    box.activate()
    d.key("Escape")
    d.check(d.gone(r"^Lumivex$", 15), "the question stays after Escape")
    e.size((W, H), "the close cancelled")


@journey
def image_menu(d):
    """One program start: turns and flips, saved turned, a larger canvas, the colour modes."""
    pic = d.fixture("shape.png", "-size", "%dx%d" % (W, H), "-seed", "7", "plasma:fractal", "-depth", "8")
    px = load_rgb(pic)
    d.check(not np.array_equal(px, np.fliplr(px)) and not np.array_equal(px, np.flipud(px)),
            "the fixture looks the same mirrored")
    p, _, at = start_shown(d, pic, px)
    e = ImageMenu(d, px)
    e.at = at
    for part in (turns_and_flips, turned_and_saved, larger_canvas, modes):
        part(d, e, px)
        d.check(p.alive(), "the program ended after %s" % part.__name__)


@journey
def paletted_options(d):
    """The 8-bit paletted conversion's options for the open picture: an optimized palette of 16
    colours chosen in its window gives a picture of at most 16 colours near the original."""
    pic = d.fixture("shape.png", "-size", "%dx%d" % (W, H), "-seed", "7", "plasma:fractal", "-depth", "8")
    px = load_rgb(pic)
    p, _, at = start_shown(d, pic, px)
    e = ImageMenu(d, px)
    e.at = at
    e.menu("i", "Return", "Down", "Down", "Down", "Return")
    tool = d.find(r"^To 8-bit paletted$", 15)
    d.check(d.at_rest(30), "the program stays busy as the window opens")
    # the palette list (right of "Palette:"): its second entry, Optimized
    tool.click(300, 56)
    d.check(wait_for(lambda: d.menus(), 5), "the palette list does not open: the pane offers no choice")
    d.key("Down", "Return")
    # the number of colours, enabled for an optimized palette: 16, taken as the field loses the focus
    tool.click(335, 112)
    time.sleep(0.3)
    d.key("End", "BackSpace", "BackSpace", "BackSpace")
    d.type("16")
    tool.click(102, 35)  # Apply
    d.check(d.at_rest(60), "the program stays busy after Apply")
    e.modified("Convert to 8-bit paletted with an optimized palette")
    out = e.save_as("optimized.png")
    colours = int(identify(out, "%k"))
    d.check(identify(out, "%[type]").startswith("Palette") and colours <= 16,
            "the optimized conversion gave a %s picture of %d colours, not 16 at most"
            % (identify(out, "%[type]"), colours))
    err = np.abs(load_rgb(out).astype(int) - px.astype(int)).mean()
    d.check(err < 24, "the picture of 16 optimized colours is far from the original (mean error %.1f)" % err)
    d.check(p.alive(), "the program ended")


@journey
def paletted_layers(d):
    """A two-layer file converted to 8-bit paletted: both layers' colours at the file's size."""
    back, top = (204, 51, 51), (51, 102, 204)  # colours of the standard palette
    alpha = np.zeros((H, W), np.uint8)
    alpha[16:48, 48:] = 255  # the top layer shows in a rectangle at the right
    composite = np.empty((H, W, 3), np.uint8)
    composite[:] = back
    composite[alpha == 255] = top
    two = psd_file(os.path.join(d.work, "two.psd"),
                   [("Back", np.full((H, W, 3), back, np.uint8)), ("Top", np.full((H, W, 3), top, np.uint8), alpha)],
                   merged=composite)
    p, _, at = start_shown(d, two, composite)
    e = ImageMenu(d, composite)
    e.at = at
    e.size((W, H), "the two-layer file opened")
    e.convert(3, r"^To 8-bit paletted$")
    e.modified("Convert to 8-bit paletted of the two-layer file")
    e.size((W, H), "Convert to 8-bit paletted of the two-layer file")
    pal = e.save_as("two-paletted.png")
    d.check(identify(pal, "%[type]").startswith("Palette"), "two-paletted.png is %s" % identify(pal, "%[type]"))
    indexed = load_rgb(pal)
    d.check(indexed.shape == (H, W, 3), "two-paletted.png is %r, not the file's size" % (indexed.shape[:2],))
    for where, want in (((60, 30), top), ((10, 30), back), ((60, 5), back)):
        got = tuple(int(v) for v in indexed[where[1], where[0]])
        d.check(max(abs(a - b) for a, b in zip(got, want)) <= 12,
                "two-paletted.png at %r is %r, not the layer colour %r" % (where, got, want))
    e.shows(indexed, "Convert to 8-bit paletted of the two-layer file")
    e.key("ctrl+z")
    e.shows(composite, "Ctrl+Z after Convert to 8-bit paletted of the two-layer file")
    d.check(p.alive(), "the program ended after converting the two-layer file")


@journey
def paletted_geometry(d):
    """A 16-colour paletted PNG: Canvas Size 120 x 80 in the middle and at two corners gives a
    paletted picture of that size in the title and the file saved, the new canvas the palette's
    first colour; Image > Rotate > Rotate Numeric 30 degrees clockwise gives the turned canvas's
    size in the title and the file saved, the corners left the palette's first colour; Ctrl+Z and Ctrl+Y give each picture back exactly."""
    rgb = d.fixture("rgb.png", "-size", "%dx%d" % (W, H), "-seed", "7", "plasma:fractal", "-depth", "8")
    pal = os.path.join(d.work, "pal.png")
    subprocess.run(["convert", rgb, "-colors", "16", "PNG8:" + pal], check=True)
    px = load_rgb(pal)
    first = tuple(Image.open(pal).getpalette()[:3])
    p, _, at = start_shown(d, pal, px)
    e = ImageMenu(d, px)
    e.at = at
    e.size((W, H), "the paletted picture opened")
    for anchor, where in (((0, 0), ((120 - W) // 2, (80 - H) // 2)), ((-1, -1), (0, 0)), ((1, 1), (120 - W, 80 - H))):
        canvas(d, e, px, anchor, where, around=first)
        png = os.path.join(d.work, "canvas%d%d.png" % (anchor[0] + 1, anchor[1] + 1))
        d.check(identify(png, "%w %h %[type]").startswith("120 80 Palette"),
                "%s after Canvas Size: %s" % (os.path.basename(png), identify(png, "%w %h %[type]")))
    e.menu("i", "r", "n")  # Rotate Numeric..., clockwise
    d.check(d.find(r"^Rotate$", 15), "Image > Rotate > Rotate Numeric opened no dialog")
    time.sleep(0.5)
    d.key("ctrl+a")
    d.type("30")
    d.key("Return")
    d.check(d.gone(r"^Rotate$", 15), "the Rotate dialog stays after Return")
    wh = (116, 104)
    e.size(wh, "Rotate Numeric 30 clockwise")
    png = e.save_as("turned-pal.png")
    d.check(identify(png, "%w %h %[type]").startswith("%d %d Palette" % wh),
            "turned-pal.png: %s" % identify(png, "%w %h %[type]"))
    got = load_rgb(png)
    for x, y in ((0, 0), (wh[0] - 1, 0), (0, wh[1] - 1), (wh[0] - 1, wh[1] - 1)):
        d.check(tuple(int(v) for v in got[y, x]) == first,
                "turned-pal.png at the corner %r is %r, not the palette's first colour %r" % ((x, y), got[y, x], first))
    d.check(len(np.unique(got.reshape(-1, 3), axis=0)) > 8, "turned-pal.png does not hold the turned picture")
    e.key("ctrl+z")
    e.size((W, H), "Ctrl+Z after Rotate Numeric")
    e.shows(px, "Ctrl+Z after Rotate Numeric")
    e.key("ctrl+y")
    e.size(wh, "Ctrl+Y after Rotate Numeric")
    e.shows(got, "Ctrl+Y after Rotate Numeric")
    d.check(p.alive(), "the program ended")


@journey
def maximised_paletted_menus(d):
    """A paletted picture in a maximised window, whose system menu then comes first in the menu
    bar: the Layer menu's New stays greyed (its letter opens nothing), Image > Convert still opens
    and makes the picture 24-bit, and Layer > New > New Layer then opens its dialog."""
    # wide enough for a caption to double-click between the window's icon and its buttons
    rgb = d.fixture("wide.png", "-size", "200x150", "-seed", "7", "plasma:fractal", "-depth", "8")
    pal = os.path.join(d.work, "pal.png")
    subprocess.run(["convert", rgb, "-colors", "16", "PNG8:" + pal], check=True)
    px = load_rgb(pal)
    p, main, (x0, y0) = start_shown(d, pal, px)
    d.xdo("mousemove", str(x0 + 60), str(y0 - 10), "click", "--repeat", "2", "1")  # the caption: maximised
    d.check(wait_for(lambda: " - [" in main.title(), 15), "the image window did not maximise: %r" % main.title())
    e = ImageMenu(d, px)
    e.shows(px, "the maximised window")
    e.menu("l")
    shown = len(d.menus())
    d.key("n")
    time.sleep(1)
    d.check(len(d.menus()) == shown, "the Layer menu's New opened for a paletted picture")
    d.key("Escape", "Escape")
    d.check(wait_for(lambda: not d.menus(), 10), "the menus stay after Escape")
    e.convert(6, r"^To 24-bit$")
    e.modified("Convert to 24-bit in the maximised window")
    mode = Image.open(e.save_as("truecolour.png")).mode
    d.check(mode == "RGB", "the picture converted to 24-bit saved as a PNG of mode %s" % mode)
    e.menu("l", "n", "Return")
    d.check(d.find(r"^New layer$", 15), "Layer > New > New Layer opened no dialog for the 24-bit picture")
    d.key("Escape")
    d.check(d.gone(r"^New layer$", 10), "the New layer dialog stays after Escape")
    d.check(p.alive(), "the program ended")


@journey
def augural_zooming_keeps_dark_dark(d):
    """Image Size with "Augural zooming" on dark noise: twice the size, and no sample comes out
    near white (the steps across the noise's edges stop at black)."""
    a = np.random.default_rng(5).integers(0, 40, (32, 32)).astype(np.uint8)
    pic = os.path.join(d.work, "darknoise.png")
    Image.fromarray(np.dstack([a, a, a])).save(pic)
    px = load_rgb(pic)
    p, _, at = start_shown(d, pic, px)
    e = ImageMenu(d, px)
    e.at = at
    e.menu("i", "s")
    box = d.find(r"^Image Size$", 15)
    d.check(box, "Image > Image Size opened no dialog")
    box.activate()
    time.sleep(0.3)
    d.key("ctrl+a")  # the pixel width has the focus as the dialog opens
    d.type("64")
    d.key("alt+i", "End", "Return")
    time.sleep(0.3)
    d.key("Return")
    d.check(d.gone(r"^Image Size$", 10), "the Image Size dialog stays open")
    e.size((64, 64), "Image Size 64 x 64")
    out = e.save_as("zoomed.png")
    got = load_rgb(out)
    d.check(got.shape[:2] == (64, 64), "the saved picture is %r" % (got.shape[:2],))
    d.check(int(got.max()) < 160, "enlarged dark noise (at most 39) shows samples up to %d: %d above 200"
            % (got.max(), int((got > 200).sum())))
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
