"""Selection menu: every item chosen from the menus on a 24-bit picture, without a selection and
with the whole picture selected; then the commands whose result depends on a selection's edge,
within a feathered selection of the 24-bit picture and of the two-layer file."""
import numpy as np

from lvsweep import (EDGE, TOP_COLOUR, Applies, Copies, Greyed, Kind, NewImage, Opens, Quiet, Row, clipboard_picture,
                     edge_shares, feathered, journey, outside_same, run, sweep)


def item(k):
    """Selection's item k: 0-7 the selection tools (Rectangle, Ellipse, Line, Polygon, Magic
    Wand, Pen, Art Text, Smart), 8-13 the modes (New, Add, Sub, And, RSub, Xor), 14 Selection
    Attributes, 15 All, 16 Deselect, 17 Invert, 18 Border, 19 Smooth, 20 Expand, 21 Contract,
    22 Show Selection Edges, 23 Transform, 24 Numeric Transform, 25 Paste, 26 Paste as New
    Image, 27 Save As, 28 Load From."""
    return ("s",) + ("Down",) * k + ("Return",)


ALL, NONE = ("ctrl+a",), ("ctrl+d",)
FEATHERED = (30, 30, 80, 80)
# the part of the two-layer file's blue half selected, with room for the edge
FEATHERED_TOP = (25, 25, 58, 75)


def same(a):
    return a


def feather(label, keys, fixture, expect, rect=FEATHERED):
    """A row run within a feathered selection of `rect`, its outline hidden, the selection dropped
    afterwards."""
    return Row(label, keys, fixture, expect, select=rect, before=("ctrl+h",), after=("ctrl+h", "ctrl+d"))


def copied_feathered(a, o):
    """The PNG of a Copy within FEATHERED: the selection's bounds grown by 16 pixels, the picture
    there whole from 15 pixels within the edge, blended into white across the edge."""
    x0, y0, x1, y1 = FEATHERED
    grow = 16
    part = o[y0 - grow:y1 + grow, x0 - grow:x1 + grow]
    if a.shape != part.shape:
        return False
    white = np.full_like(part, 255)
    inside = [v + grow - x0 + EDGE for v in FEATHERED]  # in the PNG, as `feathered` counts
    return feathered(lambda w: part, inside, 15, grow).test(a, white)


def blurred(rect, inner, outer):
    """Blurred within `rect` selected with a feathered edge: well within, the plasma's roughness
    (the mean step between neighbours) falls by 30 %; well outside the picture stays; across the
    left edge, along the middle row, the change falls away outwards."""
    x0, y0, x1, y1 = [v - EDGE for v in rect]

    def rough(a):
        return np.abs(np.diff(a, axis=1)).mean()

    def test(a, o):
        a, o = a.astype(int), o.astype(int)
        ins = np.s_[y0 + inner:y1 - inner, x0 + inner:x1 - inner]
        if not rough(a[ins]) < rough(o[ins]) * 0.7:
            return False
        if not outside_same(a, o, (x0, y0, x1, y1), outer):
            return False
        ym = (y0 + y1) // 2
        change = np.abs(a[ym - 4:ym + 5] - o[ym - 4:ym + 5]).mean(axis=(0, 2))
        return change[x0 - outer:x0 - outer // 2].mean() < change[x0:x0 + inner].mean() / 2
    return Kind("blurred feathered into %s" % (rect,), test)


def cut_through(rect, inner, outer):
    """Cut within `rect` of the plasma in front takes the pixels of both layers, each by the
    feathered selection's coverage c: (1 - c) of the plasma over (1 - c) of the blue over white.
    White well within, the picture well outside, and along the middle row across the left edge
    and the middle column across the top edge every pixel such a blend of one c (within 4 levels),
    c growing inwards through partial values."""
    x0, y0, x1, y1 = [v - EDGE for v in rect]
    cs = np.linspace(0, 1, 256)[:, None]
    blue, white = np.array(TOP_COLOUR), np.array([255, 255, 255])

    def coverage(a, o):
        model = (1 - cs)[None] * o[:, None] + (cs * (1 - cs))[None] * blue + (cs * cs)[None] * white
        err = np.abs(model - a[:, None]).max(axis=-1)
        best = err.argmin(axis=1)
        return cs[best, 0], err[np.arange(len(a)), best]

    def test(a, o):
        a, o = a.astype(int), o.astype(int)
        if not np.all(a[y0 + inner:y1 - inner, x0 + inner:x1 - inner] == 255):
            return False
        if not outside_same(a, o, (x0, y0, x1, y1), outer):
            return False
        ym, xm = (y0 + y1) // 2, (x0 + x1) // 2
        for line in (np.s_[ym, x0 - outer:x0 + inner], np.s_[y0 - outer:y0 + inner, xm]):
            c, err = coverage(a[line], o[line])
            if err.max() > 4 or sum((0.1 < c) & (c < 0.9)) < 3 or np.any(np.diff(c) < -0.05):
                return False
        return True
    return Kind("cut through both layers within %s" % (rect,), test)


def cut_twice(rect, inner, outer):
    """Layer Via Cut within `rect` of the plasma in front: the cut layer (coverage c of the
    feathered selection) over what is left of the plasma (1 - c) over the blue layer: the picture
    as it was well within and well outside, and across the edge the blue's share c (1 - c),
    partial and never above a quarter."""
    x0, y0, x1, y1 = [v - EDGE for v in rect]
    def test(a, o):
        a, o = a.astype(int), o.astype(int)
        if not np.array_equal(a[y0 + inner:y1 - inner, x0 + inner:x1 - inner],
                              o[y0 + inner:y1 - inner, x0 + inner:x1 - inner]):
            return False
        if not outside_same(a, o, (x0, y0, x1, y1), outer):
            return False
        ym = (y0 + y1) // 2
        row = np.s_[ym, x0 - outer:x0 + inner]
        share = edge_shares(a[row], o[row], np.broadcast_to(np.array(TOP_COLOUR), o.shape)[row])
        return sum(0.05 < v for v in share) >= 3 and max(share) < 0.3 and max(share) > 0.15
    return Kind("cut twice within %s" % (rect,), test)


TOOLS = ["Ellipse", "Line", "Polygon", "Magic Wand", "Pen", "Art Text", "Smart", "Rectangle"]
MODES = ["Add", "Sub", "And", "RSub", "Xor", "New"]

ROWS = [Row(name, item(1 + i if i < 7 else 0), "rgb", Quiet()) for i, name in enumerate(TOOLS)] + \
       [Row(name, item(9 + i if i < 5 else 8), "rgb", Quiet()) for i, name in enumerate(MODES)] + [
    Row("Selection Attributes", item(14), "rgb", Opens(r"^Selection Attributes")),
    Row("Deselect", item(16), "rgb", Greyed()),
    Row("Invert", item(17), "rgb", Greyed()),
    Row("Border", item(18), "rgb", Greyed()),
    Row("Smooth", item(19), "rgb", Greyed()),
    Row("Expand", item(20), "rgb", Greyed()),
    Row("Contract", item(21), "rgb", Greyed()),
    Row("Transform", item(23), "rgb", Greyed()),
    Row("Numeric Transform", item(24), "rgb", Greyed()),
    Row("Save As", item(27), "rgb", Greyed()),
    Row("Load From", item(28), "rgb", Opens(r"^Load Selection$")),
    # the whole picture selected is a selection the modifications leave alone: greyed
    Row("Border", item(18), "rgb", Greyed(), before=ALL, after=NONE),
    Row("Border", item(18), "rgb", Opens(r"^Border Selection$"), select=True, after=NONE),
    Row("Smooth", item(19), "rgb", Opens(r"^Smooth Selection$"), select=True, after=NONE),
    Row("Expand", item(20), "rgb", Opens(r"^Expand Selection$"), select=True, after=NONE),
    Row("Contract", item(21), "rgb", Opens(r"^Contract Selection$"), select=True, after=NONE),
    Row("Numeric Transform", item(24), "rgb", Opens(r"^Numeric Transform$"), before=ALL, after=NONE),
    Row("Save As", item(27), "rgb", Opens(r"^Save Selection$"), before=ALL, after=NONE),
    Row("Invert", item(17), "rgb", Quiet(), select=True, after=NONE),
    Row("Deselect", item(16), "rgb", Quiet(), select=True),
    # a feathered selection (Selection Attributes' widest edge) within the part compared, its
    # outline hidden (Ctrl+H): what runs within it takes full effect well within, none well
    # outside, and blends into the picture across the edge
    feather("Tools/Fill area/Color", ("t",) + ("Down",) * 4 + ("Return", "Return"), "feathered",
            Applies(r"^Color Fill\s*$", feathered((0, 0, 0), FEATHERED, 14, 20))),
    # brightness +50 %: each level up by 127, at most white
    feather("Image/Adjust/Brightness/Contrast", ("i", "a", "Return"), "feathered",
            Applies(r"^Brightness/Contrast$", feathered(lambda o: np.minimum(o + 127, 255), FEATHERED, 15, 20),
                    apply_keys=("alt+b", "5", "0", "Tab", "Return"))),
    feather("Tools/Processings/Gaussian Blur", ("t",) + ("Down",) * 7 + ("Return", "Return"), "feathered",
            Applies(r"^Gaussian Blur\s*$", blurred(FEATHERED, 14, 20))),
    # Copy: the CLIPBOARD's PNG holds the selection's bounds grown by the edge, the picture
    # blended into white across the edge; Paste as New Image makes an image of it
    feather("Edit/Copy", ("e",) + ("Down",) * 3 + ("Return",), "feathered", Copies(copied_feathered)),
    Row("Edit/Paste as New Image", ("e",) + ("Down",) * 16 + ("Return",), "feathered",
        NewImage(clipboard_picture, caption=r"^Paste As New Image$")),
    # the two-layer file with its plasma brought to the front (the active layer), selected within
    # the blue layer's opaque half: Clear lets the blue show through as far as the selection
    # reaches; Cut takes the pixels of every layer (white shows through)
    feather("Edit/Clear", ("e",) + ("Down",) * 6 + ("Return",), "feathered layers",
            Applies(None, feathered(TOP_COLOUR, FEATHERED_TOP, 14, 20)), rect=FEATHERED_TOP),
    feather("Edit/Cut", ("e",) + ("Down",) * 4 + ("Return",), "feathered layers",
            Applies(None, cut_through(FEATHERED_TOP, 16, 20)), rect=FEATHERED_TOP),
    # a layer of the selected pixels over the layer they came from, the edge feathered once: the
    # copy keeps the picture, the cut lets the blue through only in the edge's middle
    feather("Layer/New/Layer Via Copy", ("l", "Return", "Down", "Return"), "feathered layers",
            Applies(None, same), rect=FEATHERED_TOP),
    feather("Layer/New/Layer Via Cut", ("l", "Return", "Down", "Down", "Return"), "feathered layers",
            Applies(None, cut_twice(FEATHERED_TOP, 14, 20)), rect=FEATHERED_TOP),
]


@journey
def selection_menu(d):
    sweep(d, ROWS)


if __name__ == "__main__":
    run(__file__)
