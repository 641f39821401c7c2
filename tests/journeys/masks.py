"""Blend modes, opacity, layer masks and Apply Image as a user meets them, in one program start.

A two-layer layered file (both rows in the Layers palette as it opens): the top layer's blend
mode chosen from the Layers palette's Blending menu and its opacity typed into the palette's
Opacity field; the picture on the screen is the layers composed exactly by the modes'
arithmetic (computed here), Undo and Redo give the states back; saved as PSD (psd-tools reads the blend mode, the opacity, the layers' masks and pixels)
and as LVD, both read back to the same picture.

A flat picture: a mask that reveals all added from the Layer menu (the palette's Add a Mask
button drawn disabled then), the mask chosen for editing
by its thumbnail in the palette, a rectangle filled black on it (a hole that shows white), the
fill's Undo and Redo, the mask disabled and enabled again from the Layer menu (saved disabled
as PSD: psd-tools reads the mask's disabled flag), and Remove Layer Mask's question with Cancel,
Discard (and its Undo) and Apply.

A clipping group (Group With Previous) shows only where its base is.

A plug-in filter (the test plug-ins' Invert) on a picture with transparency filters the mask
while the mask is edited and the colours of a layer of a clipping group, as ImageMagick's
-negate of the transparency or of the colours says.

Apply Image between two open pictures of the same size in Multiply: the dialog opens in its
short form (no empty band where the hidden mask controls would be) and grows by the mask
controls when Mask is checked; Preview on shows the result exactly, off the picture exactly as
before, OK keeps the result, Undo and Redo; opened again (its Preview kept on), Cancel leaves
the picture exactly as before."""
import os
import subprocess
import time

import numpy as np
from PIL import Image

from lvjourney import (bin_dir, color_fill, dismiss_splash, focus_active_image, journey, psd_file, run, shows,
                       start_shown, wait_for)

W, H = 160, 100
_yy, _xx = np.mgrid[0:H, 0:W]
BACK = np.dstack([(_xx * 3) % 256, (255 - _xx * 5) % 256, (_yy * 5) % 256]).astype(np.uint8)
TOP = np.dstack([(_yy * 5) % 256, (_xx * 3 + 40) % 256, (255 - _yy * 7) % 256]).astype(np.uint8)
LAMP = (255, 220, 0)  # the lit lamp in a visible layer's row of the palette
FACE = (192, 192, 192)
# the palette's menu bar item "Blending", its Opacity field and the middle of its Add a Mask
# button, from the palette's top left
BLENDING, OPACITY, MASK_BUTTON = (85, 31), (203, 57), (252, 62)
# the Blending menu's items (separators not counted)
# the platform's double-click time, in seconds
DOUBLE_CLICK = 0.5
MODES = ["Normal", "Dissolve", "Multiply", "Screen", "Overlay", "Soft Light", "Hard Light", "Color Dodge",
         "Color Burn", "Darken", "Lighten", "Difference", "Exclusion"]


def blend(mode, s, d):
    """A mode's colour of source s over destination d, 8-bit channels."""
    M, h = 255, 127
    s, d = s.astype(np.int64), d.astype(np.int64)
    trunc = lambda a, b: np.trunc(a / b).astype(np.int64)  # noqa: E731 (division toward zero)
    r = {
        "Normal": lambda: s,
        "Multiply": lambda: s * d // M,
        "Screen": lambda: M - (M - s) * (M - d) // M,
        "Overlay": lambda: (s * (M - 2 * abs(d - h)) + d * 2 * abs(d - h)) // M,
        "Hard Light": lambda: np.where(s > h, d + (s - h) * (M - d) // h, d + trunc((s - h) * d, h)),
        "Color Burn": lambda: d - (M - s) * d // M,
        "Difference": lambda: abs(s - d),
        "Exclusion": lambda: d + trunc(s * (h - d), h),
    }[mode]()
    return np.clip(r, 0, M)


def composed(mode, s, d, percent=100):
    """The layer s in a mode at an opacity in percent over an opaque d, as the screen shows it."""
    c = min((percent * 255 + 127) // 100, 255)
    r = blend(mode, s, d)
    return (r if c == 255 else (r * c + d.astype(np.int64) * (255 - c)) // 255).astype(np.uint8)


def layer_menu(k, sub=None):
    """The Layer menu's item k (and its submenu's item sub): 10 Add Layer Mask (0 Reveal All),
    11 Remove Layer Mask, 12 Enable/Disable Layer Mask, 13 Group With Previous."""
    keys = ("l",) + ("Down",) * k + ("Return",)
    return keys + (("Down",) * sub + ("Return",) if sub is not None else ())


def lamps(d, pal):
    """The left edge and middle of each row's lit lamp on the screen, top row first."""
    x, y, w, h = pal.rect()
    ys, xs = np.nonzero(np.all(d.grab((x, y, w, h)) == LAMP, axis=2))
    out, start = [], 0
    for i in range(1, len(ys) + 1):
        if i == len(ys) or ys[i] - ys[i - 1] > 8:
            out.append((x + int(xs[start:i].min()), y + (int(ys[start:i].min()) + int(ys[start:i].max())) // 2))
            start = i
    return out


def longest_blank(a, x0, x1):
    """The most rows in a row of a dialog's picture that show only the face colour between
    columns x0 and x1."""
    blank = np.all(a[:, x0:x1] == FACE, axis=(1, 2))
    best = run_ = 0
    for b in blank:
        run_ = run_ + 1 if b else 0
        best = max(best, run_)
    return best


@journey
def blends_masks_and_apply_image(d):
    os.makedirs(os.path.join(d.work, "out"))
    two = psd_file(os.path.join(d.work, "two.psd"), [("Back", BACK), ("Top", TOP)])
    p, main, at = start_shown(d, two, TOP)
    for title, y in ((r"^Macros$", 760), (r"^Paint Attributes", 980)):  # off the pictures
        for w in d.windows(title):
            d.xdo("windowmove", str(w.id), "200", str(y))
    pal = d.find(r"^Layer Palette$")
    # the palette as it opens has room for both rows; made taller for the rows to come
    d.check(wait_for(lambda: len(lamps(d, pal)) == 2, 15, 0.2),
            "the palette as it opens does not show the file's two rows (lamps at %s)" % lamps(d, pal))
    d.xdo("windowsize", str(pal.id), "330", "420")
    found = shows(d, TOP)
    d.check(found, "two.psd is not shown once the windows are moved")
    at = found[:2]
    d.check(wait_for(lambda: len(lamps(d, pal)) == 2, 15, 0.2), "the palette does not show the file's two rows")

    def picture(step, want, where=None, timeout=20, besides=None):
        """The picture where it shows is exactly the one wanted (but in the pixels `besides`)."""
        spot = where or at
        last = [None]

        def differences():
            diff = np.abs(last[0].astype(int) - want.astype(int)).max(axis=2)
            if besides is not None:
                diff[besides] = 0
            return diff

        def same():
            last[0] = d.grab((spot[0], spot[1], W, H))
            return not differences().any()
        if not wait_for(same, timeout, 0.2):
            diff = differences()
            d.fail("after %s the picture differs from the expected one in %d pixels (by up to %d)"
                   % (step, int((diff > 0).sum()), int(diff.max())))

    # the top row made active by a click on its body; the modes chosen from the Blending menu
    lx, ly = lamps(d, pal)[0]
    d.click(lx + 200, ly)
    d.check(wait_for(lambda: np.all(d.grab((lx + 150, ly + 10, 100, 1)) == FACE), 15, 0.2),
            "a click on the top row does not make it the active row")
    px, py, _, _ = pal.rect()

    last = [0.0]

    def open_blending():
        """Blending opened by a click; a click there within the double-click time of the last
        would be a double click on the palette's frame, which grows the palette instead."""
        time.sleep(max(0.0, last[0] + DOUBLE_CLICK - time.monotonic()))
        d.click(px + BLENDING[0], py + BLENDING[1])
        last[0] = time.monotonic()
        d.check(wait_for(lambda: d.popups(100), 15), "the palette's Blending menu does not open")

    def choose(mode):
        open_blending()
        if mode == "Color Burn":
            # by its letter n, which Normal's is too: the first n goes to Normal, the second on
            # to Color Burn, Enter chooses it
            d.key("n", "n", "Return")
        else:
            d.key(*(["Down"] * (MODES.index(mode) + 1)), "Return")

    for mode in ("Multiply", "Screen", "Overlay", "Hard Light", "Color Burn", "Difference", "Exclusion"):
        choose(mode)
        picture("Blending > %s" % mode, composed(mode, TOP, BACK))
    d.key("ctrl+z")
    picture("Undo of Exclusion", composed("Difference", TOP, BACK))
    d.key("ctrl+y")
    picture("Redo of Exclusion", composed("Exclusion", TOP, BACK))
    # 50 typed into the Opacity field and Enter: the layer at opacity 128
    d.xdo("mousemove", str(px + OPACITY[0]), str(py + OPACITY[1]), "click", "--repeat", "2", "1")
    time.sleep(0.3)
    d.key("ctrl+a")
    d.type("50")
    d.key("Return")
    result = composed("Exclusion", TOP, BACK, 50)
    picture("opacity 50%", result)

    # saved as PSD: psd-tools reads each layer's blend mode, opacity, pixels and mask
    focus_active_image(d, main)
    kept = save_as(d, main, "kept.psd")
    from psd_tools import PSDImage
    psd = PSDImage.open(kept)
    got = [(layer.name, layer.blend_mode.name, layer.opacity, layer.mask is not None) for layer in psd]
    d.check(got == [("Back", "NORMAL", 255, True), ("Top", "EXCLUSION", 128, True)],
            "psd-tools reads the saved layers as %r" % (got,))
    for layer, want in zip(psd, (BACK, TOP)):
        d.check(np.array_equal(np.asarray(layer.topil().convert("RGB")), want),
                "psd-tools reads other pixels in the saved layer %s" % layer.name)
    # and as LVD, closed; each file read back shows the same picture
    lvd = save_as(d, main, "kept.lvd")
    focus_active_image(d, main)
    d.key("ctrl+F4")
    d.check(wait_for(lambda: "kept.lvd" not in main.title(), 15), "kept.lvd did not close")
    for path in (lvd, kept):
        q = d.start(path, folder=p.folder)
        d.check(q.wait_exit(30) == 0, "the second lvex50 did not end with status 0 after handing over")
        d.check(wait_for(lambda: "%s (" % os.path.basename(path) in main.title(), 20),
                "%s did not open again" % path)
        d.check(shows(d, result), "%s read back does not show the picture" % os.path.basename(path))

    # a flat picture: a mask revealing all, a black rectangle filled on it in mask mode
    flat = os.path.join(d.work, "flat.png")
    Image.fromarray(BACK).save(flat)
    q = d.start(flat, folder=p.folder)
    d.check(q.wait_exit(30) == 0, "the second lvex50 did not end with status 0 after handing over")
    d.check(wait_for(lambda: "flat.png (" in main.title(), 20), "flat.png did not open")
    found = shows(d, BACK)
    d.check(found, "flat.png is not shown")
    spot = found[:2]
    # the palette's Add a Mask button: its icon drawn in black while a mask can be added, embossed
    # in the face's highlight and shadow once the layer has one
    px, py, _, _ = pal.rect()

    def mask_button_black():
        a = d.grab((px + MASK_BUTTON[0] - 12, py + MASK_BUTTON[1] - 12, 24, 24))
        return int(np.all(a == 0, axis=2).sum())
    d.check(wait_for(lambda: mask_button_black() > 20, 15, 0.2),
            "the palette's Add a Mask button does not show its icon for the picture without a mask")
    focus_active_image(d, main)
    d.menu(*layer_menu(10, 0))
    d.check(wait_for(lambda: len(lamps(d, pal)) == 1, 15, 0.2), "the palette does not show the picture's one row")
    lx, ly = lamps(d, pal)[0]
    mask_thumb = (lx + 133, ly)  # beside the layer's thumbnail
    d.check(wait_for(lambda: np.all(d.grab((mask_thumb[0] - 8, mask_thumb[1] - 8, 16, 16)) == 255), 15, 0.2),
            "Reveal All gives the palette's row no white mask thumbnail")
    d.check(wait_for(lambda: mask_button_black() == 0, 15, 0.2),
            "the palette's Add a Mask button does not look disabled once the layer has a mask")
    d.click(*mask_thumb)
    time.sleep(0.3)
    focus_active_image(d, main)
    d.menu("s", "Return")  # Selection > Rectangle
    time.sleep(0.3)
    d.drag(spot[0] + 10, spot[1] + 10, spot[0] + 30, spot[1] + 25)
    time.sleep(0.3)
    color_fill(d)
    d.check(wait_for(lambda: np.all(d.grab((spot[0] + 15, spot[1] + 14, 10, 6)) == 255), 20, 0.2),
            "Color Fill on the mask makes no hole in the picture")
    d.at_rest()
    focus_active_image(d, main)
    # the selection stays (taking it away would be a step of its own): its outline is not compared
    hole = BACK.copy()
    hole[10:25, 10:30] = 255
    outline = np.zeros((H, W), bool)
    outline[8:27, 8:32] = True
    outline[12:23, 12:28] = False
    picture("black filled on the mask", hole, spot, besides=outline)
    d.key("ctrl+z")
    picture("Undo of the fill", BACK, spot, besides=outline)
    d.key("ctrl+y")
    picture("Redo of the fill", hole, spot, besides=outline)
    d.menu(*layer_menu(12))
    picture("Disable Layer Mask", BACK, spot, besides=outline)
    masked = save_as(d, main, "masked.psd")
    psd = PSDImage.open(masked)
    d.check(len(psd) == 1 and psd[0].mask is not None and psd[0].mask.disabled,
            "psd-tools reads no disabled mask in the saved file: %r" % ([(lay.name, lay.mask) for lay in psd],))
    d.menu(*layer_menu(12))
    picture("Enable Layer Mask", hole, spot, besides=outline)

    def remove(answer):
        before = {w.id for w in d.windows()}
        d.menu(*layer_menu(11))
        box = wait_for(lambda: [w for w in d.windows(r"^Lumivex 5\.0 PRO$")
                                if w.id not in before and w.rect()[2] > 200], 15)
        d.check(box, "Remove Layer Mask asks nothing")
        time.sleep(0.3)
        d.key(answer)
        d.check(wait_for(lambda: not box[0].mapped(), 15), "Remove Layer Mask's question stays after %s" % answer)

    remove("Escape")
    picture("Remove Layer Mask, Cancel", hole, spot, besides=outline)
    remove("alt+d")
    picture("Remove Layer Mask, Discard", BACK, spot, besides=outline)
    d.key("ctrl+z")
    picture("Undo of Discard", hole, spot, besides=outline)
    remove("alt+a")
    picture("Remove Layer Mask, Apply", hole, spot, besides=outline)

    focus_active_image(d, main)
    d.key("ctrl+d")  # no selection: Apply Image would take only the selected part
    picture("Deselect", hole, spot)

    # Apply Image: the kept file's picture (the same size) in Multiply onto the flat one
    want = composed("Multiply", result, hole)

    def apply_image():
        before = {w.id for w in d.windows()}
        d.menu("i", "p")
        dlg = wait_for(lambda: [w for w in d.windows(r"^Apply Image$") if w.id not in before], 15)
        d.check(dlg, "Image > Apply Image opened no window")
        dlg = dlg[0]
        d.xdo("windowmove", "--sync", str(dlg.id), "700", "300")  # off the pictures
        d.check(wait_for(lambda: dlg.rect()[:2] == (700, 300), 10), "the Apply Image window does not move")
        time.sleep(0.5)
        return dlg

    def compact(dlg, step):
        """No empty band inside the Blending box taller than the one beside the hidden Scale and
        Offset fields."""
        x, y, w, h = dlg.rect()
        last = [None]

        def still():  # painted and standing still (a window just mapped shows what was there)
            a, b = last[0], d.grab((x, y, w, h))
            last[0] = b
            return a is not None and np.array_equal(a, b) and (b[40:-8, 40:270] == FACE).all(axis=2).mean() > 0.5
        d.check(wait_for(still, 15, 0.3), "%s: the Apply Image window is not painted" % step)
        a = last[0]
        band = longest_blank(a[40:h - 8], 40, 270)
        d.check(band < 50, "%s: the Apply Image window shows an empty band %d pixels high" % (step, band))

    dlg = apply_image()
    x, y, _, h0 = dlg.rect()
    compact(dlg, "opened")
    d.click(x + 28, y + 266)  # Mask...
    d.check(wait_for(lambda: dlg.rect()[3] > h0 + 40, 10), "checking Mask does not grow the Apply Image window")
    time.sleep(0.5)
    compact(dlg, "Mask checked")
    d.click(x + 28, y + 266)
    d.check(wait_for(lambda: dlg.rect()[3] == h0, 10), "unchecking Mask does not give the window its first height")
    d.click(x + 170, y + 41)  # the source: the kept file
    time.sleep(0.5)
    d.key("k", "Return")
    time.sleep(0.3)
    d.click(x + 145, y + 164)  # the blend mode
    time.sleep(0.5)
    d.key("m", "Return")
    time.sleep(0.3)
    d.click(x + 305, y + 132)  # Preview on
    picture("Apply Image's Preview", want, spot)
    d.click(x + 305, y + 132)  # Preview off
    picture("Apply Image's Preview off", hole, spot)
    d.click(x + 305, y + 132)
    picture("Apply Image's Preview again", want, spot)
    d.click(x + 335, y + 42)  # OK
    d.check(wait_for(lambda: not dlg.mapped(), 15), "Apply Image stays after OK")
    picture("Apply Image's OK", want, spot)
    focus_active_image(d, main)
    d.key("ctrl+z")
    picture("Undo of Apply Image", hole, spot)
    d.key("ctrl+y")
    picture("Redo of Apply Image", want, spot)
    d.key("ctrl+z")
    picture("Undo of Apply Image again", hole, spot)
    dlg = apply_image()
    x, y, _, _ = dlg.rect()
    picture("Apply Image opened with its Preview kept", want, spot)
    d.click(x + 335, y + 70)  # Cancel
    d.check(wait_for(lambda: not dlg.mapped(), 15), "Apply Image stays after Cancel")
    picture("Apply Image's Cancel", hole, spot)
    d.check(p.alive(), "the program ended")


@journey
def a_clipping_group(d):
    """Three layers, the middle one opaque only in its left half, the top one flat blue: Group
    With Previous on the top one shows it only where the middle one is (the bottom layer shows
    on the right); Undo and Redo."""
    alpha = np.zeros((H, W), np.uint8)
    alpha[:, :W // 2] = 255
    blue = np.zeros((H, W, 3), np.uint8)
    blue[:] = (50, 50, 200)
    three = psd_file(os.path.join(d.work, "three.psd"), [("Back", BACK), ("Mid", TOP, alpha), ("Top", blue)])
    p, main, at = start_shown(d, three, blue)
    for title, y in ((r"^Macros$", 760), (r"^Paint Attributes", 980)):
        for w in d.windows(title):
            d.xdo("windowmove", str(w.id), "200", str(y))
    pal = d.find(r"^Layer Palette$")
    d.xdo("windowsize", str(pal.id), "330", "420")
    at = wait_for(lambda: (lambda f: f and f[:2])(shows(d, blue, timeout=1)), 10)
    d.check(at, "the picture does not show after the windows were moved off it")
    rows = wait_for(lambda: (lambda r: r if len(r) == 3 else None)(lamps(d, pal)), 10)
    d.check(rows, "the Layers palette does not show three rows")
    d.click(rows[0][0] + 200, rows[0][1])  # the top layer made active
    time.sleep(0.5)
    grouped = BACK.copy()
    grouped[:, :W // 2] = blue[:, :W // 2]

    def shows_exactly(want, what):
        last = [None]

        def same():
            last[0] = np.abs(d.grab((at[0], at[1], W, H)).astype(int) - want.astype(int)).max(axis=2)
            return not (last[0] > 1).any()
        d.check(wait_for(same, 10, 0.2), "%s: %d pixels differ from what should show" % (what, (last[0] > 1).sum()))
    for keys, want, what in ((layer_menu(13), grouped, "Group With Previous"), (("ctrl+z",), blue, "its Undo"),
                             (("ctrl+y",), grouped, "its Redo")):
        focus_active_image(d, main)
        if len(keys) > 1:
            d.menu(*keys)
        else:
            d.key(*keys)
        shows_exactly(want, what)


def plug_in_invert(d, main):
    """Tools > Plug-In Filters..., the test plug-ins' Invert chosen in its window (the last
    category, its first filter, its parameters never asked for) and applied."""
    focus_active_image(d, main)
    # the window of an earlier run stays open; the menu puts a new one in its place
    before = [w.id for w in d.windows(r"^Filters\s*$")]
    d.menu("t", *("Down",) * 6, "Return")
    w = wait_for(lambda: [w for w in d.windows(r"^Filters\s*$") if w.id not in before], 15)
    d.check(w, "Tools > Plug-In Filters opened no Filters window (%s)" % d.titles())
    w = w[-1]
    time.sleep(0.5)
    w.activate()
    time.sleep(0.3)
    for keys in (("alt+t", "End"), ("alt+f", "Home"), ("alt+n",), ("alt+a",)):
        d.key(*keys)
        time.sleep(0.3)
    d.check(d.at_rest(30), "the filter's run does not end")


def negated(path, *args):
    """ImageMagick's -negate of a picture's colours or its transparency (`args` pick which):
    the pixels read back."""
    out = path + ".negated.png"
    subprocess.run(["convert", path, *args, "-negate", out], check=True)
    return np.asarray(Image.open(out))


@journey
def a_plug_in_filter_on_an_edited_mask_and_on_a_clipped_layer(d):
    """The test plug-ins' Invert (their folder named in the settings) on a picture with
    transparency: while its mask is edited (its thumbnail clicked in the palette) the mask is
    inverted and the colours are kept, as ImageMagick's -negate of the transparency says (the
    picture saved as PNG); on a copy of the layer grouped with the one below, the colours are
    inverted: where the picture is opaque the screen shows ImageMagick's -negate of them (with
    the copy's mask inverted instead, the layer below would show there)."""
    rgba = np.dstack([TOP, np.where(_xx < W // 2, 255, (_yy * 2 + (_xx - W // 2) * 3) % 256)]).astype(np.uint8)
    pic = os.path.join(d.work, "rgba.png")
    Image.fromarray(rgba, "RGBA").save(pic)
    os.makedirs(os.path.join(d.work, "out"))
    folder = d.program_folder()
    with open(os.path.join(folder, "lvex50.INI"), "a", encoding="latin-1") as f:
        f.write("\n[PLUGIN_DIR]\ndir=%s\n" % os.path.join(bin_dir(), "testmodules"))
    p = d.start(pic, folder=folder)
    main = d.main_window(60)
    dismiss_splash(d)
    for title, y in ((r"^Macros$", 760), (r"^Paint Attributes", 980)):  # off the pictures
        for w in d.windows(title):
            d.xdo("windowmove", str(w.id), "200", str(y))
    pal = d.find(r"^Layer Palette$")
    d.xdo("windowsize", str(pal.id), "330", "420")
    opaque = TOP[:, :W // 2]
    found = shows(d, opaque)
    d.check(found, "rgba.png is not shown")
    at = found[:2]

    def left_half(want, what):
        last = [None]

        def same():
            last[0] = np.abs(d.grab((at[0], at[1], W // 2, H)).astype(int) - want.astype(int)).max(axis=2)
            return not last[0].any()
        d.check(wait_for(same, 15, 0.2), "%s: %d pixels of the opaque half differ from what should show"
                % (what, (last[0] > 0).sum()))

    # the mask edited: Invert changes the mask alone
    d.check(wait_for(lambda: len(lamps(d, pal)) == 1, 15, 0.2), "the palette does not show the picture's one row")
    lx, ly = lamps(d, pal)[0]
    d.click(lx + 133, ly)  # the mask's thumbnail
    time.sleep(0.3)
    plug_in_invert(d, main)
    focus_active_image(d, main)
    saved = np.asarray(Image.open(save_as(d, main, "edited.png")).convert("RGBA"))
    wrong = saved[..., 3] != negated(pic, "-alpha", "extract")
    d.check(not wrong.any(), "Invert while the mask is edited: %d pixels of the saved transparency are not "
            "ImageMagick's -negate of the picture's" % wrong.sum())
    kept = (saved[..., 3] > 0) & (rgba[..., 3] > 0)
    d.check(kept.any() and np.array_equal(saved[..., :3][kept], TOP[kept]),
            "Invert while the mask is edited changed the colours")
    d.key("ctrl+z")
    left_half(opaque, "the Undo of Invert")
    d.click(lx + 90, ly)  # the layer's thumbnail: the layer's colours edited again
    time.sleep(0.3)

    # a copy of the layer grouped with the layer below: Invert changes its colours
    focus_active_image(d, main)
    before = {w.id for w in d.windows()}
    d.menu("l", "d")
    dlg = wait_for(lambda: [w for w in d.windows() if w.id not in before], 15)
    d.check(dlg, "Layer > Duplicate Layer asks nothing")
    time.sleep(0.3)
    d.key("Return")
    d.check(wait_for(lambda: len(lamps(d, pal)) == 2, 15, 0.2), "the palette does not show the copy's row")
    focus_active_image(d, main)
    d.menu(*layer_menu(13))
    time.sleep(0.5)
    plug_in_invert(d, main)
    left_half(negated(pic, "-alpha", "off")[:, :W // 2], "Invert on the grouped copy")
    d.check(p.alive(), "the program ended")


def save_as(d, main, name):
    """File > Save As, the path typed; the saved file's name in the main window's title."""
    path = os.path.join(d.work, "out", name)
    d.menu("f", "a")
    d.find(r"^Save As$", 15)
    time.sleep(0.4)
    d.type(path)
    d.key("Return")
    d.check(wait_for(lambda: "%s (" % name in main.title(), 30), "%s was not saved (title %r)" % (name, main.title()))
    d.check(d.at_rest(30, besides=(main.id,)), "%s: the writing did not end" % name)
    return path


if __name__ == "__main__":
    run(__file__)
