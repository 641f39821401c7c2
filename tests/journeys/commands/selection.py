"""Selection menu: every item chosen from the menus on a 24-bit picture, without a selection and
with the whole picture selected; a fill within a feathered selection."""
from lvsweep import Applies, Greyed, Opens, Quiet, Row, feathered, journey, run, sweep


def item(k):
    """Selection's item k: 0-7 the selection tools (Rectangle, Ellipse, Line, Polygon, Magic
    Wand, Pen, Art Text, Smart), 8-13 the modes (New, Add, Sub, And, RSub, Xor), 14 Selection
    Attributes, 15 All, 16 Deselect, 17 Invert, 18 Border, 19 Smooth, 20 Expand, 21 Contract,
    22 Show Selection Edges, 23 Transform, 24 Numeric Transform, 25 Paste, 26 Paste as New
    Image, 27 Save As, 28 Load From."""
    return ("s",) + ("Down",) * k + ("Return",)


ALL, NONE = ("ctrl+a",), ("ctrl+d",)
FEATHERED = (30, 30, 80, 80)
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
    # outline hidden (Ctrl+H): Tools > Fill area > Color fills it black within, blending into the
    # picture across the edge
    Row("Tools/Fill area/Color", ("t",) + ("Down",) * 4 + ("Return", "Return"), "feathered",
        Applies(r"^Color Fill\s*$", feathered((0, 0, 0), FEATHERED, 14, 20)), select=FEATHERED,
        before=("ctrl+h",), after=("ctrl+h", "ctrl+d")),
]


@journey
def selection_menu(d):
    sweep(d, ROWS)


if __name__ == "__main__":
    run(__file__)
