"""The main frame's own menus: File, Edit, View, Options, Window and Help with no image open,
then the Options, Paint, Window and Help menus of an image window on a 24-bit picture."""
from lvsweep import Greyed, Opens, Quiet, Row, Toggle, journey, run, sweep


def item(menu, k, sub=None):
    keys = (menu,) + ("Down",) * k + ("Return",)
    if sub is not None:
        keys += ("Down",) * sub + ("Return",)
    return keys


# no image open. File: 0 New, 1 Open, 2 Open Workspace, 3 Save Workspace, 4 Page Setup, 5 the
# recent file, 6 Recent Workspaces, 7 TWAIN, 8 Exit; Edit: 0 Paste as New Image; View: 0 Status
# Bar, 1 Layer Palette, 2 Navigator, 3 Paint Attributes, 4 Macros Window, 5 Large Buttons,
# 6 Customize Toolbars; Options as with an image (below); Help: 0 Tutorial, 1 Effect Wizard, 2 About.
EMPTY = [
    Row("File/New", item("f", 0), None, Opens(r"^New image$")),
    Row("File/Open", item("f", 1), None, Opens(r"^Open$")),
    Row("File/Open Workspace", item("f", 2), None, Opens(r"^Open Workspace$")),
    Row("File/Save Workspace", item("f", 3), None, Greyed()),      # no image
    Row("File/Page Setup", item("f", 4), None, Opens(r"^Page Setup$")),
    Row("File/Recent File", item("f", 5), None, Greyed()),
    Row("File/Recent Workspaces", item("f", 6), None, Greyed()),
    Row("Edit/Paste as New Image", item("e", 0), None, Greyed()),   # nothing copied
    Row("View/Status Bar", item("v", 0), None, Quiet()),
    Row("View/Status Bar", item("v", 0), None, Quiet()),
    Row("View/Layer Palette", item("v", 1), None, Toggle(r"^Layer Palette$")),
    Row("View/Navigator", item("v", 2), None, Toggle(r"^Navigator$")),
    Row("View/Paint Attributes", item("v", 3), None, Toggle(r"^Paint Attributes")),
    Row("View/Macros Window", item("v", 4), None, Toggle(r"^Macros$")),
    Row("View/Large Buttons", item("v", 5), None, Opens(r"^Lumivex$", close="n")),
    Row("View/Customize Toolbars", item("v", 6), None, Opens(r"^Customize$", close="close box")),
    Row("Options/Color Management", item("o", 2), None, Opens(r"^Color Management$")),
    Row("Options/Monitor Gamma", item("o", 3), None, Opens(r"^Monitor gamma$")),
    Row("Options/Associated File Types", item("o", 4), None, Opens(r"^Open with Lumivex$")),
    Row("Options/Configure Converters", item("o", 5), None, Opens(r"^Converters$")),
    Row("Options/Progress indicator", item("o", 6), None, Quiet()),
    Row("Options/Progress indicator", item("o", 6), None, Quiet()),
    Row("Help/Effect Wizard", item("h", 1), None, Opens(r"^Wizard$")),
    Row("Help/About", item("h", 2), None, Opens(r"^About Lumivex$")),
    Row("View/Customize Toolbars", item("v", 6), None, Opens(r"^Customize$")),   # Escape closes it
]

# an image open. Options: 0 Preferences (General, Guides and Grid, Appearance, Slices, Tablet),
# 1 Default Area Type, 2 Color Management, 3 Monitor Gamma, 4 Associated File Types, 5 Configure
# Converters, 6 Progress indicator, 7 Use Temporary Bitmap, 8 Detailed Error Status, 9 Save Tools
# On Desktop, 10 Auto Align; Paint: the tools in order, then Move and Dropper; Help: 0 Tutorial,
# 1 Effect Wizard, 2 About.
PAINT = ["Eraser", "Paint brush", "Air brush", "Clone", "Curve", "Ellipse", "Line", "Polygon", "Rectangle",
         "Water color", "Stamp brush", "Move", "Dropper"]
IMAGE = [
    Row("Options/General", item("o", 0, 0), "rgb", Opens(r"^Preferences$")),
    Row("Options/Guides and Grid", item("o", 0, 1), "rgb", Opens(r"^Preferences$")),
    Row("Options/Appearance", item("o", 0, 2), "rgb", Opens(r"^Preferences$")),
    Row("Options/Slices", item("o", 0, 3), "rgb", Opens(r"^Preferences$")),
    Row("Options/Tablet", item("o", 0, 4), "rgb", Opens(r"^Preferences$")),
    Row("Options/Color Management", item("o", 2), "rgb", Opens(r"^Color Management$")),
    Row("Options/Monitor Gamma", item("o", 3), "rgb", Opens(r"^Monitor gamma$")),
    Row("Options/Associated File Types", item("o", 4), "rgb", Opens(r"^Open with Lumivex$")),
    Row("Options/Configure Converters", item("o", 5), "rgb", Opens(r"^Converters$")),
    Row("Options/Use Temporary Bitmap", item("o", 7), "rgb", Quiet()),
    Row("Options/Use Temporary Bitmap", item("o", 7), "rgb", Quiet()),
    Row("Options/Detailed Error Status", item("o", 8), "rgb", Quiet()),
    Row("Options/Detailed Error Status", item("o", 8), "rgb", Quiet()),
    Row("Options/Auto Align", item("o", 10), "rgb", Quiet()),
    Row("Options/Auto Align", item("o", 10), "rgb", Quiet()),
] + [
    # a painting tool names itself in the caption of Paint Attributes, shown again by its switch
    # above; the Dropper waits for a pick, taking every key and click of the program until then,
    # and Escape gives it up
    Row("Paint/" + name, item("p", k), "rgb", Quiet(caption=r"^Paint Attributes - %s$" % name if k < 11 else None,
                                                   then=("Escape",) if name == "Dropper" else ()))
    for k, name in enumerate(PAINT)
] + [
    Row("Help/Effect Wizard", item("h", 1), "rgb", Opens(r"^Wizard$")),
    Row("Help/About", item("h", 2), "rgb", Opens(r"^About Lumivex$")),
]


@journey
def frame_menus(d):
    sweep(d, EMPTY + IMAGE, fixtures=["rgb"])


if __name__ == "__main__":
    run(__file__)
