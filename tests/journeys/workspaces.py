"""Workspaces: two pictures open, one of them zoomed to 200 % with a rectangle selected, kept with
Save Workspace (Ctrl+W) under a name, and kept again under that name after the question, which
comes under the dialog library's name; after a restart Open Workspace brings both pictures back
in their windows, at their zooms, with the selection. A workspace kept folders deep, handed to the
program, comes back from File > Recent Workspaces, and the settings file names its whole path."""
import configparser
import os
import re
import struct
import time

import numpy as np
from lvjourney import dismiss_splash, journey, load_rgb, run, shows, wait_for

RECT = (40, 30, 140, 110)  # dragged over the second picture from the first corner to the second


def outline(d, at, px):
    """The bounds of where the picture shown 1:1 at `at` differs from `px` (the selection's
    outline), or None."""
    a = d.grab((at[0], at[1], px.shape[1], px.shape[0]))
    ys, xs = np.nonzero(np.any(a != px, axis=2))
    return (int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1) if len(ys) else None


def workspace(folder, name):
    """The sections of a workspace file, {section: {key: value}}."""
    out, section = {}, None
    with open(os.path.join(folder, "Workspaces", name + ".lvw")) as f:
        for line in f.read().splitlines():
            if line.startswith("[") and line.endswith("]"):
                section = out.setdefault(line[1:-1], {})
            elif "=" in line and section is not None:
                k, v = line.split("=", 1)
                section[k] = v
    return out


def save_workspace(d, name):
    d.key("ctrl+w")
    d.find(r"^Save Workspace$", 15)
    time.sleep(0.3)
    d.type(name)
    d.key("Return")


@journey
def two_pictures_kept_and_brought_back(d):
    a = d.fixture("a.png", "-size", "300x200", "-seed", "3", "plasma:fractal", "-depth", "8")
    b = d.fixture("b.png", "-size", "400x300", "-seed", "5", "plasma:fractal", "-depth", "8")
    pa, pb = load_rgb(a), load_rgb(b)
    p = d.start(a, b)
    main = d.main_window(60)
    dismiss_splash(d)
    d.palettes_aside(main)
    d.check(wait_for(lambda: "b.png (400x300) 100%" in main.title(), 20), "b.png is not the active picture: %r"
            % main.title())
    at = shows(d, pb, timeout=20)
    d.check(at and at[2] == 0, "b.png is not shown 1:1 (%r)" % (at,))
    d.menu("s", "Return")  # Selection > Rectangle
    time.sleep(0.3)
    d.drag(at[0] + RECT[0], at[1] + RECT[1], at[0] + RECT[2], at[1] + RECT[3])
    d.check(wait_for(lambda: outline(d, at, pb) == RECT, 5),
            "the rectangle's outline is at %r, not %r" % (outline(d, at, pb), RECT))
    for zoom in ("150%", "200%"):  # View > Zoom In, twice
        d.key("KP_Add")
        d.check(wait_for(lambda: "b.png (400x300) %s" % zoom in main.title(), 10),
                "Zoom In did not zoom b.png to %s: %r" % (zoom, main.title()))

    save_workspace(d, "my work")
    d.check(d.gone(r"^Save Workspace$", 10), "Save Workspace stays open")
    kept = os.path.join(p.folder, "Workspaces", "my work.lvw")
    selection = lambda: workspace(p.folder, "my work").get("image2", {}).get("selection")
    d.check(wait_for(lambda: os.path.exists(kept) and selection(), 10), "no workspace file %s naming a selection"
            % kept)
    first = selection()
    # the same name again: asked under the library's name, Yes keeps the workspace anew
    save_workspace(d, "my work")
    question = d.find(r"^dlgkit$", 10)
    question.activate()
    time.sleep(0.3)
    d.key("Return")  # Yes
    d.check(d.gone(r"^Save Workspace$", 10), "Save Workspace stays open after Yes")
    # a selection file of a name not yet taken ("select", then "select1" ... in a fresh folder)
    d.check(wait_for(lambda: selection() not in (None, first), 10),
            "the workspace saved again names no new selection file: %r" % (workspace(p.folder, "my work"),))
    ws = workspace(p.folder, "my work")
    d.check([ws["images"].get("image1"), ws["images"].get("image2")] == [a, b], "the workspace lists %r"
            % (ws["images"],))
    d.check((ws["image1_view1"]["scale"], ws["image2_view1"]["scale"], ws["image2_view1"]["activate"])
            == ("100%", "200%", "yes"), "the views are kept as %r" % ((ws["image1_view1"], ws["image2_view1"]),))
    d.check(re.fullmatch(r"select\d*", first) and re.fullmatch(r"select\d+", selection()),
            "the selection files are named %r and %r" % (first, selection()))
    with open(os.path.join(p.folder, "Selections", selection() + ".frg"), "rb") as f:
        frg = f.read()
    x0, y0, x1, y1 = RECT  # the work area's rows run upward: its y from the bottom
    d.check(frg == b"LVFRG\0" + struct.pack("<HBBhhhh", 1024, 1, 0, x0, pb.shape[0] - y1, x1 - x0, y1 - y0),
            "the selection file holds %r, not the rectangle %r" % (frg, RECT))
    main.close_box()
    d.check(p.wait_exit(30) == 0, "the program did not end with status 0")

    q = d.start(folder=p.folder)
    main = d.main_window(60)
    dismiss_splash(d)
    d.palettes_aside(main)
    d.menu("f", "w")  # File > Open Workspace...
    d.find(r"^Open Workspace$", 15)
    time.sleep(0.3)
    d.type("my work")
    d.key("Return")
    d.check(d.gone(r"^Open Workspace$", 10), "Open Workspace stays open")
    d.check(wait_for(lambda: "b.png (400x300) 200%" in main.title(), 20),
            "b.png is not back as the active picture at 200 %%: %r" % main.title())
    for zoom in ("150%", "100%"):  # View > Zoom Out, to 1:1, where the outline can be compared
        d.key("KP_Subtract")
        d.check(wait_for(lambda: "b.png (400x300) %s" % zoom in main.title(), 10),
                "Zoom Out did not zoom b.png to %s: %r" % (zoom, main.title()))
    # its window where it was: the picture where it showed before, with the outline on it
    d.check(wait_for(lambda: outline(d, at, pb) == RECT, 10),
            "the picture brought back, 1:1 where it was, differs from the file at %r, not along the selection's "
            "outline %r" % (outline(d, at, pb), RECT))
    d.key("ctrl+F6")  # the other picture's window
    d.check(wait_for(lambda: "a.png (300x200) 100%" in main.title(), 10), "a.png is not back at 100 %%: %r"
            % main.title())
    d.check(shows(d, pa, timeout=20), "a.png is not shown")
    d.check(q.alive(), "the program ended")


@journey
def a_deep_workspace_opens_from_the_recent_list(d):
    """A workspace file three long folders down (its path over 300 bytes) naming one picture,
    handed to the program on its command line: the picture opens. Closed, File > Recent
    Workspaces > its entry brings the picture back, with no warning; after the program ends, the
    settings file (read with configparser) lists the workspace by its whole path."""
    pic = d.fixture("deep.png", "-size", "200x150", "-seed", "4", "plasma:fractal", "-depth", "8")
    folder = os.path.join(d.work, "a" * 100, "b" * 100, "c" * 60)
    os.makedirs(folder)
    ws = os.path.join(folder, "deep work.lvw")
    d.check(len(ws.encode()) > 300, "the workspace's path is only %d bytes" % len(ws.encode()))
    with open(ws, "w") as f:
        f.write("[images]\nimage1=%s\n[image1]\nactive_layer=0\nviews=1\n[image1_view1]\nactivate=yes\n"
                "min_x=0\nmin_y=0\nmax_x=0\nmax_y=0\nx=10\ny=10\ncx=320\ncy=260\nshow=normal\nscale=100%%\n"
                "scroll_pos=0,0\n" % pic)
    p = d.start(ws)
    main = d.main_window(60)
    dismiss_splash(d)
    d.check(wait_for(lambda: "deep.png" in main.title(), 20), "the workspace's picture did not open: %r"
            % main.title())
    d.palettes_aside(main)
    d.check(d.at_rest(), "the program does not come to rest")
    main.activate()  # the keys go to the main window, not a tool window the picture brought up
    time.sleep(0.3)
    d.key("ctrl+F4")
    d.check(wait_for(lambda: "deep.png" not in main.title(), 10), "the picture did not close: %r" % main.title())
    time.sleep(0.5)
    main.activate()
    # File, then up from New past Close All Images and TWAIN to Recent Workspaces; its first entry
    d.menu("f", "Up", "Up", "Up", "Right")
    time.sleep(0.5)
    d.key("Return")
    # the picture back (the progress indicator, titled as the program is, shows meanwhile); a
    # box then is a warning
    boxes = lambda: [w.title() for w in d.windows(r"^Lumivex") if w.id != main.id and 0 < w.rect()[2] < 800]
    back = wait_for(lambda: "deep.png" in main.title(), 30)
    d.check(back, "the recent list did not bring the picture back: %r (boxes: %r)" % (main.title(), boxes()))
    d.check(d.at_rest(10) and not boxes(), "choosing the workspace from the recent list showed %r" % boxes())
    main.close_box()
    d.check(p.wait_exit(30) == 0, "the program did not end with status 0")
    ini = configparser.RawConfigParser(strict=False)
    ini.read(p.ini, encoding="latin-1")
    listed = ini.get("Recent Workspace File List", "File1", fallback=None)
    d.check(listed == ws, "the settings file lists the workspace as %r" % listed)


if __name__ == "__main__":
    run(__file__)
