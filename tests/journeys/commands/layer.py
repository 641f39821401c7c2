"""Layer menu: every item chosen from the menus on a one-layer 24-bit picture, with a text layer
typed over it, and on a two-layer file (a plasma below, a blue layer opaque over its left half
above)."""
import numpy as np

from lvsweep import (Applies, Greyed, Opens, Row, composite, flip_h, flip_v, journey, layered_pixels, one_of, rot180,
                     run, sweep)


def item(k, sub=None):
    """Layer's item k (and k's submenu item sub): 0 New (New Layer, Layer Via Copy, Layer Via
    Cut), 1 Duplicate Layer, 2 Delete Layer, 3 Layer Options, 4 WEB Link, 5 Transform (Rotate
    180, 90 CW, 90 CCW, Flip Horizontal, Flip Vertical, Numeric Transform), 6 Drop Shadow,
    7 Edges, 8 Frames, 9 Text (Render Layer, Horizontal, Vertical), 10 Add Layer Mask (Reveal
    All, Hide All, Reveal Selection, Hide Selection), 11 Remove Layer Mask, 12 Enable Layer Mask,
    13 Group With Previous, 14 Ungroup, 15 Arrange (Bring To Front, Bring Forward, Send Backward,
    Send To Back), 16 Align, 17 Align Linked, 18 Distribute Linked, 19 Merge Linked, 20 Merge
    Visible, 21 Flatten Image, 22 Save as Image."""
    keys = ("l",) + ("Down",) * k + ("Return",)
    if sub is not None:
        keys += ("Down",) * sub + ("Return",)
    return keys


def same(a):
    return a


LAYERS = layered_pixels()
WHITE = np.full_like(LAYERS[0][0], 255)


def bottom_only():
    return LAYERS[0][0]


def top_only():
    return composite([(WHITE, LAYERS[0][1]), LAYERS[1]])


def flipped(flip):
    """The two-layer file with one of its layers (whichever is active) flipped."""
    (b, ba), (t, ta) = LAYERS
    return [lambda: composite([(flip(b), flip(ba)), (t, ta)]), lambda: composite([(b, ba), (flip(t), flip(ta))])]


ROWS = [
    Row("New Layer", item(0, 0), "rgb", Applies(None, same)),
    Row("Duplicate Layer", item(1), "rgb", Opens(r"Duplicate")),
    Row("Delete Layer", item(2), "rgb", Greyed()),       # the only layer
    Row("Layer Options", item(3), "rgb", Opens(r"^Layer options$")),
    Row("WEB Link", item(4), "rgb", Opens(r"WEB Link")),
    Row("Rotate 180", item(5, 0), "rgb", Applies(None, rot180)),
    Row("Flip Horizontal", item(5, 3), "rgb", Applies(None, flip_h)),
    Row("Flip Vertical", item(5, 4), "rgb", Applies(None, flip_v)),
    Row("Numeric Transform", item(5, 5), "rgb", Opens(r"Transform")),
    Row("Drop Shadow", item(6), "rgb", Opens(r"Drop Shadow")),
    # the edges are drawn on the layer's mask: without one the command says so and does nothing
    Row("Edges", item(7), "rgb", Opens(r"^Lumivex 5.0 PRO Error$", close="Return")),
    Row("Frames", item(8), "rgb", Opens(r"Frame")),
    Row("Render Layer", item(9, 0), "rgb", Greyed()),    # no text layer
    Row("Reveal All", item(10, 0), "rgb", Applies(None, same)),
    Row("Remove Layer Mask", item(11), "rgb", Greyed()),
    Row("Enable Layer Mask", item(12), "rgb", Greyed()),
    Row("Group With Previous", item(13), "rgb", Greyed()),
    Row("Ungroup", item(14), "rgb", Greyed()),
    Row("Merge Visible", item(20), "rgb", Greyed()),
    Row("Flatten Image", item(21), "rgb", Greyed()),
    Row("Save as Image", item(22), "rgb", Opens(r"^Save As$")),
    # a text layer (typed over the picture): what would change its pixels is greyed, a filter's
    # Apply says the layer must be rasterized first, Render Layer turns it into pixels unchanged
    Row("Drop Shadow", item(6), "text", Greyed()),
    Row("Flip Horizontal", item(5, 3), "text", Greyed()),
    Row("Reveal All", item(10, 0), "text", Greyed()),
    Row("Image/Flip Horizontal", ("i", "r", "h"), "text", Greyed()),
    Row("Image/Rotate 90 CW", ("i", "r", "c"), "text", Greyed()),
    Row("Tools/Processings/Gaussian Blur", ("t",) + ("Down",) * 7 + ("Return", "Return"), "text",
        Opens(r"^Gaussian Blur\s*$", close="close box", refuses=r"^Area Type Tool$")),
    Row("Render Layer", item(9, 0), "text", Applies(None, same)),
    Row("Drop Shadow", item(6), "text", Greyed()),       # the text layer back, active
    # the active layer goes: the other one shows, over white where it is transparent
    Row("Delete Layer", item(2), "layers", Applies(None, one_of(bottom_only, top_only))),
    Row("Flip Horizontal", item(5, 3), "layers", Applies(None, one_of(*flipped(flip_h)))),
    Row("Flip Vertical", item(5, 4), "layers", Applies(None, one_of(*flipped(flip_v)))),
    Row("Merge Visible", item(20), "layers", Applies(None, same)),
    Row("Flatten Image", item(21), "layers", Applies(None, same)),
]


@journey
def layer_menu(d):
    sweep(d, ROWS)


if __name__ == "__main__":
    run(__file__)
