"""Tools menu: every tool module's item chosen from the menus on a 24-bit picture: its tool
window comes up with its caption and painted, and Escape closes it leaving the picture as it was;
a few run on the picture (Apply) and must change it, Undo giving it back exactly. Then the tools
bar's buttons, clicked on the bar."""
import re

from lvsweep import CHANGED, TOOLS_BAR, Applies, Button, Opens, Quiet, Row, Slices, journey, run, sweep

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

# the items of the submenus within submenus: Artistic Effects > Water paint, Deformations >
# Accidents > Collapses and Explosions, Deformations > Lens Correction (keys after Tools)
ART, DEFORM = ("Return",), ("Down", "Down", "Return")
SUBMENUS = [
    ("Artistic Effects/Water paint", ART + ("Down",) * 10, ["Gravity", "WashOut", "Wind"]),
    ("Deformations/Accidents/Collapses", DEFORM + ("Right",), ["Black Hole", "EarthQuake", "QuickSands"]),
    ("Deformations/Accidents/Explosions", DEFORM + ("Right", "Down"), ["Blot", "Burst", "Splash"]),
    ("Deformations/Lens Correction", DEFORM + ("Down", "Down"), ["Spherical Correction", "Trapezoid Correction"]),
]


def submenu_rows():
    return [Row("%s/%s" % (path, name), ("t",) + keys + ("Right",) + ("Down",) * j + ("Return",), "rgb",
                Opens(r"^%s$" % re.escape(name)))
            for path, keys, items in SUBMENUS for j, name in enumerate(items)]


# the tools bar at the main window's right edge: Save tools on desktop (a switch, twice), Resize
# image, Rotate numeric, and last the slice tool (it leaves the slices shown)
BAR = [
    Row("tools bar/Save tools on desktop", Button(TOOLS_BAR, 0), "rgb", Quiet()),
    Row("tools bar/Save tools on desktop", Button(TOOLS_BAR, 0), "rgb", Quiet()),
    Row("tools bar/Resize image", Button(TOOLS_BAR, 1), "rgb", Opens(r"^Image Size$")),
    Row("tools bar/Rotate numeric", Button(TOOLS_BAR, 2), "rgb", Opens(r"^Rotate$")),
    Row("tools bar/Slice the image", Button(TOOLS_BAR, 3), "rgb", Slices(r"^Slice Attributes$", create=(114, 38))),
]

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
    sweep(d, rows() + MANUAL + submenu_rows() + BAR)


if __name__ == "__main__":
    run(__file__)
