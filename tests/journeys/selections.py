"""Selections made with the mouse on a picture given on the command line: a rectangle's outline
shows where the mouse drew it, at 100 % and at 200 %, and its stripes march; Border keeps it,
Expand and Contract grow and shrink it by their widths; a rectangle and an
ellipse added together, inverted, all and none bound what a fill changes, Undo giving the
picture back; a feathered ellipse blends the fill into the picture across its edge; Selection
Attributes shows the page of the tool chosen, and its arrows reach every tab; a selection saved in "Selections" loads again
after a restart; Crop Selection keeps the selected part. A polygon saved and loaded again selects
the pixels it selected when drawn; an outline moved with the selection bar's Move selection goes
exactly where the mouse took it, a sideways drag keeping its rows, and a polygon begun with Shift
held on its first click is added to it; a layer dragged
with the Move tool takes its selection along, and Undo brings both back."""
import os
import time

import numpy as np
from lvjourney import (color_fill, dismiss_splash, journey, load_rgb, locate, numeric_transform, painted, run, shows,
                       wait_for)

RECT = (40, 30, 140, 110)      # dragged from the first corner to the second, in picture pixels
ELLIPSE = (150, 60, 260, 170)  # the bounds of the ellipse added to it
# an L clicked corner by corner with the polygon tool (the last one double-clicked), in picture
# pixels: its edges run along pixel boundaries, so it selects whole pixels, drawn or loaded
ELL = ((50, 40), (250, 40), (250, 100), (110, 100), (110, 220), (50, 220))
# the selection bar's Move selection button, in the main window
MOVE_SELECTION = (368, 75)


def item(k):
    """Selection's item k: 0 Rectangle, 1 Ellipse, 3 Polygon, 4 Magic Wand, 2 Line, 8 New, 9 Add, 14
    Selection Attributes, 18 Border, 20 Expand, 21 Contract, 27 Save As, 28 Load From."""
    return ("s",) + ("Down",) * k + ("Return",)


def changed(d, at, px):
    """Where the picture shown at `at` (1:1) differs from `px`."""
    a = d.grab((at[0], at[1], px.shape[1], px.shape[0]))
    return np.any(a != px, axis=2)


def box(mask):
    """The bounds (x0, y0, x1, y1), x1 and y1 past the last, of the true pixels; None for none."""
    ys, xs = np.nonzero(mask)
    return (int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1) if len(ys) else None


def rect_mask(shape, r):
    m = np.zeros(shape[:2], bool)
    m[r[1]:r[3], r[0]:r[2]] = True
    return m


def ellipse_mask(shape, e, grow=0.0):
    """The pixels whose centres lie within the ellipse of bounds `e`, its radii grown by `grow`."""
    h, w = shape[:2]
    cx, cy = (e[0] + e[2]) / 2, (e[1] + e[3]) / 2
    rx, ry = (e[2] - e[0]) / 2 + grow, (e[3] - e[1]) / 2 + grow
    y, x = np.mgrid[0:h, 0:w]
    return ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1


def drag_in(d, at, r):
    d.drag(at[0] + r[0], at[1] + r[1], at[0] + r[2], at[1] + r[3])


def filled(d, at, px, inside, timeout=15):
    """Waits for the fill (black) to show over `inside`, pixels it must change, and to stand still
    (an outline shown again after the run is hidden: its stripes march): what changed. A loaded
    machine shows the outline again before the run's result."""
    last = [None]
    inside = inside & ~np.all(px == 0, axis=2)

    def settled():
        m = changed(d, at, px)
        same = last[0] is not None and np.array_equal(m, last[0]) and m.any()
        last[0] = m
        return same
    d.check(wait_for(lambda: not (inside & ~changed(d, at, px)).any(), timeout, step=0.3),
            "the fill does not show: %d of %d pixels changed" % ((inside & changed(d, at, px)).sum(), inside.sum()))
    if not wait_for(settled, 3, step=0.5):
        d.key("ctrl+h")
        d.check(wait_for(settled, 5, step=0.5), "the picture does not stand still after the fill")
    return last[0]


def undone(d, at, px):
    """Ctrl+Z gives the picture back (the outline of the selection it brings back hidden)."""
    d.key("ctrl+z")
    if wait_for(lambda: not changed(d, at, px).any(), 3):
        return
    d.key("ctrl+h")
    d.check(wait_for(lambda: not changed(d, at, px).any(), 10), "Undo did not give the picture back")


def edges(d, at, px, shown, label):
    """The outline shown or hidden (Ctrl+H switches it), as the screen tells."""
    if wait_for(lambda: changed(d, at, px).any() == shown, 2):
        return
    d.key("ctrl+h")
    d.check(wait_for(lambda: changed(d, at, px).any() == shown, 5),
            "%s: Ctrl+H does not %s the outline" % (label, "show" if shown else "hide"))


def marches_alone(d, at, r, label):
    """The outline of `r` (picture pixels, shown 1:1 at `at`) animates: its stripes change between
    two looks, nothing within or around it does."""
    x0, y0 = at[0] + r[0], at[1] + r[1]
    w, h = r[2] - r[0], r[3] - r[1]
    area = (x0 - 4, y0 - 4, w + 8, h + 8)
    a = d.grab(area)
    later = []

    def stepped():
        later[:] = [d.grab(area)]
        return not np.array_equal(later[0], a)
    d.check(wait_for(stepped, 5, step=0.1), "%s: the outline does not march" % label)
    moved = np.any(a != later[0], axis=2)
    frame = rect_mask((h + 8, w + 8), (4, 4, w + 4, h + 4)) & ~rect_mask((h + 8, w + 8), (5, 5, w + 3, h + 3))
    d.check(not (moved & ~frame).any(), "%s: the stripes' step changes pixels off the outline" % label)


@journey
def drawn_combined_feathered_saved_and_cropped(d):
    pic = d.fixture("plasma.png", "-size", "400x300", "-seed", "5", "plasma:fractal", "-depth", "8")
    px = load_rgb(pic)
    p = d.start(pic)
    main = d.main_window(60)
    dismiss_splash(d)
    d.palettes_aside(main)
    at = shows(d, px, timeout=20)
    d.check(at and at[2] == 0, "the picture is not shown 1:1 (%r)" % (at,))

    # a rectangle dragged with the rectangle tool: its outline runs along the pixels dragged over
    d.menu(*item(0))
    time.sleep(0.3)
    drag_in(d, at, RECT)
    d.check(wait_for(lambda: box(changed(d, at, px)) == RECT, 5),
            "the rectangle's outline is not where the mouse drew it (%r, not %r)" % (box(changed(d, at, px)), RECT))
    inside = changed(d, at, px) & rect_mask(px.shape, (RECT[0] + 1, RECT[1] + 1, RECT[2] - 1, RECT[3] - 1))
    d.check(not inside.any(), "the picture within the rectangle's outline changed")
    marches_alone(d, at, RECT, "a rectangle")

    # Border (a closing of the selection's mask) keeps the rectangle as it was; Expand grows it
    # by the width on every side and Contract takes it back
    grown = (RECT[0] - 5, RECT[1] - 5, RECT[2] + 5, RECT[3] + 5)
    for k, name, width, want in ((18, "Border", 10, RECT), (20, "Expand", 5, grown), (21, "Contract", 5, RECT)):
        d.menu(*item(k))
        d.find(r"^%s Selection$" % name, 10)
        time.sleep(0.3)
        d.type(str(width))  # over the field's text, selected as the window opens
        d.key("Return")
        d.check(d.gone(r"^%s Selection$" % name, 10), "%s Selection stays open" % name)
        d.check(wait_for(lambda: box(changed(d, at, px)) == want, 5),
                "after %s %d the outline spans %r, not %r" % (name, width, box(changed(d, at, px)), want))

    # at 200 % (two steps of Zoom In, the window fitted to the picture) the outline runs along
    # the same pixels, each two screen pixels wide
    d.menu("v", "Return")
    d.check(wait_for(lambda: "150%" in main.title(), 10), "Zoom In did not zoom to 150 %% (%r)" % main.title())
    d.menu("v", "Return")
    d.check(wait_for(lambda: "200%" in main.title(), 10), "Zoom In did not zoom to 200 %% (%r)" % main.title())
    d.menu("v", *(["Down"] * 4), "Return")
    big = np.repeat(np.repeat(px, 2, axis=0), 2, axis=1)
    h, w = px.shape[:2]
    corner = big[h:, w:]  # the picture's bottom right quarter, away from the outline
    got = wait_for(lambda: locate(d.grab(), corner), 10, step=0.3)
    d.check(got, "the picture at 200 % does not show whole")
    zx, zy = got[0] - w, got[1] - h
    zoomed = np.any(d.grab((zx, zy, 2 * w, 2 * h)) != big, axis=2)
    d.check(box(zoomed) == tuple(2 * v for v in RECT),
            "at 200 %% the outline is at %r, not %r" % (box(zoomed), tuple(2 * v for v in RECT)))
    d.menu("v", "Down", "Down", "Return")  # Original Size
    d.check(wait_for(lambda: "100%" in main.title(), 10), "Original Size did not zoom to 100 %")
    at = wait_for(lambda: locate(d.grab(), px[RECT[3] + 5:, :]), 10, step=0.3)
    d.check(at, "the picture does not show 1:1 again")
    at = (at[0], at[1] - RECT[3] - 5)

    # an ellipse added (mode Add): a fill changes the rectangle and the ellipse, nothing else
    d.menu(*item(9))
    d.menu(*item(1))
    time.sleep(0.3)
    drag_in(d, at, ELLIPSE)
    d.check(wait_for(lambda: box(changed(d, at, px)) == (RECT[0], RECT[1], ELLIPSE[2], ELLIPSE[3]), 5),
            "the outline of the rectangle and the ellipse spans %r" % (box(changed(d, at, px)),))
    edges(d, at, px, False, "rectangle and ellipse")
    rect = rect_mask(px.shape, RECT)
    core = rect | ellipse_mask(px.shape, ELLIPSE, -1)
    color_fill(d)
    m = filled(d, at, px, core)
    reach = rect | ellipse_mask(px.shape, ELLIPSE, 1)
    d.check(m is not None and not (core & ~m).any() and not (m & ~reach).any(),
            "the fill within the rectangle and the ellipse changed %r, not them" % (box(m) if m is not None else None,))
    undone(d, at, px)

    # saved as "two shapes" in the folder "Selections"
    d.menu(*item(27))
    d.find(r"^Save Selection$", 10)
    time.sleep(0.3)
    d.type("two shapes")
    d.key("Return")
    d.check(d.gone(r"^Save Selection$", 10), "Save Selection stays open")
    saved = os.path.join(p.folder, "Selections", "two shapes.frg")
    d.check(wait_for(lambda: os.path.exists(saved), 5), "no file \"two shapes.frg\" in Selections")

    # inverted: the fill changes everything but the two shapes
    d.key("shift+ctrl+i")
    time.sleep(0.5)
    edges(d, at, px, False, "inverted")
    color_fill(d)
    m = filled(d, at, px, ~reach)
    black = np.all(px == 0, axis=2)
    d.check(m is not None and not (~reach & ~m & ~black).any() and not (m & core).any(),
            "the fill within the inverted selection changed %r" % (box(m) if m is not None else None,))
    undone(d, at, px)

    # all: the outline frames the whole picture, and its steps draw none of the picture
    d.key("ctrl+a")
    edges(d, at, px, True, "everything selected")
    d.check(wait_for(lambda: box(changed(d, at, px)) == (0, 0) + px.shape[1::-1], 5),
            "with everything selected the outline spans %r" % (box(changed(d, at, px)),))
    marches_alone(d, at, (0, 0) + px.shape[1::-1], "everything selected")
    # none: no outline
    d.key("ctrl+d")
    d.check(wait_for(lambda: not changed(d, at, px).any(), 5), "an outline stays after Deselect")

    # Selection Attributes shows the page of the tool chosen; its widest edge feathers the
    # ellipse drawn next
    d.menu(*item(14))
    attrs = d.find(r"^Selection Attributes", 10)
    d.check(wait_for(lambda: attrs.title() == "Selection Attributes - Edge/Density", 5),
            "Selection Attributes for the ellipse tool is titled %r" % attrs.title())
    for k, page in ((4, "Magic wand"), (2, "Line"), (1, "Edge/Density")):
        main.activate()
        d.menu(*item(k))
        d.check(wait_for(lambda: attrs.title() == "Selection Attributes - " + page, 5),
                "Selection Attributes does not follow the tool chosen: %r, not the %s page" % (attrs.title(), page))
    wait_for(lambda: painted(attrs.grab(), 4), 5)
    ax, ay, aw, _ = attrs.rect()
    # the six tabs do not fit the window: the arrows at the strip's right end bring the last
    # one into view and the first one back, each then chosen by a click
    for _ in range(5):
        d.click(ax + aw - 17, ay + 38)  # the right arrow
        time.sleep(0.1)
    d.click(ax + 150, ay + 38)
    d.check(wait_for(lambda: attrs.title() == "Selection Attributes - Smart selection", 5),
            "the last tab, scrolled into view by the arrows, is not chosen by a click (%r)" % attrs.title())
    for _ in range(5):
        d.click(ax + aw - 32, ay + 38)  # the left arrow
        time.sleep(0.1)
    d.click(ax + 40, ay + 38)
    d.check(wait_for(lambda: attrs.title() == "Selection Attributes - Edge/Density", 5),
            "the first tab, scrolled back by the arrows, is not chosen by a click (%r)" % attrs.title())
    d.click(ax + 130, ay + 151)  # Edge Width: the widest of the four boxes
    time.sleep(0.3)
    attrs.close_box()
    d.check(d.gone(r"^Selection Attributes", 5), "Selection Attributes stays after its close box")
    main.activate()
    d.menu(*item(8))  # mode New
    d.menu(*item(1))
    time.sleep(0.3)
    soft = (100, 60, 300, 240)
    drag_in(d, at, soft)
    d.check(wait_for(lambda: changed(d, at, px).any(), 5), "the feathered ellipse shows no outline")
    edges(d, at, px, False, "feathered ellipse")
    color_fill(d)
    filled(d, at, px, ellipse_mask(px.shape, soft, -55))
    a = d.grab((at[0], at[1], px.shape[1], px.shape[0])).astype(int)
    o = px.astype(int)
    well_in, well_out = ellipse_mask(px.shape, soft, -55), ~ellipse_mask(px.shape, soft, 60)
    d.check(np.all(a[well_in] == 0), "the fill does not take full effect well within the feathered ellipse")
    d.check(np.array_equal(a[well_out], o[well_out]), "the fill reaches well outside the feathered ellipse")
    row = 150  # across the left edge at x = 100: the share of the picture left grows outwards
    bright = o[row, 60:141].sum(axis=1) > 150
    kept = a[row, 60:141].sum(axis=1) / np.maximum(o[row, 60:141].sum(axis=1), 1)
    partial = bright & (kept > 0.1) & (kept < 0.9)
    d.check(partial.sum() >= 10, "the feathered edge does not blend the fill into the picture (%d pixels part-filled)"
            % partial.sum())
    undone(d, at, px)

    # cropped to a rectangle: the part selected is the picture
    d.menu(*item(0))
    time.sleep(0.3)
    drag_in(d, at, RECT)
    time.sleep(0.5)
    d.menu("i", "e")
    w, h = RECT[2] - RECT[0], RECT[3] - RECT[1]
    d.check(wait_for(lambda: "(%dx%d)" % (w, h) in main.title(), 10),
            "Crop Selection does not make the picture %dx%d (%r)" % (w, h, main.title()))
    part = px[RECT[1]:RECT[3], RECT[0]:RECT[2]]
    d.check(wait_for(lambda: locate(d.grab(), part[:, :]), 10, step=0.3) or
            wait_for(lambda: locate(d.grab(), part[2:-2, 2:-2]), 5, step=0.3),
            "after Crop Selection the picture is not the part selected")

    # after a restart the saved selection loads: a fill changes the two shapes (the loaded
    # ellipse without the drawn one's antialiased rim, which the file does not keep)
    d.menu("f", "Up", "Return")  # Exit
    # asked whether to keep the macro the commands were recorded into, then the cropped
    # picture: No to each
    for _ in range(2):
        question = d.find(r"^Lumivex$", 30)
        question.activate()
        wait_for(lambda: getattr(d.active_window(), "id", None) == question.id, 5)
        d.key("n")
        d.check(wait_for(lambda: question.id not in [w.id for w in d.windows(r"^Lumivex$")], 10),
                "a question stays after No")
    d.check(p.wait_exit(30) == 0, "the program did not end with status 0")
    q = d.start(pic, folder=p.folder)
    main = d.main_window(60)
    dismiss_splash(d)
    d.palettes_aside(main)
    at = shows(d, px, timeout=20)
    d.check(at and at[2] == 0, "after the restart the picture is not shown 1:1")
    d.menu(*item(28))
    d.find(r"^Load Selection$", 10)
    time.sleep(0.3)
    d.type("two shapes")
    d.key("Return")
    d.check(d.gone(r"^Load Selection$", 10), "Load Selection stays open")
    edges(d, at, px, True, "loaded")
    d.check(wait_for(lambda: box(changed(d, at, px)) == (RECT[0], RECT[1], ELLIPSE[2], ELLIPSE[3]), 10),
            "the loaded selection's outline spans %r" % (box(changed(d, at, px)),))
    edges(d, at, px, False, "loaded")
    color_fill(d)
    m = filled(d, at, px, core)
    d.check(m is not None and not (core & ~m).any() and not (m & ~reach).any(),
            "the fill within the loaded selection changed %r, not the two shapes" % (box(m) if m is not None else None,))
    d.check(q.alive(), "the program ended")


def ell_mask(shape):
    """The pixels within ELL: its top arm and its left arm."""
    return rect_mask(shape, (50, 40, 250, 100)) | rect_mask(shape, (50, 40, 110, 220))


def outline_at(d, at, px, want, label):
    """The outline shown spans `want` (its stripes run along the selection's own border pixels)."""
    edges(d, at, px, True, label)
    d.check(wait_for(lambda: box(changed(d, at, px)) == want, 5),
            "%s: the outline spans %r, not %r" % (label, box(changed(d, at, px)), want))


def hidden(d, at, px, label):
    """The outline hidden with one press of Ctrl+H."""
    if wait_for(lambda: not changed(d, at, px).any(), 3):
        return
    d.key("ctrl+h")
    d.check(wait_for(lambda: not changed(d, at, px).any(), 5), "%s: Ctrl+H does not hide the outline" % label)


def fills_exactly(d, at, px, want, label):
    """A fill changes the pixels of `want` and nothing else; Undo gives the picture back."""
    hidden(d, at, px, label)
    color_fill(d)
    m = filled(d, at, px, want)
    black = np.all(px == 0, axis=2)
    d.check(m is not None and not (want & ~m & ~black).any() and not (m & ~want).any(),
            "%s: the fill changed %r, not %r (%d pixels beside it, %d within it left)"
            % (label, box(m) if m is not None else None, box(want), (m & ~want).sum() if m is not None else -1,
               (want & ~m & ~black).sum() if m is not None else -1))
    undone(d, at, px)


@journey
def polygon_loaded_and_outline_moved(d):
    pic = d.fixture("plasma.png", "-size", "400x300", "-seed", "5", "plasma:fractal", "-depth", "8")
    px = load_rgb(pic)
    p = d.start(pic)
    main = d.main_window(60)
    dismiss_splash(d)
    d.palettes_aside(main)
    at = shows(d, px, timeout=20)
    d.check(at and at[2] == 0, "the picture is not shown 1:1 (%r)" % (at,))
    ell = ell_mask(px.shape)

    # the L drawn with the polygon tool selects its pixels
    d.menu(*item(3))
    time.sleep(0.3)
    for x, y in ELL[:-1]:
        d.click(at[0] + x, at[1] + y)
        time.sleep(0.3)
    d.move(at[0] + ELL[-1][0], at[1] + ELL[-1][1])
    time.sleep(0.2)
    d.xdo("click", "--repeat", "2", "--delay", "80", "1")
    edges(d, at, px, True, "the polygon drawn")
    fills_exactly(d, at, px, ell, "the polygon drawn")

    # saved, dropped and loaded again (the file keeps its corners, not the drawn polygon's
    # antialiasing): the same pixels, not a row higher
    d.menu(*item(27))
    d.find(r"^Save Selection$", 10)
    time.sleep(0.3)
    d.type("ell")
    d.key("Return")
    d.check(d.gone(r"^Save Selection$", 10), "Save Selection stays open")
    d.check(wait_for(lambda: os.path.exists(os.path.join(p.folder, "Selections", "ell.frg")), 5),
            "no file \"ell.frg\" in Selections")
    d.key("ctrl+d")
    d.check(wait_for(lambda: not changed(d, at, px).any(), 5), "an outline stays after Deselect")
    d.menu(*item(28))
    d.find(r"^Load Selection$", 10)
    time.sleep(0.3)
    d.type("ell")
    d.key("Return")
    d.check(d.gone(r"^Load Selection$", 10), "Load Selection stays open")
    edges(d, at, px, True, "the polygon loaded")
    fills_exactly(d, at, px, ell, "the polygon loaded")
    d.key("ctrl+d")
    d.check(wait_for(lambda: not changed(d, at, px).any(), 5), "an outline stays after Deselect")

    # a rectangle's outline moved with Move selection: 100 pixels to the right keeps its rows,
    # every time; then 50 down moves it by those rows
    d.menu(*item(0))
    time.sleep(0.3)
    drag_in(d, at, RECT)
    outline_at(d, at, px, RECT, "the rectangle drawn")
    mx, my, _, _ = main.rect()
    d.click(mx + MOVE_SELECTION[0], my + MOVE_SELECTION[1])
    time.sleep(0.5)
    x, y = at[0] + 90, at[1] + 70
    right = (RECT[0] + 100, RECT[1], RECT[2] + 100, RECT[3])
    d.drag(x, y, x + 100, y)
    outline_at(d, at, px, right, "moved 100 to the right")
    d.drag(x + 100, y, x + 100, y + 50)
    down = (right[0], right[1] + 50, right[2], right[3] + 50)
    outline_at(d, at, px, down, "then moved 50 down")
    fills_exactly(d, at, px, rect_mask(px.shape, down), "the outline moved")

    # in mode New, a polygon begun with Shift held on its first click only is added to the
    # rectangle: the clicks after it go on drawing it, they do not drop the rectangle
    d.menu(*item(3))
    time.sleep(0.3)
    square = ((20, 20), (80, 20), (80, 60), (20, 60))
    d.move(at[0] + square[0][0], at[1] + square[0][1])
    d.xdo("keydown", "shift")
    d.xdo("click", "1")
    d.xdo("keyup", "shift")
    time.sleep(0.3)
    for x, y in square[1:-1]:
        d.click(at[0] + x, at[1] + y)
        time.sleep(0.3)
    d.move(at[0] + square[-1][0], at[1] + square[-1][1])
    time.sleep(0.2)
    d.xdo("click", "--repeat", "2", "--delay", "80", "1")
    edges(d, at, px, True, "the polygon added")
    fills_exactly(d, at, px, rect_mask(px.shape, down) | rect_mask(px.shape, (20, 20, 80, 60)),
                  "the polygon begun with Shift")
    d.check(p.alive(), "the program ended")


@journey
def numeric_transform_moves_the_outline_as_typed(d):
    """Selection > Numeric Transform with Position alone: an absolute X and Y put the rectangle's
    top-left corner there, a relative Y of 40 moves it 40 rows down."""
    pic = d.fixture("plasma.png", "-size", "400x300", "-seed", "5", "plasma:fractal", "-depth", "8")
    px = load_rgb(pic)
    p = d.start(pic)
    main = d.main_window(60)
    dismiss_splash(d)
    d.palettes_aside(main)
    at = shows(d, px, timeout=20)
    d.check(at and at[2] == 0, "the picture is not shown 1:1 (%r)" % (at,))
    d.menu(*item(0))
    time.sleep(0.3)
    drag_in(d, at, RECT)
    outline_at(d, at, px, RECT, "the rectangle drawn")

    def numeric(*keys):
        numeric_transform(d, item(24), *keys)
    # the parts but Position switched off (all are on as it first opens), Relative off
    numeric("alt+s", "alt+k", "alt+r", "alt+x", "=60", "alt+y", "=50")
    w, h = RECT[2] - RECT[0], RECT[3] - RECT[1]
    outline_at(d, at, px, (60, 50, 60 + w, 50 + h), "placed at X 60, Y 50")
    numeric("alt+l", "alt+x", "=0", "alt+y", "=40")
    outline_at(d, at, px, (60, 90, 60 + w, 90 + h), "moved by X 0, Y 40")
    d.check(p.alive(), "the program ended")


# the Layer Palette's Lock Position box, from the palette window's top left
LOCK_POSITION = (20, 79)


@journey
def a_selection_moves_with_its_layer(d):
    """The picture's layer, its position unlocked, dragged with Paint > Move by (+60, +40) with a
    rectangle selected: the outline goes with it, a fill lands in the moved rectangle, and Undo
    puts layer and outline back."""
    pic = d.fixture("moved.png", "-size", "300x200", "-seed", "7", "plasma:fractal", "-depth", "8")
    px = load_rgb(pic)
    d.start(pic)
    main = d.main_window(60)
    dismiss_splash(d)
    d.palettes_aside(main)
    at = shows(d, px, timeout=20)
    d.check(at and at[2] == 0, "the picture is not shown 1:1 (%r)" % (at,))
    pal = d.find(r"^Layer Palette$")
    d.xdo("windowmove", "--sync", str(pal.id), "900", "600")  # out from under the other palettes
    pal.activate()
    time.sleep(0.5)
    x, y, _, _ = pal.rect()
    d.click(x + LOCK_POSITION[0], y + LOCK_POSITION[1])
    time.sleep(0.3)
    main.activate()

    sel, dx, dy = (80, 60, 160, 120), 60, 40
    d.menu(*item(0))
    time.sleep(0.3)
    drag_in(d, at, sel)
    d.check(wait_for(lambda: box(changed(d, at, px)) == sel, 5),
            "the rectangle's outline is not where the mouse drew it (%r, not %r)" % (box(changed(d, at, px)), sel))

    d.menu("p", "m")  # Paint > Move
    time.sleep(0.3)
    d.drag(at[0] + 200, at[1] + 150, at[0] + 200 + dx, at[1] + 150 + dy)
    d.check(not d.windows(r"^Lumivex 5.0 PRO$"), "the move was refused (the layer's position is locked)")
    # where the moved layer shows (the picture shifted by the drag), only the outline differs:
    # on the layer it stays where it was drawn
    h, w = px.shape[:2]
    shifted = px[:h - dy, :w - dx]
    layer = (at[0] + dx, at[1] + dy)
    d.check(wait_for(lambda: box(changed(d, layer, shifted)) == sel, 10),
            "after the move the outline on the layer spans %r, not %r (where it was: %r)"
            % (box(changed(d, layer, shifted)), sel, (sel[0] - dx, sel[1] - dy, sel[2] - dx, sel[3] - dy)))
    # a fill fills the moved rectangle
    edges(d, layer, shifted, False, "moved")
    color_fill(d)
    m = filled(d, layer, shifted, rect_mask(shifted.shape, (sel[0] + 1, sel[1] + 1, sel[2] - 1, sel[3] - 1)))
    d.check(box(m) == sel, "the fill after the move changed %r of the layer, not %r" % (box(m), sel))
    d.key("ctrl+z")  # the fill
    d.check(wait_for(lambda: not changed(d, layer, shifted)[sel[1] + 2:sel[3] - 2, sel[0] + 2:sel[2] - 2].any(), 10),
            "Undo did not take the fill back")
    # the move undone: the layer and the outline where they were (the picture back in its place
    # first: the moved layer still shown would pass for the outline shown)
    d.key("ctrl+z")
    band = rect_mask(px.shape, (sel[0] - 2, sel[1] - 2, sel[2] + 2, sel[3] + 2)) \
        & ~rect_mask(px.shape, (sel[0] + 2, sel[1] + 2, sel[2] - 2, sel[3] - 2))
    d.check(wait_for(lambda: not (changed(d, at, px) & ~band).any(), 15),
            "Undo of the move did not bring the layer back")
    edges(d, at, px, True, "undone")
    d.check(wait_for(lambda: box(changed(d, at, px)) == sel, 10),
            "after Undo of the move the outline spans %r, not %r" % (box(changed(d, at, px)), sel))


if __name__ == "__main__":
    run(__file__)
