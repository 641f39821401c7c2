"""View menu: every item chosen from the menus on a 24-bit picture: the zooms show the picture
at their scale, the switches show and hide what they name."""
from lvsweep import CHANGED, Greyed, Opens, Quiet, Row, Shows, Toggle, journey, run, sweep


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


@journey
def view_menu(d):
    sweep(d, ROWS)


if __name__ == "__main__":
    run(__file__)
