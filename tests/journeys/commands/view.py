"""View menu: every item chosen from the menus on a 24-bit picture: the zooms show the picture
at their scale, the switches show and hide what they name; first the paint bar's buttons."""
from lvsweep import CHANGED, PAINT_BAR, Button, Greyed, Opens, Picks, Quiet, Row, Shows, Toggle, journey, run, sweep


def item(k):
    """View's item k: 0 Zoom In, 1 Zoom Out, 2 Original Size, 3 Zoom In/Out, 4 Correct Window
    Size, 5 Show Grid, 6 Snap To Grid, 7 Show Guides, 8 Snap To Guides, 9 Lock Guides, 10 Clear
    Guides, 11 Show Rulers, 12 Show Slices, 13 Color/Dither Options, 14 Repaint, 15 Status Bar,
    16 Layer Palette, 17 Navigator, 18 Paint Attributes, 19 Macros Window, 20 Large Buttons,
    21 Customize Toolbars."""
    return ("v",) + ("Down",) * k + ("Return",)


def same(a):
    return a


ROWS = [
    Row("Original Size", item(2), "rgb", Greyed()),      # at 100 % already
    Row("Zoom In", item(0), "rgb", Shows(CHANGED)),     # one step of the zoom list: 150 %
    Row("Original Size", item(2), "rgb", Shows(same)),
    Row("Zoom Out", item(1), "rgb", Shows(CHANGED)),
    Row("Original Size", item(2), "rgb", Shows(same)),
    Row("Correct Window Size", item(4), "rgb", Quiet()),
    Row("Snap To Grid", item(6), "rgb", Greyed()),       # no grid shown
    Row("Show Grid", item(5), "rgb", Shows(CHANGED)),
    Row("Show Grid", item(5), "rgb", Shows(same)),
    Row("Snap To Guides", item(8), "rgb", Greyed()),     # no guides
    Row("Lock Guides", item(9), "rgb", Greyed()),
    Row("Clear Guides", item(10), "rgb", Greyed()),
    Row("Show Guides", item(7), "rgb", Quiet()),
    Row("Show Guides", item(7), "rgb", Quiet()),
    Row("Show Rulers", item(11), "rgb", Shows(same)),
    Row("Show Rulers", item(11), "rgb", Shows(same)),
    Row("Color/Dither Options", item(13), "rgb", Opens(r"^Color/dither options$")),
    Row("Repaint", item(14), "rgb", Quiet()),
    Row("Status Bar", item(15), "rgb", Quiet()),
    Row("Status Bar", item(15), "rgb", Quiet()),
    Row("Layer Palette", item(16), "rgb", Toggle(r"^Layer Palette$")),
    Row("Navigator", item(17), "rgb", Toggle(r"^Navigator$")),
    Row("Paint Attributes", item(18), "rgb", Toggle(r"^Paint Attributes")),
    Row("Macros Window", item(19), "rgb", Toggle(r"^Macros$")),
    # the toolbars are set back to their first state: asked first
    Row("Large Buttons", item(20), "rgb", Opens(r"^Lumivex$", close="n")),
    Row("Customize Toolbars", item(21), "rgb", Opens(r"^Customize$", close="close box")),
    Row("Zoom In/Out", item(3), "rgb", Quiet()),
]


# the paint bar's buttons: each painting tool's button shows its page in the Paint Attributes
# window (Eraser, the first page, last); the dropper picks a pixel's colour as the foreground
# colour; the colours' control below the last button opens the colour window; Text and a click
# on the picture open the Text window
BAR_TOOLS = [(2, "Paint brush"), (3, "Clone"), (4, "Water color"), (5, "Air brush"), (6, "Line"), (7, "Curve"),
             (8, "Rectangle"), (9, "Ellipse"), (10, "Polygon"), (12, "Stamp brush"), (1, "Eraser")]
BAR = [
    Row("paint bar/" + name, Button(PAINT_BAR, k), "rgb", Quiet(caption=r"^Paint Attributes - %s$" % name))
    for k, name in BAR_TOOLS
] + [
    Row("paint bar/Dropper", Button(PAINT_BAR, 0), "rgb", Picks((40, 50), last=Button(PAINT_BAR, 12))),
    Row("paint bar/Background/Foreground colors", Button(PAINT_BAR, 12, below=26), "rgb", Opens(r"^Select color$")),
    Row("paint bar/Text", Button(PAINT_BAR, 11), "rgb", Opens(r"^Text$", click=(12, 24))),
]


@journey
def view_menu(d):
    sweep(d, BAR + ROWS)


if __name__ == "__main__":
    run(__file__)
