"""Tools menu: every tool module's item chosen from the menus on a 24-bit picture: its tool
window comes up with its caption and painted, and Escape closes it leaving the picture as it was;
a few run on the picture (Apply) and must change it, Undo giving it back exactly."""
import re

from lvsweep import CHANGED, Applies, Opens, Row, journey, run, sweep

# Tools' submenus in order, with their items (None: the item opens a submenu of its own, left
# to rows of their own)
MENU = [
    ("Artistic Effects", ["Automatic Brush", "Color Relief", "Crystallize", "Graphic Pen", "Hot Wax",
                          None, "Oil Paint", "Patches", "Relief", "Sepia", None]),  # Manual Painting: see below
    ("Calculator", []),
    ("Deformations", [None, "Distort", None, "Random", "Rubber", None]),  # Warp: left to its own sweep
    ("Enhancement", ["Custom Filter", "Demoire", "Dust Cleaner", "JPEG Denoise", "Red Eye Removal",
                     "Scratch Removal", "Skin Makeup", "Smart Sharp"]),
    ("Fill area", ["Color", "Gradient", "Patch", "Pattern", "Rainbow"]),
    ("Measure", []),
    ("Plug-In Filters", []),
    ("Processings", ["Gaussian Blur", "Graham Filter", "Heavy Sharpening", "Maximum", "Median Filter", "Minimum",
                     "Outlining", "Sharpening", "Smoothing"]),
    ("Special Effects", ["3D Mosaic", "Add Noise", "Buttonize", "Cutout", "Emboss", "Facetted glass",
                         "Hand Drawing", "Mosaic", "Motion Blur", "Page Curl", "Pixel Storm", "Scatter",
                         "Soft Focus"]),
    ("Texture", ["Canvas", "Cracks", "Custom", "Eroded surface", "Mosaic", "Noise", "Padding"]),
]

# Artistic Effects > Manual Painting paints along the pen's strokes: its window holds the pen's
# pane and its own
MANUAL = [Row("Artistic Effects/Manual Painting", ("t", "Return") + ("Down",) * 5 + ("Return",), "rgb",
              Opens(r"^Manual Painting$"))]

# tools whose Apply with their first settings must change the picture
APPLIED = {"Gaussian Blur", "Emboss", "Sepia", "Add Noise", "Mosaic"}


# tool windows captioned otherwise than their items
CAPTIONS = {"Deformations/Random": "Random Deformations", "Plug-In Filters": "Filters",
            "Texture/Eroded surface": "Eroded Surface"}
CAPTIONS.update({"Fill area/" + n: n + " Fill" for n in ("Color", "Gradient", "Patch", "Pattern", "Rainbow")})
CAPTIONS.update({"Texture/" + n: n + " Texture" for n in ("Canvas", "Cracks", "Custom", "Mosaic", "Noise", "Padding")})


def caption(label):
    return r"^%s\s*$" % re.escape(CAPTIONS.get(label, label.split("/")[-1]))


def rows():
    out = []
    for k, (menu, items) in enumerate(MENU):
        keys = ("t",) + ("Down",) * k + ("Return",)
        if not items:
            out.append(Row(menu, keys, "rgb", Opens(caption(menu))))
            continue
        for j, name in enumerate(items):
            if name is None:
                continue
            label = "%s/%s" % (menu, name)
            expect = Applies(caption(label), CHANGED) if name in APPLIED and menu != "Texture" else \
                Opens(caption(label))
            out.append(Row(label, keys + ("Down",) * j + ("Return",), "rgb", expect))
    return out


@journey
def tools_menu(d):
    sweep(d, rows() + MANUAL)


if __name__ == "__main__":
    run(__file__)
