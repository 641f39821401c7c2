"""The Layers palette follows the document: its rows after opening a picture and a two-layer
layered file, after an adjustment of the active layer, after each layer command of the Layer
menu, the image's own layer menu and the rows' lamps, after their Undo and Redo, and after
switching and closing windows.

What a row shows is read from the screen: one lit lamp in each row's first cell (a hidden layer's
row has none), the thumbnail's colour beside it, and the body's colour: the active row's is the
face grey, the others' white."""
import time
from collections import Counter

import numpy as np
from PIL import Image

from lvjourney import journey, locate, run, wait_for

ORANGE = (208, 128, 48)
BACK, TOP = (200, 40, 40), (40, 60, 220)
LAMP = (255, 220, 0)  # the lit lamp of a visible layer's row
FACE, WHITE = (192, 192, 192), (255, 255, 255)  # the body of the active row and of the others
CLEAR = None  # a transparent layer's thumbnail shows no colour


def two_layer_psd(path, w, h, layers):
    """A layered file with full-size layers of one colour each, bottom first: (name, (r, g, b)).
    Written by psd-tools' records (ImageMagick here writes blend keys byte-swapped)."""
    from psd_tools.constants import BlendMode, ChannelID, ColorMode, Compression
    from psd_tools.psd import PSD
    from psd_tools.psd.header import FileHeader
    from psd_tools.psd.image_data import ImageData
    from psd_tools.psd.layer_and_mask import (ChannelData, ChannelDataList, ChannelImageData, ChannelInfo,
                                              LayerAndMaskInformation, LayerInfo, LayerRecord, LayerRecords)
    records, datas = [], []
    for name, rgb in layers:
        chans, infos = ChannelDataList(), []
        for cid, v in ((ChannelID.TRANSPARENCY_MASK, 255), (ChannelID.CHANNEL_0, rgb[0]),
                       (ChannelID.CHANNEL_1, rgb[1]), (ChannelID.CHANNEL_2, rgb[2])):
            cd = ChannelData(compression=Compression.RAW)
            cd.set_data(np.full((h, w), v, np.uint8).tobytes(), w, h, 8)
            infos.append(ChannelInfo(id=cid, length=len(cd.data) + 2))
            chans.append(cd)
        records.append(LayerRecord(top=0, left=0, bottom=h, right=w, channel_info=infos,
                                   blend_mode=BlendMode.NORMAL, name=name))
        datas.append(chans)
    info = LayerInfo(layer_count=len(records), layer_records=LayerRecords(records),
                     channel_image_data=ChannelImageData(datas))
    header = FileHeader(channels=3, height=h, width=w, depth=8, color_mode=ColorMode.RGB)
    merged = ImageData(compression=Compression.RAW)
    merged.set_data([np.full((h, w), c, np.uint8).tobytes() for c in layers[-1][1]], header)
    psd = PSD(header=header, layer_and_mask_information=LayerAndMaskInformation(layer_info=info), image_data=merged)
    with open(path, "wb") as f:
        psd.write(f)
    return path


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


def focus_active_image(d, main):
    """A click on the active image window's caption (the active caption's navy below the bars):
    the keys go to the images then."""
    x, y, w, h = main.rect()
    a = d.grab((x, y, w, h))
    ys, xs = np.nonzero(np.all(a[110:] == (0, 0, 128), axis=2))
    d.check(len(ys) > 0, "no active image window's caption")
    d.click(x + int(xs.min()) + 20, y + 110 + int(ys.min()) + 4)
    time.sleep(0.3)


@journey
def the_palette_follows_the_documents(d):
    png = d.work + "/orange.png"
    Image.new("RGB", (160, 120), ORANGE).save(png)  # 24-bit (a one-colour picture by convert is paletted)
    psd = two_layer_psd(d.work + "/two.psd", 120, 80, [("Back", BACK), ("Top", TOP)])
    p = d.start(png)
    main = d.main_window(60)
    if d.popups(100):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    pal = d.find(r"^Layer Palette$")
    d.xdo("windowsize", str(pal.id), "330", "420")  # room for every row
    time.sleep(0.3)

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
    dialog("Layer > Duplicate Layer", ("l", "d"), [TOP, TOP, BACK], 0)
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

    d.menu("f", "c")  # File > Close, its changes not saved
    if wait_for(lambda: d.windows(r"^Lumivex$"), 3):
        d.key("n")
    got = shows_rows(d, pal, [bright])
    d.check(len(got) == 1 and near(got[0], bright), "after closing the layered file the palette shows %r" % (got,))
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
