"""The deformations' editors on the image (Tools > Deformations): Warp's mesh, Rubber's grid and
Distort's frame show on the image once their preview button is down, and a drag on a handle
goes to the editor (the image itself stays where it is: no layer moves, no slice is made); Free
Transform moves a picture exactly as far as the mouse went, and its outline shows once where it
reaches past the picture. Picking the centre of a lens correction shows the pointer's place."""
import time

import numpy as np

from lvjourney import find_picture, journey, load_rgb, numeric_transform, run, start_shown, wait_for

W, H = 400, 300

# (menu key under Tools > Deformations, window title, the preview button's centre in the tool
# window, the drag that moves a handle: from and to in image pixels, keys held)
EDITORS = [
    ("w", "Warp", (299, 104), ((100, 75), (140, 105)), ()),
    ("b", "Rubber", (290, 37), ((200, 150), (240, 180)), ("shift",)),
    ("d", "Distort", (290, 62), ((1, 1), (40, 30)), ()),
]


def overlay_pixels(a):
    """Where the dotted overlay lies: pure black or pure white (the photo has neither)."""
    return np.all(a == 0, axis=2) | np.all(a == 255, axis=2)


def image_on_screen(d, photo):
    return find_picture(d.grab(), photo[:, :100])


@journey
def editors_draw_on_the_image_and_take_the_drags(d):
    path = d.fixture("photo.png", "-seed", "3", "-size", "%dx%d" % (W, H), "plasma:fractal", "-depth", "8",
                     "+level", "2%,98%")
    photo = load_rgb(path)
    d.check(not overlay_pixels(photo).any(), "the fixture holds pure black or white")
    p = d.start(path)
    main = d.main_window(60)
    d.find("^Macros$", 30)
    for title in ("^Macros$", "^Paint Attributes"):
        for w in d.windows(title):
            w.close_box()
    d.check(wait_for(lambda: image_on_screen(d, photo), 30), "the photo did not show")
    x0, y0 = image_on_screen(d, photo)

    def image():
        return d.grab((x0, y0, W, H))

    def covered(w):
        """The part of the image the tool window covers."""
        x, y, ww, hh = w.frame_rect()
        m = np.zeros((H, W), bool)
        m[max(y - y0, 0):max(y + hh - y0, 0), max(x - x0, 0):max(x + ww - x0, 0)] = True
        return m

    for key, title, button, (start, end), held in EDITORS:
        main.activate()
        d.menu("t", "d", key)
        w = d.find("^%s$" % title, 10)
        d.check(w, "%s: its window did not come up (windows: %s)" % (title, d.titles()))
        time.sleep(0.5)
        hidden = covered(w)

        def overlay(a):
            return overlay_pixels(a) & ~hidden

        before = image()
        d.check(overlay(before).sum() < 50, "%s: an overlay showed before the preview button" % title)
        w.click(*button)
        d.check(wait_for(lambda: overlay(image()).sum() > 400, 10),
                "%s: the preview button drew nothing on the image" % title)
        shown = image()
        for k in held:
            d.xdo("keydown", k)
        d.drag(x0 + start[0], y0 + start[1], x0 + end[0], y0 + end[1])
        for k in held:
            d.xdo("keyup", k)
        time.sleep(0.8)
        after = image()
        d.check(not np.array_equal(overlay(after), overlay(shown)),
                "%s: the drag did not move the overlay" % title)
        # away from the overlay the photo is where it was (no layer was moved)
        clear = ~overlay_pixels(after) & ~overlay_pixels(shown) & ~hidden
        d.check(np.array_equal(after[clear], photo[clear]), "%s: the drag changed the picture" % title)
        w.close_box()
        d.check(wait_for(lambda: not d.windows("^%s$" % title), 10), "%s: its window stayed" % title)
        d.check(wait_for(lambda: overlay(image()).sum() < 50, 10),
                "%s: the overlay stayed on the image after its window closed" % title)
        d.check(p.alive(), "the program ended")


def hint_width(d, main):
    """How wide the text of the status bar's first pane is (its dark pixels, left to right)."""
    x, y, w, h = main.rect()
    a = d.grab((x + 4, y + h - 26, w // 2, 20)).astype(int)
    cols = np.nonzero((a.max(axis=2) < 80).any(axis=0))[0]
    return int(cols.max() - cols.min()) if cols.size else 0


@journey
def free_transform_moves_the_layer_where_the_mouse_went(d):
    """Ctrl+T on a picture the window shows whole, a drag inside its outline (away from the
    centre marker) and Enter: the picture lands as far as the mouse went, exactly; Undo puts it
    back. While the outline is up the status bar tells what a drag does and how to end ("Click
    and drag to move. Hit enter to commit. Hit escape to cancel."), and after Enter no more."""
    path = d.fixture("photo.png", "-seed", "4", "-size", "%dx%d" % (W, H), "plasma:fractal", "-depth", "8")
    photo = load_rgb(path)
    p, main, (x0, y0) = start_shown(d, path, photo)
    d.palettes_aside(main)
    main.activate()
    time.sleep(0.3)
    ready = hint_width(d, main)
    d.key("ctrl+t")
    time.sleep(1)
    d.move(x0 + 250, y0 + 200)
    d.check(wait_for(lambda: hint_width(d, main) > ready + 200, 5),
            "with the transform's outline up the status bar shows no hint (%d pixels of text, %d before)"
            % (hint_width(d, main), ready))
    dx, dy = 40, 20
    d.drag(x0 + 250, y0 + 200, x0 + 250 + dx, y0 + 200 + dy, steps=10)
    time.sleep(0.5)
    d.key("Return")
    d.check(wait_for(lambda: hint_width(d, main) < ready + 50, 5),
            "after Enter the status bar keeps the transform's hint (%d pixels of text)" % hint_width(d, main))
    moved = lambda: d.grab((x0 + dx, y0 + dy, W - dx, H - dy))
    d.check(wait_for(lambda: np.array_equal(moved(), photo[:H - dy, :W - dx]), 15),
            "the picture did not land %d, %d from where it was" % (dx, dy))
    main.activate()
    time.sleep(0.3)
    d.key("ctrl+z")
    d.check(wait_for(lambda: np.array_equal(d.grab((x0, y0, W, H)), photo), 15), "Undo did not put the picture back")
    d.check(p.alive(), "the program ended")


@journey
def layer_numeric_transform_places_the_layer_as_typed(d):
    """Layer > Transform > Numeric Transform with Position alone: a relative X 30, Y 20 moves the
    picture's layer 30 right and 20 down; then an absolute X 10, Y 5 puts its top-left corner
    there."""
    path = d.fixture("photo.png", "-seed", "4", "-size", "%dx%d" % (W, H), "plasma:fractal", "-depth", "8")
    photo = load_rgb(path)
    p, main, (x0, y0) = start_shown(d, path, photo)
    d.palettes_aside(main)

    def numeric(*keys):
        main.activate()
        time.sleep(0.3)
        numeric_transform(d, ("l", "t", "n"), *keys)

    def lands(x, y, what):
        shown = lambda: d.grab((x0 + x, y0 + y, W - x, H - y))
        d.check(wait_for(lambda: np.array_equal(shown(), photo[:H - y, :W - x]), 15),
                "%s: the layer did not land at %d, %d" % (what, x, y))
    # the parts but Position switched off (all are on as it first opens), Relative on
    numeric("alt+s", "alt+k", "alt+r", "alt+l", "alt+x", "=30", "alt+y", "=20")
    lands(30, 20, "moved by X 30, Y 20")
    numeric("alt+l", "alt+x", "=10", "alt+y", "=5")
    lands(10, 5, "placed at X 10, Y 5")
    d.check(p.alive(), "the program ended")


@journey
def the_layer_turns_the_way_its_menu_says(d):
    """Layer > Transform > "Rotate 9&0° CCW" turns the picture's layer a quarter counter-clockwise
    about its centre, "Rotate &90° CW" clockwise (Undo between them)."""
    w, h = 240, 160
    path = d.fixture("wide.png", "-seed", "6", "-size", "%dx%d" % (w, h), "plasma:fractal", "-depth", "8")
    photo = load_rgb(path)
    p, main, (x0, y0) = start_shown(d, path, photo)
    d.palettes_aside(main)
    ox, cut = (w - h) // 2, (w - h) // 2  # the turned layer's left on the canvas, its rows above it
    for key, turns, what in (("0", 1, "counter-clockwise"), ("9", -1, "clockwise")):
        main.activate()
        time.sleep(0.3)
        d.menu("l", "t", key)
        turned = np.rot90(photo, turns)[cut:cut + h]
        shown = lambda: d.grab((x0 + ox, y0, h, h))
        d.check(wait_for(lambda: np.array_equal(shown(), turned), 15),
                "Rotate with the letter %s did not turn the layer %s" % (key, what))
        main.activate()
        time.sleep(0.3)
        d.key("ctrl+z")
        d.check(wait_for(lambda: np.array_equal(d.grab((x0, y0, w, h)), photo), 15), "Undo did not turn it back")
    d.check(p.alive(), "the program ended")


@journey
def commands_wait_for_a_pending_transform(d):
    """With a free transform pending (Ctrl+T and a drag), the Layer menu's Frames and the Image
    menu's Canvas Size are greyed: their letters open nothing, and the Layers palette's new-layer
    button adds nothing; Escape then cancels the transform and gives the picture back, its size
    the same, unchanged."""
    path = d.fixture("photo.png", "-seed", "4", "-size", "%dx%d" % (W, H), "plasma:fractal", "-depth", "8")
    photo = load_rgb(path)
    p, main, (x0, y0) = start_shown(d, path, photo)
    d.palettes_aside(main)
    main.activate()
    time.sleep(0.3)
    d.key("ctrl+t")
    time.sleep(1)
    d.drag(x0 + 250, y0 + 200, x0 + 290, y0 + 220, steps=10)
    time.sleep(0.5)
    for keys, title in ((("l", "f"), r"^Frame$"), (("i", "n"), r"^Canvas")):
        d.menu(*keys)
        time.sleep(1)
        opened = d.windows(title)
        if opened:
            d.key("Escape")
        d.check(not opened, "%s opened while the transform was pending" % title.strip("^$"))
        d.key("Escape", "Escape")  # the menu closed, the menu bar left
        time.sleep(0.3)
    # the Layers palette's new-layer button, out in the open: the palette takes no click
    pal = d.find(r"^Layer Palette$")
    d.xdo("windowmove", str(pal.id), "800", "600")
    time.sleep(0.5)
    px, py, _, _ = pal.rect()
    d.click(px + 275, py + 52)
    time.sleep(0.5)
    d.click(x0 + 60, y0 - 10)  # the image window's caption: the keys to the picture
    time.sleep(0.3)
    d.key("Escape")  # cancels the transform
    d.check(wait_for(lambda: np.array_equal(d.grab((x0, y0, W, H)), photo), 15),
            "Escape did not give the picture back")
    d.check("(%dx%d)" % (W, H) in main.title(), "the picture's size changed: %r" % main.title())
    d.check("*" not in main.title(), "a click on the Layers palette changed the picture under the transform: %r"
            % main.title())
    d.check(p.alive(), "the program ended")


@journey
def a_transform_reaching_past_the_picture_shows_one_outline(d):
    """In a maximised image window, where grey ground lies around the picture, Ctrl+T and a drag
    of the bottom right corner past the picture's edges, and another drag back part of the way:
    the outline's edges show on the ground where the corner was let go each time, once, and the
    first drag's edges are gone. Escape gives the picture back."""
    path = d.fixture("photo.png", "-seed", "5", "-size", "200x150", "plasma:fractal", "-depth", "8")
    photo = load_rgb(path)
    p, main, (x0, y0) = start_shown(d, path, photo)
    d.palettes_aside(main)
    d.xdo("mousemove", str(x0 + 60), str(y0 - 10), "click", "--repeat", "2", "1")  # maximised
    d.check(wait_for(lambda: image_on_screen(d, photo) not in (None, (x0, y0)), 10),
            "the image window did not maximise")
    # where the picture settles: a loaded machine lays the maximised window out in more than one step
    seen = []
    wait_for(lambda: seen.append(image_on_screen(d, photo)) or (len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3]
                                                                and seen[-1] is not None), 10, step=0.3)
    x0, y0 = image_on_screen(d, photo)
    d.key("ctrl+t")
    time.sleep(1)
    lines = []

    def outline(right, bottom):
        """The outline's edges on the ground: the bottom row right of the picture's left edge
        and the right column below its top, as far as the ground goes; also the first drag's."""
        a = d.grab()
        ground = np.array([192, 192, 192])
        row = lambda y: int((np.abs(a[y, x0 + 10:x0 + right - 10].astype(int) - ground).sum(axis=1) > 60).sum())
        col = lambda x: int((np.abs(a[y0 + 160:y0 + bottom - 10, x].astype(int) - ground).sum(axis=1) > 60).sum())
        lines[:] = [row(y0 + bottom - 1), col(x0 + right - 1), row(y0 + 219), col(x0 + 279)]
        return lines

    for right, bottom, (fx, fy) in ((280, 220, (199, 149)), (240, 190, (279, 219))):
        d.drag(x0 + fx, y0 + fy, x0 + right - 1, y0 + bottom - 1, steps=10)
        spans = [right - 20, bottom - 170]  # a handle's square crosses an edge in two pixels

        def once():
            shown = outline(right, bottom)
            return (all(n >= s - 4 for n, s in zip(shown, spans)) and
                    (right == 280 or shown[2:] == [0, 0]))
        d.check(wait_for(once, 15),
                "after a drag to %d x %d the outline on the ground shows %r of the %r pixels of its bottom and right"
                " edges (and %r of the first drag's)" % (right, bottom, lines[:2], spans, lines[2:]))
    d.key("Escape")
    d.check(wait_for(lambda: np.array_equal(d.grab((x0, y0, 200, 150)), photo), 15),
            "Escape did not give the picture back")
    d.check(p.alive(), "the program ended")


@journey
def lens_correction_shows_the_pointer_while_picking(d):
    """Tools > Deformations > Lens Correction > Spherical Correction: its check box's label
    "Retain all image contents" wraps onto two lines in its box; "Set central point", and the
    pointer moved over the picture: the status bar's position pane shows where it is (the view
    itself is not told of the moves while the tool picks)."""
    path = d.fixture("photo.png", "-seed", "5", "-size", "200x150", "plasma:fractal", "-depth", "8")
    photo = load_rgb(path)
    p, main, (x0, y0) = start_shown(d, path, photo)
    d.palettes_aside(main)
    main.activate()
    mx, my, _, _ = main.rect()
    pane = (mx + 812, my + 1130, 68, 14)  # the status bar's position pane
    ink = lambda: int((d.grab(pane).astype(int).max(axis=2) < 80).sum())
    d.move(mx + 700, my + 700)  # off the picture: the pane is empty
    d.menu("t", "d", "l", "Return")
    w = d.find(r"^Spherical Correction$", 10)
    d.check(w, "Spherical Correction did not open (windows: %s)" % d.titles())
    time.sleep(0.5)
    d.check(wait_for(lambda: ink() == 0, 5), "the position pane is not empty off the picture")

    def label_rows():  # the rows with ink of "Retain all image contents", right of its box
        rows = np.nonzero((w.grab()[68:104, 232:316].astype(int).max(axis=2) < 80).any(axis=1))[0]
        return int(rows[-1] - rows[0]) if rows.size else 0
    d.check(wait_for(lambda: label_rows() > 18, 5),
            "the check box's label is not on two lines (its ink spans %d rows)" % label_rows())
    wx, wy, _, _ = w.rect()
    d.click(wx + 258, wy + 49)  # Set central point
    time.sleep(0.5)
    for i in range(5):
        d.move(x0 + 40 + 10 * i, y0 + 40 + 5 * i)
        time.sleep(0.1)
    d.check(wait_for(lambda: ink() > 20, 5), "picking the centre, the status bar shows no place of the pointer")
    d.click(x0 + 80, y0 + 60)  # the centre chosen
    d.check(p.alive(), "the program ended")


# Image > Convert > Combine: its component slots, the button's place in its window
SLOTS = [(320, 71), (320, 104), (320, 136)]
APPLY = (328, 198)


@journey
def combine_shows_its_slots_and_builds_a_colour_image(d):
    path = d.fixture("grey.png", "-seed", "5", "-size", "200x150", "plasma:fractal", "-colorspace", "gray",
                     "-depth", "8")
    grey = load_rgb(path)
    p = d.start(path)
    main = d.main_window(60)
    d.find("^Macros$", 30)
    for title in ("^Macros$", "^Paint Attributes"):
        for w in d.windows(title):
            w.close_box()
    d.check(wait_for(lambda: find_picture(d.grab(), grey[:, :100]), 30), "the picture did not show")
    x0, y0 = find_picture(d.grab(), grey[:, :100])
    main.activate()
    d.menu("i", "Return", "Return")
    w = d.find("^Combine$", 10)
    time.sleep(0.5)

    def slot(i):
        x, y, _, _ = w.rect()
        cx, cy = SLOTS[i]
        return d.grab((x + cx - 30, y + cy - 14, 60, 28))

    for i, name in enumerate(("Red", "Green", "Blue")):
        a = slot(i)
        d.check(len(np.unique(a.reshape(-1, 3), axis=0)) > 1, "the empty %s slot does not show" % name)
    # a click on a slot, then one on the picture for each component in turn
    w.click(*SLOTS[0])
    time.sleep(0.3)
    for i, name in enumerate(("Red", "Green", "Blue")):
        # each pick fills its slot before the next is taken
        time.sleep(0.5)
        d.click(x0 + 50, y0 + 50)
        d.check(wait_for(lambda: len(np.unique(slot(i).reshape(-1, 3), axis=0)) > 8, 10),
                "the %s slot shows no picture after the pick" % name)
    before = main.title()
    w.click(*APPLY)
    d.check(wait_for(lambda: main.title() != before, 20), "Apply made no new image (title %r)" % main.title())
    d.check(p.alive(), "the program ended")


run(__file__)
