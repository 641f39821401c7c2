"""The Layers palette follows the document: its rows after opening a picture and a two-layer
layered file, after an adjustment of the active layer, after each layer command of the Layer
menu (Layer Via Copy and Via Cut over a selected rectangle among them), the image's own layer
menu, the rows' lamps and a text layer placed with the Text tool, after their Undo and Redo,
after a Merge Down of the text (which keeps the picture) and after switching and closing
windows; the palette's own Merge > Visible and Layer > Save as Image. With the Move tool, a drag from within a selected rectangle with the left Ctrl key held
moves a new layer of the selected pixels, one Undo taking it back; a drag over a freshly opened
flat picture, whose one layer starts locked, brings up one message, moves nothing and ends the
drag. A picture with transparency opens as one layer with a mask, named and locked as well. A row
dropped on another image's window adds the layer there, as a change to save.

What a row shows is read from the screen: one lit lamp in each row's first cell (a hidden layer's
row has none), the thumbnail's colour beside it, and the body's colour: the active row's is the
face grey, the others' white."""
import os
import re
import subprocess
import time
from collections import Counter

import numpy as np
from PIL import Image, ImageDraw

from lvjourney import focus_active_image, journey, locate, psd_file, run, wait_for

ORANGE = (208, 128, 48)
BACK, TOP = (200, 40, 40), (40, 60, 220)
LAMP = (255, 220, 0)  # the lit lamp of a visible layer's row
FACE, WHITE = (192, 192, 192), (255, 255, 255)  # the body of the active row and of the others
CLEAR = None  # a transparent layer's thumbnail shows no colour
# the Paint bar docked at the left of the main window: its first button's centre in the main
# window and the button pitch; the Text button is the twelfth. In the Text window: its editor
# and its Apply button
PAINT_BAR, PITCH, TEXT_BUTTON = (23, 98), 23, 11
TEXT_EDITOR, TEXT_APPLY = (160, 250), (216, 168)
FLAT = (150, 170, 110)  # the ground of a flat picture (not the grey the image windows lie on)


def rows(d, pal):
    """The rows the palette shows, top first: for each, the thumbnail's main colour (None when
    it shows no colour) and the row's middle on the screen."""
    x, y, w, h = pal.rect()
    a = d.grab((x, y, w, h))
    ys, xs = np.nonzero(np.all(a == LAMP, axis=2))
    out = []
    start = 0
    for i in range(1, len(ys) + 1):
        if i == len(ys) or ys[i] - ys[i - 1] > 8:  # one lamp a row
            ly, lx = ys[start:i], xs[start:i]
            cy, left = (int(ly.min()) + int(ly.max())) // 2, int(lx.min())
            thumb = a[max(cy - 14, 0):cy + 14, left + 62:left + 106].reshape(-1, 3)
            coloured = [tuple(int(v) for v in p) for p in thumb
                        if not (p[0] == p[1] == p[2]) and tuple(p) != (255, 0, 0)]
            colour = Counter(coloured).most_common(1)[0][0] if coloured else None
            out.append((colour, (x + left + 80, y + cy)))
            start = i
    return out


def palette_state(d, pal):
    """The rows the palette shows, top first: (thumbnail colour, active) for each, where active
    tells the face grey of the active row's body from the white of the others'."""
    x, y, w, h = pal.rect()
    a = d.grab((x, y, w, h))
    out = []
    for colour, (rx, ry) in rows(d, pal):
        lx, ly = rx - x - 80, ry - y
        strip = a[ly + 10, lx + 110:min(lx + 260, w - 8)].reshape(-1, 3)
        body = Counter(tuple(int(v) for v in p) for p in strip).most_common(1)[0][0]
        out.append((colour, body == FACE if body in (FACE, WHITE) else None))
    return out


def follows(d, pal, step, wanted, active, timeout=10):
    """Checks that the palette comes to show the wanted thumbnail colours (top first, CLEAR for a
    transparent layer) with row `active` as the active row (None: no row shown is active)."""
    seen = []
    on_rows = [] if active is None else [active]

    def ok():
        seen[:] = palette_state(d, pal)
        return (len(seen) == len(wanted) and all((w is None and c is None) or (w is not None and near(c, w))
                                                 for (c, _), w in zip(seen, wanted))
                and [i for i, (_, on) in enumerate(seen) if on] == on_rows)
    d.check(wait_for(ok, timeout, step=0.2),
            "after %s the palette shows %r (rows: thumbnail colour, active), not %r with row %r active"
            % (step, seen, wanted, active))


def near(c, want, tol=6):
    return c is not None and all(abs(int(a) - int(b)) <= tol for a, b in zip(c, want))


def shows_rows(d, pal, wanted, timeout=10):
    """Waits until the palette's rows show the wanted colours (top first); the rows last seen."""
    seen = []

    def ok():
        seen[:] = rows(d, pal)
        return len(seen) == len(wanted) and all(near(c, w) for (c, _), w in zip(seen, wanted))
    wait_for(ok, timeout, step=0.2)
    return [c for c, _ in seen]


def view_shows(d, main, colour, timeout=10):
    """A patch of the colour shows in the main window where nothing covers it."""
    patch = np.empty((12, 12, 3), np.uint8)
    patch[:] = colour
    return wait_for(lambda: locate(d.grab(), patch, 3, d.visible(main)), timeout, step=0.25)


def top_left_of(d, main, colour):
    """The top left corner on the screen of the image window's area of one colour (the image
    windows, not the Navigator), or None."""
    x, y, w, h = main.rect()
    a = d.grab((x, y, w * 2 // 3, h))
    ys, xs = np.nonzero(np.all(a == colour, axis=2))
    if not len(ys):
        return None
    cx, cy = int(np.median(xs)), int(np.median(ys))
    left, top = cx, cy
    while left > 0 and tuple(a[cy, left - 1]) == colour:
        left -= 1
    while top > 0 and tuple(a[top - 1, cx]) == colour:
        top -= 1
    return x + left, y + top


def patch_colour(d, x, y):
    """The colour of a 6 x 6 patch of the screen, or None when it is not of one colour."""
    a = d.grab((x - 3, y - 3, 6, 6)).reshape(-1, 3)
    return tuple(int(v) for v in a[0]) if (a == a[0]).all() else None


def dark_pixels(a):
    return int((a.astype(int).max(axis=-1) < 100).sum())


def name_mask(d, pal, row):
    """The dark pixels of a row's name, as the screen shows it."""
    _, (rx, ry) = rows(d, pal)[row]
    return d.grab((rx - 80 + 150, ry - 8, 100, 16)).astype(int).max(axis=-1) < 100


def thumbnail(d, pal, row):
    """The thumbnail of a row of the palette, as the screen shows it."""
    _, (rx, ry) = rows(d, pal)[row]
    return d.grab((rx - 80 + 62, ry - 14, 44, 28))


def started_with_the_palette(d, picture):
    """The program started on the picture, past its splash: the program, the main window and the
    Layers palette, made tall enough for every row."""
    p = d.start(picture)
    main = d.main_window(60)
    if d.popups(100):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    pal = d.find(r"^Layer Palette$")
    d.xdo("windowsize", str(pal.id), "330", "420")
    time.sleep(0.3)
    return p, main, pal


def move_tool_drag_is_refused(d, main, x0, y0, dx, dy):
    """With the Move tool, a drag from x0, y0 by dx, dy brings up the message that the layer is
    locked, which its OK (Return) closes; the main window's corner is answered."""
    mx, my, _, _ = main.rect()
    d.click(mx + PAINT_BAR[0], my + PAINT_BAR[1] - PITCH)  # the Move tool
    time.sleep(0.5)
    d.drag(x0, y0, x0 + dx, y0 + dy, steps=10)
    box = d.find(r"^Lumivex 5\.0 PRO$", 10)
    d.check(box is not None, "a drag of the Move tool over the locked layer brought up no message")
    box.activate()
    time.sleep(0.2)
    d.key("Return")
    return mx, my


@journey
def the_palette_follows_the_documents(d):
    png = d.work + "/orange.png"
    Image.new("RGB", (160, 120), ORANGE).save(png)  # 24-bit (a one-colour picture by convert is paletted)
    psd = psd_file(d.work + "/two.psd",
                   [(name, np.full((80, 120, 3), c, np.uint8)) for name, c in (("Back", BACK), ("Top", TOP))])
    p, main, pal = started_with_the_palette(d, png)

    # the opened picture's one layer, without any later command
    got = shows_rows(d, pal, [ORANGE])
    d.check(len(got) == 1 and near(got[0], ORANGE), "after opening a picture the palette shows %r" % (got,))

    # Image > Adjust > Brightness/Contrast: the thumbnail follows the brighter layer
    before = {w.id for w in d.windows()}
    d.menu("i", "a", "b")
    tool = wait_for(lambda: [w for w in d.windows(r"^Brightness/Contrast$") if w.id not in before], 10)
    d.check(tool, "Image > Adjust > Brightness/Contrast opened no window")
    tool = tool[0]
    tx, ty, _, _ = tool.rect()
    d.xdo("mousemove", str(tx + 301), str(ty + 35), "click", "--repeat", "2", "1")  # the Brightness field
    d.type("60")
    d.click(tx + 103, ty + 37)  # Apply
    seen = []

    def brighter():
        seen[:] = [c for c, _ in rows(d, pal)]
        return len(seen) == 1 and seen[0] and seen[0][0] > ORANGE[0] + 20 and seen[0][2] > ORANGE[2] + 20
    d.check(wait_for(brighter, 10, 0.2), "after brightening the layer the palette shows %r (it was %r)" % (seen, [ORANGE]))
    bright = seen[0]
    tool.close_box()
    wait_for(lambda: not tool.mapped(), 5)

    # a layered file handed over by a second start: its two layers, the top one first
    q = d.start(psd, folder=p.folder)
    d.check(q.wait_exit(30) == 0, "the second lvex50 did not end with status 0 after handing over")
    got = shows_rows(d, pal, [TOP, BACK], 20)
    d.check(len(got) == 2 and near(got[0], TOP) and near(got[1], BACK),
            "after opening the two-layer file the palette shows %r" % (got,))

    # switching windows: each one's own layers; closing the active one: the other's
    for _ in range(3):  # a click just after the hand-over can miss; the key goes again then
        focus_active_image(d, main)
        d.key("ctrl+F6")
        got = shows_rows(d, pal, [bright], 4)
        if len(got) == 1:
            break
    d.check(len(got) == 1 and near(got[0], bright), "after Ctrl+F6 to the picture the palette shows %r" % (got,))
    d.key("ctrl+F6")
    got = shows_rows(d, pal, [TOP, BACK])
    d.check(len(got) == 2, "after Ctrl+F6 back to the layered file the palette shows %r" % (got,))
    # the layer commands on the layered file (the bottom layer active after opening): after each,
    # and after its Undo and Redo, the palette's rows, thumbnails and active row are the document's
    follows(d, pal, "opening the two-layer file", [TOP, BACK], 1)
    x, y, w, h = main.rect()
    a = d.grab((x, y, w * 2 // 3, h))  # the image windows, not the Navigator
    ys, xs = np.nonzero(np.all(a == TOP, axis=2))
    d.check(len(ys) > 0, "the layered file's top layer shows nowhere")
    d.click(x + int(np.median(xs)), y + int(np.median(ys)), 3)  # the layers under the pointer
    d.check(wait_for(lambda: d.popups(8), 5), "a right click on the image showed no layer menu")
    d.key("Down", "Return")  # its first item: the top layer
    follows(d, pal, "choosing the top layer from the image's layer menu", [TOP, BACK], 0)

    def command(step, keys, wanted, active):
        for k in keys:
            if isinstance(k, tuple):
                d.menu(*k)
            else:
                d.key(k)
                time.sleep(0.15)
        follows(d, pal, step, wanted, active)

    def dialog(step, path, wanted, active):
        before = {w.id for w in d.windows()}
        d.menu(*path)
        d.check(wait_for(lambda: [w for w in d.windows() if w.id not in before], 10), "%s opened no window" % step)
        d.key("Return")  # its OK
        follows(d, pal, step, wanted, active)

    dialog("Layer > New > New Layer", ("l", "n", "Return"), [CLEAR, TOP, BACK], 0)
    command("Undo of the new layer", ["ctrl+z"], [TOP, BACK], 0)
    command("Redo of the new layer", ["ctrl+y"], [CLEAR, TOP, BACK], 0)
    command("Layer > Arrange > Send Backward", [("l", "a", "Down", "Down", "Return")], [TOP, CLEAR, BACK], 1)
    command("Undo of the move", ["ctrl+z"], [CLEAR, TOP, BACK], 0)
    command("Delete Layer", [("l", "e")], [TOP, BACK], 0)
    # the step was recorded once the layer below had become active: undo brings that one back active
    command("Undo of the deletion", ["ctrl+z"], [CLEAR, TOP, BACK], 1)
    command("Redo of the deletion", ["ctrl+y"], [TOP, BACK], 0)
    dialog("Layer > Duplicate Layer", ("l", "d", "Return"), [TOP, TOP, BACK], 0)
    command("Undo of the copy", ["ctrl+z"], [TOP, BACK], 0)
    dialog("Layer > Layer Options", ("l", "o"), [TOP, BACK], 0)
    command("Merge Down", ["ctrl+e"], [TOP], 0)
    command("Undo of the merge", ["ctrl+z"], [TOP, BACK], 0)
    command("Merge Visible", ["shift+ctrl+e"], [TOP], 0)
    command("Undo of the merge", ["ctrl+z"], [TOP, BACK], 0)
    command("Layer > Flatten Image", [("l", "Up", "Up", "Return")], [TOP], 0)
    command("Undo of the flattening", ["ctrl+z"], [TOP, BACK], 0)
    # the whole top layer selected and cleared (Ctrl+A, Del): its thumbnail follows its pixels,
    # and their Undo and Redo
    command("clearing the top layer", ["ctrl+a", "Delete"], [CLEAR, BACK], 0)
    command("Undo of the clearing", ["ctrl+z"], [TOP, BACK], 0)
    command("Redo of the clearing", ["ctrl+y"], [CLEAR, BACK], 0)
    command("Undo of the clearing again", ["ctrl+z"], [TOP, BACK], 0)
    # the lamp of the top row hides its layer (its row then has no lit lamp); undo shows it again
    lamp = rows(d, pal)[0][1]
    d.click(lamp[0] - 80 + 4, lamp[1])
    follows(d, pal, "hiding the top layer", [BACK], None)
    focus_active_image(d, main)
    command("Undo of the hiding", ["ctrl+z"], [TOP, BACK], 0)

    # Layer > New > Layer Via Copy and Via Cut over a rectangle selected on the top layer, and a
    # text layer placed with the Paint bar's Text button: each a new active row above the active
    # one, named after it, the picture as it should be; their Undo gives back the palette as it
    # was, their Redo the palette as the command left it
    at = top_left_of(d, main, TOP)
    d.check(at, "the layered file's top layer shows nowhere")
    x0, y0 = at
    inside, outside = (x0 + 35, y0 + 35), (x0 + 95, y0 + 40)  # in and beside the selection

    def picture(step, want_in, want_out):
        seen = []

        def ok():
            seen[:] = [patch_colour(d, *inside), patch_colour(d, *outside)]
            return near(seen[0], want_in) and near(seen[1], want_out)
        d.check(wait_for(ok, 10, 0.2), "after %s the picture shows %r in and beside the selection, not %r"
                % (step, seen, [want_in, want_out]))

    def palette_is(step, shot):
        d.check(wait_for(lambda: (pal.grab() == shot).all(), 10, 0.2),
                "after %s the palette does not look as it did (%d pixels differ)"
                % (step, (pal.grab() != shot).any(axis=-1).sum()))

    def new_layer(step, keys, wanted, active=0):
        """A command that makes a new layer above the active row: the new row's name, then its
        Undo and Redo."""
        before = pal.grab()
        source = name_mask(d, pal, active)
        command(step, keys, wanted, active)
        named = name_mask(d, pal, active)
        n = int(np.nonzero(source.any(axis=0))[0].max()) + 1
        d.check((named[:, :n] == source[:, :n]).all() and named[:, n + 2:].any(),
                "after %s the new row's name does not read as the active layer's name and a number" % step)
        after = pal.grab()
        command("Undo of " + step, ["ctrl+z"], wanted[1:], active)
        palette_is("Undo of " + step, before)
        command("Redo of " + step, ["ctrl+y"], wanted, active)
        palette_is("Redo of " + step, after)

    d.key("ctrl+d")
    d.menu("s", "Return")  # Selection > Rectangle
    time.sleep(0.3)
    d.drag(x0 + 10, y0 + 10, x0 + 60, y0 + 60)
    time.sleep(0.3)
    new_layer("Layer > New > Layer Via Copy", [("l", "n", "Down", "Return")], [TOP, TOP, BACK])
    picture("Layer Via Copy", TOP, TOP)
    command("Undo of the layer via copy again", ["ctrl+z"], [TOP, BACK], 0)
    new_layer("Layer > New > Layer Via Cut", [("l", "n", "Down", "Down", "Return")], [TOP, TOP, BACK])
    picture("Layer Via Cut", TOP, TOP)
    # the new layer hidden: the layer it was cut from shows the layer below through the hole
    lamp = rows(d, pal)[0][1]
    d.click(lamp[0] - 80 + 4, lamp[1])
    follows(d, pal, "hiding the layer via cut", [TOP, BACK], None)
    picture("hiding the layer via cut", BACK, TOP)
    focus_active_image(d, main)
    command("Undo of the hiding", ["ctrl+z"], [TOP, TOP, BACK], 0)
    command("Undo of the layer via cut", ["ctrl+z"], [TOP, BACK], 0)
    picture("Undo of the layer via cut", TOP, TOP)  # the layer it was cut from is whole again
    command("Redo of the layer via cut", ["ctrl+y"], [TOP, TOP, BACK], 0)

    # the text: placed (step "Insert layer"), typed (step "Move text") and applied
    d.key("ctrl+d")
    before, image = pal.grab(), d.grab((x0, y0, 120, 80))
    mx, my, _, _ = main.rect()
    d.click(mx + PAINT_BAR[0], my + PAINT_BAR[1] + TEXT_BUTTON * PITCH)
    time.sleep(0.3)
    d.click(x0 + 8, y0 + 8)
    text = d.find(r"^Text$", 15)
    d.check(text, "the Paint bar's Text button and a click on the image opened no Text window")
    d.xdo("windowmove", "--sync", str(text.id), "900", "600")  # away from the image
    time.sleep(0.3)
    text.click(*TEXT_EDITOR)
    time.sleep(0.3)
    d.type("HH")
    written = lambda: dark_pixels(d.grab((x0, y0, 60, 40)))
    d.check(wait_for(lambda: written() > 20, 10), "the typed text is not drawn on the image")
    text.click(*TEXT_APPLY)
    d.check(d.gone(r"^Text$", 10), "Apply did not close the Text window")
    follows(d, pal, "the text layer's Apply", [CLEAR, TOP, TOP, BACK], 0)
    d.check(written() > 20, "after Apply the text is not on the image")
    d.check(dark_pixels(thumbnail(d, pal, 0)) > 0 and name_mask(d, pal, 0).any(),
            "the text layer's row shows no text in its thumbnail or no name")
    after = pal.grab()
    focus_active_image(d, main)
    command("Undo of the typing", ["ctrl+z"], [CLEAR, TOP, TOP, BACK], 0)
    d.check(wait_for(lambda: written() == 0, 10), "after Undo of the typing the text is still on the image")
    command("Undo of the text layer", ["ctrl+z"], [TOP, TOP, BACK], 0)
    palette_is("Undo of the text layer", before)
    d.check(wait_for(lambda: (d.grab((x0, y0, 120, 80)) == image).all(), 10),
            "after Undo of the text layer the picture is not as it was")
    command("Redo of the text layer", ["ctrl+y"], [CLEAR, TOP, TOP, BACK], 0)
    command("Redo of the typing", ["ctrl+y"], [CLEAR, TOP, TOP, BACK], 0)
    d.check(wait_for(lambda: written() > 20, 10), "after Redo of the typing the text is not on the image")
    palette_is("Redo of the typing", after)

    # Merge Down of the text onto the layer via cut below it (neither lies at the image's corner):
    # one row in place of the two, the picture as it was (within the compositors' rounding)
    shown = d.grab((x0, y0, 120, 80)).astype(int)
    off = lambda: np.abs(d.grab((x0, y0, 120, 80)).astype(int) - shown).max(axis=-1) > 2  # noqa: E731
    command("Merge Down of the text", ["ctrl+e"], [TOP, TOP, BACK], 0)
    d.check(wait_for(lambda: not off().any(), 10),
            "after Merge Down of the text the picture differs from what it showed in %d pixels" % off().sum())
    d.check(written() > 20, "after Merge Down the text is not on the image")
    command("Undo of the merge of the text", ["ctrl+z"], [CLEAR, TOP, TOP, BACK], 0)

    d.menu("f", "c")  # File > Close, its changes not saved
    if wait_for(lambda: d.windows(r"^Lumivex$"), 3):
        d.key("n")
    got = shows_rows(d, pal, [bright])
    d.check(len(got) == 1 and near(got[0], bright), "after closing the layered file the palette shows %r" % (got,))
    d.check(p.alive(), "the program ended")


@journey
def a_row_chosen_in_the_palette_names_its_layer_in_the_captions(d):
    """A click on another row of the palette makes its layer the active one, and the image
    window's caption names it at once (not at the next command)."""
    psd = psd_file(d.work + "/two.psd",
                   [(name, np.full((80, 120, 3), c, np.uint8)) for name, c in (("Back", BACK), ("Top", TOP))])
    p, main, pal = started_with_the_palette(d, psd)
    follows(d, pal, "opening the layered file", [TOP, BACK], 1)

    def captions():
        return [t for t in d.titles() if "two.psd" in t] + [main.title()]
    d.check(wait_for(lambda: any("[Back]" in t for t in captions()), 10),
            "the captions do not name the active layer: %r" % captions())
    for row, name in ((0, "Top"), (1, "Back")):
        pal.click(*[v - o for v, o in zip(rows(d, pal)[row][1], pal.rect()[:2])])
        follows(d, pal, "a click on the row of %s" % name, [TOP, BACK], row)
        d.check(wait_for(lambda: any("[%s]" % name in t for t in captions()), 3),
                "after a click on the row of %s the captions read %r" % (name, captions()))


# the palette's own menu bar: the Layer and the Merge menus, in the palette's window
PALETTE_LAYER_MENU, PALETTE_MERGE_MENU = (32, 26), (140, 26)


@journey
def the_palettes_own_menus_merge_and_save_the_layer(d):
    """The palette's own Merge > Visible merges the two layers of a layered file into one (the
    picture kept); its Layer > Save as Image writes the layer to a file an independent reader
    takes; Edit > Undo gives the two layers back."""
    psd = psd_file(d.work + "/two.psd",
                   [(name, np.full((80, 120, 3), c, np.uint8)) for name, c in (("Back", BACK), ("Top", TOP))])
    p, main, pal = started_with_the_palette(d, psd)
    follows(d, pal, "opening the layered file", [TOP, BACK], 1)

    pal.click(*PALETTE_MERGE_MENU)
    d.check(wait_for(lambda: d.popups(8), 5), "the palette's Merge menu did not open")
    d.key("v")
    follows(d, pal, "the palette's Merge > Visible", [TOP], 0)
    d.check(view_shows(d, main, TOP), "after the palette's Merge > Visible the picture does not show the top layer")

    out = d.work + "/layer.png"
    before = {w.id for w in d.windows()}
    pal.click(*PALETTE_LAYER_MENU)
    d.check(wait_for(lambda: d.popups(8), 5), "the palette's Layer menu did not open")
    d.key("s")
    dialog = wait_for(lambda: [w for w in d.windows() if w.id not in before and w.title()], 10)
    d.check(dialog, "the palette's Layer > Save as Image opened no window")
    time.sleep(0.5)
    d.key("ctrl+a")
    d.type(out)
    d.key("Return")
    time.sleep(0.5)
    for w in d.windows():  # the options of the format, if it asks any
        if w.id not in before and w.title() and w.id != dialog[0].id:
            w.activate()
            d.key("Return")
    d.check(wait_for(lambda: os.path.exists(out), 15), "the palette's Layer > Save as Image wrote no file")
    time.sleep(0.5)
    got = np.array(Image.open(out).convert("RGB"))
    d.check(got.shape == (80, 120, 3) and (got == TOP).all(), "the saved layer is not the merged layer (%r)" % (got.shape,))

    focus_active_image(d, main)
    d.menu("e", "u")
    follows(d, pal, "Edit > Undo of the merge", [TOP, BACK], 1)
    d.check(p.alive(), "the program ended")


@journey
def a_ctrl_drag_of_the_move_tool_moves_a_copy_of_the_selection(d):
    # a flat picture (its one layer's position lock taken off in the palette), a rectangle
    # selected and the Move tool dragged from within it with the left Ctrl key held: the selected
    # pixels become a layer of their own, which the drag moves; the rest of the picture stays
    from selections import changed, drag_in, item
    pic = d.work + "/flat.png"
    im = Image.new("RGB", (400, 300), FLAT)  # 24-bit (a few colours by convert are paletted)
    draw = ImageDraw.Draw(im)
    draw.rectangle((60, 60, 159, 159), BACK)
    draw.ellipse((220, 90, 340, 210), TOP)
    im.save(pic)
    px = np.asarray(im)
    p = d.start(pic)
    main = d.main_window(60)
    if d.popups(100):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    d.palettes_aside(main)
    pal = d.find(r"^Layer Palette$")
    d.xdo("windowmove", str(pal.id), "1200", "700")
    d.xdo("windowsize", str(pal.id), "330", "300")
    time.sleep(0.3)
    pal.raise_()
    got = shows_rows(d, pal, [FLAT])
    d.check(len(got) == 1 and near(got[0], FLAT), "after opening the picture the palette shows %r" % (got,))
    at = wait_for(lambda: locate(d.grab(), px, 0, d.visible(main)), 20, step=0.25)
    d.check(at and at[2] == 0, "the picture is not shown 1:1 (%r)" % (at,))
    # Lock Position: the one check box of the palette's top left with a white face (Lock
    # Transparency is greyed for a layer without a mask)
    a = pal.grab()[40:90, 5:40]  # below the menu bar, above the rows, within the window's edge
    ys, xs = np.nonzero(np.all(a == WHITE, axis=2))
    d.check(len(ys) > 0, "the palette shows no Lock Position check box")
    pal.click(5 + int(np.median(xs)), 40 + int(np.median(ys)))
    time.sleep(0.5)
    main.activate()
    time.sleep(0.3)

    sel, by = (50, 50, 110, 110), (150, 100)
    d.menu(*item(0))
    time.sleep(0.3)
    drag_in(d, at, sel)
    d.check(wait_for(lambda: changed(d, at, px).any(), 5), "the rectangle drawn shows no outline")
    mx, my, _, _ = main.rect()
    d.click(mx + PAINT_BAR[0], my + PAINT_BAR[1] - PITCH)  # the Move tool, just above the Paint bar
    time.sleep(0.5)
    x0, y0 = at[0] + 80, at[1] + 80
    d.xdo("mousemove", str(x0), str(y0))
    d.xdo("keydown", "ctrl")
    time.sleep(0.3)
    d.drag(x0, y0, x0 + by[0], y0 + by[1], steps=10)
    time.sleep(0.3)
    d.xdo("keyup", "ctrl")

    want = px.copy()
    want[sel[1] + by[1]:sel[3] + by[1], sel[0] + by[0]:sel[2] + by[0]] = px[sel[1]:sel[3], sel[0]:sel[2]]

    def shown(picture, label):
        """The picture shows (the selection's outline hidden by Ctrl+H when it is not already)."""
        if wait_for(lambda: not changed(d, at, picture).any(), 3):
            return
        d.key("ctrl+h")
        d.check(wait_for(lambda: not changed(d, at, picture).any(), 10),
                "%s the picture differs from what it should show in %d pixels"
                % (label, changed(d, at, picture).sum()))
    d.check(not d.windows(r"^Lumivex 5\.0 PRO$"), "the Ctrl drag brought up a message")
    got = shows_rows(d, pal, [BACK, FLAT])
    d.check(len(got) == 2 and near(got[0], BACK) and near(got[1], FLAT),
            "after the Ctrl drag the palette shows %r, not the new layer over the picture's" % (got,))
    shown(want, "after the Ctrl drag")

    # one Undo takes the new layer back, with its move
    d.key("ctrl+z")
    got = shows_rows(d, pal, [FLAT])
    d.check(len(got) == 1 and near(got[0], FLAT), "after Undo of the Ctrl drag the palette shows %r" % (got,))
    shown(px, "after Undo of the Ctrl drag")
    d.check(p.alive(), "the program ended")



@journey
def a_drag_of_the_move_tool_on_a_locked_layer_says_so_once(d):
    # a flat picture's one layer starts locked: a drag of the Move tool over it brings up one
    # message that the layer is locked, and the picture stays where it was
    pic = d.work + "/flat.png"
    im = Image.new("RGB", (400, 300), FLAT)
    ImageDraw.Draw(im).rectangle((60, 60, 159, 159), BACK)
    im.save(pic)
    px = np.asarray(im)
    p = d.start(pic)
    main = d.main_window(60)
    if d.popups(100):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    d.palettes_aside(main)
    at = wait_for(lambda: locate(d.grab(), px, 0, d.visible(main)), 20, step=0.25)
    d.check(at and at[2] == 0, "the picture is not shown 1:1 (%r)" % (at,))
    x0, y0 = at[0] + 80, at[1] + 80
    mx, my = move_tool_drag_is_refused(d, main, x0, y0, 150, 100)
    # its OK ended the drag: no other message follows
    d.check(d.gone(r"^Lumivex 5\.0 PRO$", 10), "another message follows the first")
    time.sleep(1)
    d.check(not d.windows(r"^Lumivex 5\.0 PRO$"), "another message follows the first")
    got = wait_for(lambda: locate(d.grab(), px, 0, d.visible(main)), 10, step=0.25)
    d.check(got and got[:2] == at[:2], "the locked layer moved (the picture at %r, not %r)" % (got, at))
    # the drag ended with the message: the picture no longer holds the mouse, and a click on the
    # Paint bar's brush button chooses the brush
    d.xdo("mousemove", str(x0 + 40), str(y0 + 20))
    time.sleep(0.3)
    d.click(mx + PAINT_BAR[0], my + PAINT_BAR[1] + 2 * PITCH)
    d.check(wait_for(lambda: d.windows(r"^Paint Attributes - Paint brush$"), 5),
            "after the message a click on the brush button did not choose the brush (windows: %s)" % d.titles())
    d.check(p.alive(), "the program ended")


@journey
def a_picture_with_transparency_opens_as_a_named_layer_locked_in_place(d):
    # a picture with transparency opens as one layer with its mask, named and locked as the one
    # layer of a picture without: the row shows its name beside the mask's thumbnail, and a drag
    # of the Move tool brings up the message that the layer is locked
    pic = d.work + "/clear.png"
    im = Image.new("RGBA", (400, 300), FLAT + (255,))
    ImageDraw.Draw(im).rectangle((0, 0, 59, 59), (0, 0, 0, 0))
    im.save(pic)
    p, main, pal = started_with_the_palette(d, pic)
    got = shows_rows(d, pal, [FLAT])
    d.check(len(got) == 1 and near(got[0], FLAT), "after opening the picture the palette shows %r" % (got,))

    def name_shown():
        # the name starts two thumbnails and their gaps after the state column
        _, (rx, ry) = rows(d, pal)[0]
        return dark_pixels(d.grab((rx - 80 + 165, ry - 8, 80, 16))) > 15
    d.check(wait_for(name_shown, 10, step=0.25), "the layer's row shows no name beside its mask's thumbnail")

    d.palettes_aside(main)
    at = wait_for(lambda: top_left_of(d, main, FLAT), 20, step=0.25)
    d.check(at is not None, "the picture is not shown")
    move_tool_drag_is_refused(d, main, at[0] + 200, at[1] + 150, 100, 60)
    d.check(d.gone(r"^Lumivex 5\.0 PRO$", 10), "the message stays")
    d.check(p.alive(), "the program ended")


def saved_as(d, main, name):
    """File > Save As with a typed name: the path, once the title names the file."""
    out = os.path.join(d.work, name)
    focus_active_image(d, main)
    d.menu("f", "a")
    d.check(d.find(r"^Save As$", 15), "File > Save As opened no dialog")
    time.sleep(0.3)
    d.type(out)
    d.key("Return")
    d.check(wait_for(lambda: os.path.exists(out) and os.path.getsize(out) > 0 and name in main.title(), 30),
            "%s was not saved (%s)" % (name, d.titles()))
    return out


@journey
def a_flat_picture_whose_layer_is_hidden_saves_as_a_transparent_png(d):
    # a flat picture's one layer hidden by its lamp: the window shows the empty canvas, and Save
    # As PNG writes it so, transparent everywhere; shown again (Undo), the PNG is the picture
    # without an alpha channel, as before it was hidden
    pic = d.work + "/flat.png"
    im = Image.new("RGB", (120, 80), FLAT)
    ImageDraw.Draw(im).rectangle((20, 20, 59, 49), BACK)
    im.save(pic)
    px = np.asarray(im)
    p, main, pal = started_with_the_palette(d, pic)
    got = shows_rows(d, pal, [FLAT])
    d.check(len(got) == 1 and near(got[0], FLAT), "after opening the picture the palette shows %r" % (got,))
    lamp = rows(d, pal)[0][1]
    d.click(lamp[0] - 80 + 4, lamp[1])
    d.check(wait_for(lambda: not rows(d, pal), 10), "the lamp did not hide the picture's layer")
    for name, hidden in (("hidden.png", True), ("shown.png", False)):
        if not hidden:
            focus_active_image(d, main)
            d.key("ctrl+z")
            d.check(wait_for(lambda: len(rows(d, pal)) == 1, 10), "Undo did not show the layer again")
        out = saved_as(d, main, name)
        channels = subprocess.run(["identify", "-format", "%[channels]", out], capture_output=True, text=True,
                                  check=True).stdout
        raw = subprocess.run(["convert", out, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
        a = np.frombuffer(raw, np.uint8).reshape(80, 120, 4)
        if hidden:
            d.check(channels == "srgba" and np.all(a[..., 3] == 0),
                    "%s of the hidden layer is not transparent everywhere (%s, alpha %r)"
                    % (name, channels, np.unique(a[..., 3]).tolist()))
        else:
            d.check(channels == "srgb" and np.array_equal(a[..., :3], px),
                    "%s of the layer shown again is not the picture without alpha (%s)" % (name, channels))
    d.check(p.alive(), "the program ended")


@journey
def a_layer_dropped_on_another_image_is_work_to_save(d):
    # a picture's row dragged from the Layers palette onto another image's window: that image
    # becomes the active one with the layer added, marked changed, and closing it asks; the drop
    # is taken where the pointer came to rest in one move
    a = d.work + "/a.png"
    Image.new("RGB", (120, 90), ORANGE).save(a)
    b = d.work + "/b.png"
    Image.new("RGB", (300, 220), TOP).save(b)
    p = d.start(a)
    main = d.main_window(60)
    if d.popups(100):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    d.check(view_shows(d, main, ORANGE, 20), "a.png is not shown")
    q = d.start(b)  # handed to the running copy
    d.check(q.wait_exit(30) == 0, "the hand-over of b.png ended with status %r" % q.proc.poll())
    d.check(view_shows(d, main, TOP, 20), "b.png is not shown")
    pal = d.find(r"^Layer Palette$")
    d.xdo("windowmove", str(pal.id), "1000", "200")  # clear of the other palettes
    time.sleep(0.3)
    # b.png's window, in front, taken by its caption to where nothing covers it
    bx, by = wait_for(lambda: top_left_of(d, main, TOP), 10)
    d.drag(bx + 60, by - 10, bx + 560, by + 390, steps=10)
    time.sleep(1)
    corner = top_left_of(d, main, ORANGE)
    d.check(corner is not None, "a.png's picture is not to be seen")
    d.click(corner[0] + 30, corner[1] - 10)  # a.png's caption: its window comes to the front
    d.check(wait_for(lambda: "a.png" in main.title(), 10), "a click on its caption did not make a.png active: %r"
            % main.title())
    time.sleep(0.5)
    got = shows_rows(d, pal, [ORANGE])
    d.check(len(got) == 1, "the palette shows %r for a.png" % (got,))
    _, (rx, ry) = rows(d, pal)[0]
    # the middle of b.png's picture
    at = top_left_of(d, main, TOP)
    d.check(at is not None, "b.png's picture is not to be seen")
    tx, ty = at[0] + 150, at[1] + 110
    # the row taken by its name, carried at a hand's pace to beside b.png's picture, then into it
    # in one move (the window is entered and rests there), and let go
    sx, sy = rx + 77, ry - 4
    bx, by = at[0] + 340, ty
    d.xdo("mousemove", str(sx), str(sy))
    d.xdo("mousedown", "1")
    for i in range(1, 21):
        d.xdo("mousemove", str(sx + (bx - sx) * i // 20), str(sy + (by - sy) * i // 20))
        time.sleep(0.05)
    d.xdo("mousemove", str(tx), str(ty))
    time.sleep(0.5)
    d.xdo("mouseup", "1")
    d.check(wait_for(lambda: re.search(r"b\.png\*", main.title()), 10),
            "after the drop the active image is not b.png marked changed: %r" % main.title())
    d.check(wait_for(lambda: view_shows(d, main, ORANGE, 1) and len(rows(d, pal)) == 2, 10),
            "b.png does not show the dropped layer in its window and palette")
    main.activate()
    d.key("ctrl+F4")  # close b.png: its changes are asked about
    ask = d.find(r"^Lumivex$", 10)
    d.check(ask is not None, "closing b.png with the dropped layer asks nothing")
    ask.activate()
    d.key("Escape")  # Cancel: b.png stays open
    d.check(wait_for(lambda: "b.png" in main.title(), 10), "Cancel did not keep b.png open: %r" % main.title())
    d.check(p.alive(), "the program ended")


@journey
def the_pictures_layer_menu_lists_the_layers_that_show(d):
    """A right click on the picture lists the layers that show at the point: over a three-layer
    file whose middle layer is hidden, two entries where the top layer covers the bottom one, one
    where only the bottom layer lies; its first entry makes the top layer the active one."""
    W, H = 96, 64
    back, top = np.full((H, W, 3), (40, 160, 90), np.uint8), np.full((32, 48, 3), (200, 60, 30), np.uint8)
    composite = back.copy()
    composite[:32, :48] = top
    path = psd_file(os.path.join(d.work, "three.psd"),
                    [("Back", back), ("Middle", np.full((32, 48, 3), (20, 20, 220), np.uint8)), ("Top", top)],
                    merged=composite, places=[(0, 0), (0, 0), (0, 0)], hidden=("Middle",))
    p = d.start(path)
    main = d.main_window(60)
    if d.popups(100):
        d.key("shift")  # the splash
        wait_for(lambda: not d.popups(100), 5)
    found = [None]
    d.check(wait_for(lambda: found.__setitem__(0, locate(d.grab(), composite, 0, d.visible(main))) or found[0], 30),
            "the three-layer file does not show")
    x0, y0 = found[0][:2]

    def menu_height(x, y):
        before = {w.id for w in d.popups(8)}
        d.click(x0 + x, y0 + y, 3)
        menus = []
        d.check(wait_for(lambda: menus.extend(w for w in d.popups(8) if w.id not in before) or menus, 10),
                "a right click at %r showed no layer menu" % ((x, y),))
        h = menus[0].rect()[3]
        d.key("Escape")
        d.check(wait_for(lambda: not [w for w in d.popups(8) if w.id not in before], 10), "the layer menu stays")
        return h

    two, one = menu_height(10, 10), menu_height(80, 50)
    item = two - one
    d.check(0 < item and 0 <= one - item < item,
            "the menus are %d and %d pixels tall: not two entries over the top layer and one beside it" % (two, one))
    d.click(x0 + 10, y0 + 10, 3)
    d.check(wait_for(lambda: d.popups(8), 10), "a right click on the top layer showed no layer menu")
    d.key("Down", "Return")
    d.check(wait_for(lambda: "[Top]" in main.title(), 10), "the menu's first entry did not make the top layer "
            "active: %r" % main.title())
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
