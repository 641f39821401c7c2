"""Image menu: every item chosen from the menus on a 24-bit, a grey and a paletted picture; a grey
picture's adjustment, blur and flip, and a paletted picture's flip."""
import numpy as np

from lvsweep import (CHANGED, Applies, Greyed, Kind, NewImage, Opens, Row, colours_kind, flip_h, flip_v, grey_kind,
                     journey, rot90ccw, rot90cw, rot180, run, sweep)


def conv(k):
    """Image > Convert's item k: 0 Combine, 1 monochrome, 2 4-bit paletted, 3 8-bit paletted,
    4 8-bit grey, 5 16-bit grey, 6 24-bit, 7 48-bit, 8 Split, 9 Stitch."""
    return ("i", "Return") + ("Down",) * k + ("Return",)


def adjust(k):
    """Image > Adjust's item k: Brightness/Contrast, Curves, Hue/Saturation, Levels, Colorize,
    Equalize, Expand, Calibrate."""
    return ("i", "a") + ("Down",) * k + ("Return",)


def same(a):
    return a


def brighter(a):
    return np.minimum(a.astype(int) + 127, 255).astype(np.uint8)


GREY = grey_kind()


def blue_as_grey(a):
    return np.repeat(a[..., 2:3], 3, axis=2)


ROWS = [
    Row("Convert to monochrome", conv(1), "rgb", Applies(r"^To monochrome$", colours_kind(2))),
    Row("Convert to 4-bit paletted", conv(2), "rgb", Applies(r"^To 4-bit paletted$", colours_kind(16))),
    Row("Convert to 8-bit paletted", conv(3), "rgb", Applies(r"^To 8-bit paletted$", colours_kind(256))),
    Row("Convert to 8-bit grey", conv(4), "rgb", Applies(r"^To 8-bit grey$", grey_kind())),
    Row("Convert to 16-bit grey", conv(5), "rgb", Applies(r"^To 16-bit grey$", grey_kind())),
    Row("Convert to 24-bit", conv(6), "rgb", Applies(r"^To 24-bit$", same)),
    Row("Convert to 48-bit", conv(7), "rgb", Applies(r"^To 48-bit$", same)),
    Row("Stitch", conv(9), "rgb", Opens(r"^Stitch$")),
    # Split to RGB: a grey image of each channel, blue last and on top (its window's Apply button
    # below the Split To box)
    Row("Split", conv(8), "rgb", NewImage(blue_as_grey, caption=r"^Split$", apply_at=(307, 71), count=3)),
    Row("Duplicate", ("i", "d"), "rgb", NewImage(same, caption=r"^Duplicate Image$")),
    Row("Brightness/Contrast", adjust(0), "rgb", Opens(r"^Brightness/Contrast$")),
    Row("Curves", adjust(1), "rgb", Opens(r"^Curves$")),
    Row("Hue/Saturation", adjust(2), "rgb", Opens(r"^Hue/Saturation$")),
    Row("Levels", adjust(3), "rgb", Opens(r"^Levels$")),
    Row("Colorize", adjust(4), "rgb", Opens(r"^Colorize$")),
    Row("Equalize", adjust(5), "rgb", Opens(r"^Equalize$")),
    Row("Expand", adjust(6), "rgb", Opens(r"^Expand$")),
    Row("Calibrate", adjust(7), "rgb", Opens(r"^Calibrate$")),
    Row("Image Size", ("i", "s"), "rgb", Opens(r"^Image Size$")),
    Row("Canvas Size", ("i", "n"), "rgb", Opens(r"^Canvas size$")),
    Row("Crop", ("i", "Down", "Down", "Down", "Down", "Down", "Return"), "rgb", Opens(r"^Crop$")),
    Row("Crop Selection", ("i", "e"), "rgb", Greyed()),
    Row("Rotate 180", ("i", "r", "1"), "rgb", Applies(None, rot180)),
    Row("Rotate 90 CW", ("i", "r", "c"), "rgb", Applies(None, rot90cw)),
    Row("Rotate 90 CCW", ("i", "r", "w"), "rgb", Applies(None, rot90ccw)),
    Row("Rotate Numeric", ("i", "r", "n"), "rgb", Opens(r"^Rotate$")),
    Row("Flip Horizontal", ("i", "r", "h"), "rgb", Applies(None, flip_h)),
    Row("Flip Vertical", ("i", "r", "v"), "rgb", Applies(None, flip_v)),
    Row("Apply Image", ("i", "p"), "rgb", Opens(r"^Apply Image$")),
    Row("Mixing", ("i", "m"), "rgb", Opens(r"^Mixing$")),
    Row("Convert to 8-bit grey", conv(4), "grey", Applies(r"^To 8-bit grey$", same)),
    # a grey picture's own pixel routines: brightness +50 % raises each level by 127 (at most
    # white), a blur keeps it grey, a flip mirrors it
    Row("Brightness/Contrast", adjust(0), "grey", Applies(r"^Brightness/Contrast$", brighter,
                                                          apply_keys=("alt+b", "5", "0", "Tab", "Return"))),
    Row("Tools/Processings/Gaussian Blur", ("t",) + ("Down",) * 7 + ("Return", "Return"), "grey",
        Applies(r"^Gaussian Blur\s*$", Kind("changed and grey", lambda a, o: CHANGED.test(a, o) and GREY.test(a, o)))),
    Row("Flip Horizontal", ("i", "r", "h"), "grey", Applies(None, flip_h)),
    Row("Convert to 24-bit", conv(6), "grey", Applies(r"^To 24-bit$", same)),
    # a paletted picture converted to its own type is dithered again to the chosen palette
    Row("Convert to 8-bit paletted", conv(3), "paletted", Applies(r"^To 8-bit paletted$", colours_kind(256))),
    Row("Convert to 8-bit grey", conv(4), "paletted", Applies(r"^To 8-bit grey$", grey_kind())),
    Row("Convert to 24-bit", conv(6), "paletted", Applies(r"^To 24-bit$", same)),
    # a paletted picture shows its layer's own pixels, which a flip replaces
    Row("Flip Vertical", ("i", "r", "v"), "paletted", Applies(None, flip_v)),
]


@journey
def image_menu(d):
    sweep(d, ROWS)


if __name__ == "__main__":
    run(__file__)
