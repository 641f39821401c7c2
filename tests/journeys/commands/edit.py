"""Edit menu: every item chosen from the menus on a 24-bit picture, with and without a selection
and before and after something was copied."""
from lvsweep import CHANGED, Applies, Greyed, NewImage, Opens, Quiet, Row, journey, run, sweep


def item(k):
    """Edit's item k: 0 Undo, 1 Redo, 2 History, 3 Copy, 4 Cut, 5 Copy Merged, 6 Clear, 7 Paste,
    8 Paste Special, 9 Paste from File, 10 Free Transform, 11 Distort, 12 Perspective, 13 Skew,
    14 Rotate, 15 Scale, 16 Paste as New Image."""
    return ("e",) + ("Down",) * k + ("Return",)


def same(a):
    return a


ALL, NONE = ("ctrl+a",), ("ctrl+d",)

ROWS = [
    # nothing done, nothing selected, nothing copied yet
    Row("Undo", item(0), "rgb", Greyed()),
    Row("Redo", item(1), "rgb", Greyed()),
    Row("History", item(2), "rgb", Greyed()),
    Row("Cut", item(4), "rgb", Greyed()),
    Row("Clear", item(6), "rgb", Greyed()),
    Row("Paste", item(7), "rgb", Greyed()),
    Row("Paste Special", item(8), "rgb", Greyed()),
    Row("Paste as New Image", item(16), "rgb", Greyed()),
    Row("Paste from File", item(9), "rgb", Opens(r"^Open$")),
    Row("Clear", item(6), "rgb", Applies(None, CHANGED), before=ALL, after=NONE),
    Row("Copy", item(3), "rgb", Quiet(), before=ALL, after=NONE),
    Row("Paste as New Image", item(16), "rgb", NewImage(same, caption=r"^Paste As New Image$")),
    Row("Paste Special", item(8), "rgb", Opens(r"^Paste Special$")),
    Row("Free Transform", item(10), "rgb", Quiet(then=("Escape",))),
    Row("Distort", item(11), "rgb", Quiet(then=("Escape",))),
    Row("Perspective", item(12), "rgb", Quiet(then=("Escape",))),
    Row("Skew", item(13), "rgb", Quiet(then=("Escape",))),
    Row("Rotate", item(14), "rgb", Quiet(then=("Escape",))),
    Row("Scale", item(15), "rgb", Quiet(then=("Escape",))),
    # Cut of the whole picture leaves it transparent
    Row("Cut", item(4), "rgb", Applies(None, CHANGED), before=ALL, after=NONE),
]


@journey
def edit_menu(d):
    sweep(d, ROWS)


if __name__ == "__main__":
    run(__file__)
