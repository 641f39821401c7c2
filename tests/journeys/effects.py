"""Effects as a user meets them on a small picture: an effect's window shows its result on the
picture while it is open (Brightness/Contrast's live adjustment as the value is typed, the
Sharpening computed over the selection), Escape takes it away to the last pixel, Apply over a
rectangle changes exactly the rectangle as the filter's arithmetic says, Undo gives the picture
back and Redo the result again, and the PNG saved holds the result (read with PIL). What the
open window shows is never kept: Layer > Save as Image and File > Save As write the picture
without it, and closing the picture saves what was applied, not the preview of a second Apply.
Apply leaves the window open with the picture showing the one Apply: the preview comes back
when a setting changes. The gamma typed into Levels is the one the picture shows and Apply
uses: its window showing the gamma again, to hundredths, does not change it. A size typed
over the old one is what was typed less what the field drops, and one below 1 keeps the zero typed in front of it; one held to its range as it is typed takes the next key after it. Custom Filter opens on a kernel that keeps the picture, and applies the predefined filter chosen from its list. Pixel Storm's window shows its
Apply button. The repair tools refuse an area too small for them on Apply, not while they
preview. Custom Texture shows the texture file chosen in its box and lays it over the picture
on Apply, which the Macros window records; a run refused leaves no trace: the picture not marked
changed, the step undone before it still there to redo. With the progress indicator off, a long
run tells its progress on the status line and Escape still stops it, leaving the picture as it
was."""
import os
import re
import time

import numpy as np
from PIL import Image

from lvjourney import clipboard_text, dismiss_splash, find_picture, journey, load_rgb, run, shows, wait_for

RECT = (20, 10, 70, 50)  # the selection dragged, first corner to second, in picture pixels


def bc_table(brightness, contrast):
    """Brightness/Contrast's table for 8-bit levels: a contrast stretch or squeeze about the
    middle, then the brightness added as a share of the white level, truncated toward zero."""
    e = min(abs(contrast) * 255 // 200, 127)
    if contrast >= 0:
        slope, offset = 255 * 256 // max(255 - 2 * e, 1), 0
    else:
        slope, offset = (255 - 2 * e) * 256 // 255, e * 256
    offset += int(brightness * 255 * 256 / 100)
    if contrast >= 0:
        offset -= slope * e
    return np.clip((offset + slope * np.arange(256)) >> 8, 0, 255).astype(np.uint8)


def sharpened(px):
    """Sharpening: twice the centre less the mean of its eight neighbours (the picture's edge
    repeated), the sum divided by 8 toward zero, its magnitude held to 255."""
    p = np.pad(px.astype(np.int32), ((1, 1), (1, 1), (0, 0)), mode="edge")
    h, w = px.shape[:2]
    centre = p[1:h + 1, 1:w + 1]
    s = sum(p[y:y + h, x:x + w] for y in range(3) for x in range(3)) - centre
    t = np.trunc((s - 16 * centre) / 8)
    return np.minimum(np.abs(t), 255).astype(np.uint8)


def plasma_shown(d, paletted=False, name="plasma.png", size="96x64"):
    """A small plasma picture (24-bit, or of 16 colours in a palette) given on the command line,
    shown 1:1 with the palettes aside: the picture's path and pixels, the main window, where the
    picture shows, what its place shows now, and a way back to the main window once the program
    is at rest."""
    if paletted:
        pic = d.fixture("paletted.png", "-size", "96x64", "-seed", "4", "plasma:fractal", "-colors", "16",
                        "-depth", "8", "-define", "png:color-type=3")
    else:
        pic = d.fixture(name, "-size", size, "-seed", "4", "plasma:fractal", "-depth", "8",
                        "-define", "png:color-type=2")
    return picture_shown(d, pic)


def picture_shown(d, pic):
    """The picture at `pic` given on the command line and shown as plasma_shown says."""
    px = load_rgb(pic)
    h, w = px.shape[:2]
    d.start(pic)
    main = d.main_window(60)
    dismiss_splash(d)
    d.palettes_aside(main)
    at = shows(d, px, timeout=30)
    d.check(at and at[2] == 0, "the picture is not shown 1:1 (%r)" % (at,))

    def shown():
        return d.grab((at[0], at[1], w, h))

    def to_main():
        d.at_rest()
        main.activate()
    return pic, px, main, at, shown, to_main


def title(d):
    return d.main_window().title()


def brightness_typed(d, px, shown, what=""):
    """Image > Adjust > Brightness/Contrast opened (the main window active), Brightness 50 %
    typed: the picture shows it, exactly; the window."""
    d.menu("i", "a", "b")
    bc = d.find(r"^Brightness/Contrast$", 30)
    bc.activate()
    d.key("alt+b", "ctrl+a")
    d.type("50")
    d.key("Tab")
    brighter = bc_table(50, 0)[px]
    d.check(wait_for(lambda: np.array_equal(shown(), brighter), 30),
            "%sBrightness 50 %% typed does not show on the picture (%d pixels differ)"
            % (what, np.any(shown() != brighter, axis=2).sum()))
    return bc


@journey
def previewed_escaped_applied_undone(d):
    pic, px, main, at, shown, to_main = plasma_shown(d)
    h, w = px.shape[:2]
    saved = os.path.join(d.work, "sharpened.png")

    # Brightness/Contrast: the brightness typed shows on the picture at once, exactly
    to_main()
    bc = brightness_typed(d, px, shown)
    # Escape: the picture as it was, not changed
    bc.activate()
    d.key("Escape")
    d.check(d.gone(r"^Brightness/Contrast$", 15), "Escape leaves the Brightness/Contrast window open")
    d.check(wait_for(lambda: np.array_equal(shown(), px), 30),
            "after Escape the picture shows %d pixels changed" % np.any(shown() != px, axis=2).sum())
    d.check(re.search(r"- plasma\.png \(", title(d)), "Escape marked the picture changed (%r)" % title(d))

    # Sharpening inside a rectangle: shown on the picture while the window is open, then applied
    inside = np.zeros((h, w), bool)
    inside[RECT[1] + 1:RECT[3] - 1, RECT[0] + 1:RECT[2] - 1] = True  # within the outline
    outside = np.ones((h, w), bool)
    outside[RECT[1] - 1:RECT[3] + 1, RECT[0] - 1:RECT[2] + 1] = False
    sharp = sharpened(px)
    result = px.copy()
    result[RECT[1]:RECT[3], RECT[0]:RECT[2]] = sharp[RECT[1]:RECT[3], RECT[0]:RECT[2]]

    def as_result():
        a = shown()
        return np.array_equal(a[inside], sharp[inside]) and np.array_equal(a[outside], px[outside])

    to_main()
    d.menu("s", "Return")  # Selection > Rectangle
    time.sleep(0.3)
    d.drag(at[0] + RECT[0], at[1] + RECT[1], at[0] + RECT[2], at[1] + RECT[3])
    to_main()
    d.menu("t", "p", "r")  # Tools > Processings > Sharpening
    sw = d.find(r"^Sharpening$", 30)
    d.check(wait_for(as_result, 30), "the Sharpening window open does not show the sharpened rectangle")
    sw.activate()
    d.key("Return")  # Apply
    d.check(wait_for(lambda: re.search(r"- plasma\.png\* \(", title(d)), 30),
            "Apply did not mark the picture changed (%r)" % title(d))
    d.at_rest()
    sw.activate()
    d.key("Escape")
    d.check(d.gone(r"^Sharpening$", 15), "Escape leaves the Sharpening window open")
    d.check(wait_for(as_result, 30), "after Apply the picture is not sharpened in the rectangle alone")

    # Undo: the picture back exactly; Redo: the result again
    to_main()
    d.key("ctrl+z")
    d.check(wait_for(lambda: np.array_equal(shown()[inside | outside], px[inside | outside]), 30),
            "Undo did not give the picture back")
    to_main()
    d.key("ctrl+y")
    d.check(wait_for(as_result, 30), "Redo did not sharpen the rectangle again")

    # the PNG saved holds the result, every pixel
    to_main()
    d.menu("f", "a")
    d.find(r"^Save As$", 15)
    time.sleep(0.4)
    d.type(saved)
    d.key("Return")
    d.check(wait_for(lambda: re.search(r"- sharpened\.png \(", title(d)), 30),
            "the picture was not saved (title %r)" % title(d))
    got = load_rgb(saved)
    diff = np.argwhere(np.any(got != result, axis=2))
    d.check(diff.size == 0, "the PNG saved differs from the sharpened picture in %d pixels, the first "
            "at (x, y) = %s" % (len(diff), tuple(diff[0][::-1]) if diff.size else None))


@journey
def previewed_never_kept(d):
    pic, px, main, at, shown, to_main = plasma_shown(d)
    h, w = px.shape[:2]
    layer = os.path.join(d.work, "layer.png")
    asis = os.path.join(d.work, "asis.png")

    def save_as(dialog_keys, path):
        d.find(r"^Save As$", 15)
        time.sleep(0.4)
        d.key(*dialog_keys)
        d.type(path)
        d.key("Return")
        d.check(d.gone(r"^Save As$", 15), "the Save As dialog stays open after %r" % path)
        d.check(wait_for(lambda: os.path.exists(path), 30), "%s was not written" % os.path.basename(path))

    def differing(path, want):
        def whole():  # a file still being written does not read yet
            try:
                return (load_rgb(path),)
            except (OSError, SyntaxError):
                return None
        read = wait_for(whole, 30, 0.2)
        d.check(read, "%s does not read as a PNG" % os.path.basename(path))
        got = read[0]
        return int(np.any(got != want, axis=2).sum()) if got.shape == want.shape else -1

    inside = np.zeros((h, w), bool)
    inside[RECT[1] + 1:RECT[3] - 1, RECT[0] + 1:RECT[2] - 1] = True
    sharp = sharpened(px)
    once = px.copy()
    once[RECT[1]:RECT[3], RECT[0]:RECT[2]] = sharp[RECT[1]:RECT[3], RECT[0]:RECT[2]]
    twice = sharpened(once)
    to_main()
    d.menu("s", "Return")  # Selection > Rectangle
    time.sleep(0.3)
    d.drag(at[0] + RECT[0], at[1] + RECT[1], at[0] + RECT[2], at[1] + RECT[3])
    to_main()
    d.menu("t", "p", "r")  # Tools > Processings > Sharpening
    sw = d.find(r"^Sharpening$", 30)
    d.check(wait_for(lambda: np.array_equal(shown()[inside], sharp[inside]), 30),
            "the Sharpening window open does not show the sharpened rectangle")

    # nothing applied: the layer saved as an image and the picture saved are the picture opened
    to_main()
    d.menu("l", "s")  # Layer > Save as Image...
    save_as(("ctrl+a",), layer)
    n = differing(layer, px)
    d.check(n == 0, "Layer > Save as Image with the Sharpening shown but not applied wrote %d pixels "
            "changed" % n)
    to_main()
    d.menu("f", "a")
    save_as((), asis)
    d.check(wait_for(lambda: re.search(r"- asis\.png \(", title(d)), 30),
            "Save As did not name the picture asis.png unchanged (%r)" % title(d))
    n = differing(asis, px)
    d.check(n == 0, "File > Save As with the Sharpening shown but not applied wrote %d pixels changed" % n)

    # applied once; after Undo and Redo the open window shows a second Apply on the picture.
    # Closing the picture asks to save it, and Yes saves the one Apply
    d.check(wait_for(lambda: np.array_equal(shown()[inside], sharp[inside]), 30),
            "after the saves the Sharpening no longer shows on the picture")
    sw.activate()
    d.key("Return")  # Apply
    d.check(wait_for(lambda: re.search(r"- asis\.png\* \(", title(d)), 30),
            "Apply did not mark the picture changed (%r)" % title(d))
    to_main()
    d.key("ctrl+z", "ctrl+y")
    d.check(wait_for(lambda: np.array_equal(shown()[inside], twice[inside]), 30),
            "after Redo the open window does not show a second Sharpening on the picture")
    to_main()
    d.key("ctrl+F4")
    ask = d.find(r"^Lumivex$", 15)
    time.sleep(0.3)
    ask.activate()
    d.key("y")
    d.check(wait_for(lambda: not d.windows(r"asis\.png"), 30), "the picture stays open (%s)" % d.titles())
    n = differing(asis, once)
    d.check(n == 0, "the picture saved on closing differs in %d pixels from one Sharpening" % n)


@journey
def applied_once_while_open(d):
    pic, px, main, at, shown, to_main = plasma_shown(d)

    # Levels with the black point at 80: the open window shows its result on the picture
    to_main()
    d.menu("i", "a", "l")  # Image > Adjust > Levels
    lv = d.find(r"^Levels$", 30)
    lv.activate()
    d.key("alt+i", "ctrl+a")  # Input Levels: the black point
    d.type("80")
    d.key("Tab")
    d.check(wait_for(lambda: not np.array_equal(shown(), px), 30),
            "the black point typed does not show on the picture")
    d.at_rest()
    preview = shown()
    d.check(wait_for(lambda: np.array_equal(shown(), preview), 10) and np.array_equal(shown(), preview),
            "the Levels preview does not settle")

    # Apply keeps what was shown; the window stays open and the picture shows the one Apply,
    # not the preview of a second one on the changed picture
    lv.activate()
    d.key("Return")  # Apply
    d.check(wait_for(lambda: re.search(r"- plasma\.png\* \(", title(d)), 30),
            "Apply did not mark the picture changed (%r)" % title(d))
    d.at_rest()
    time.sleep(1)  # time for a preview the Apply might have started to show
    d.check(wait_for(lambda: np.array_equal(shown(), preview), 10),
            "after Apply, with the Levels window open, the picture shows %d pixels other than the "
            "one Apply (a second Levels previewed)" % np.any(shown() != preview, axis=2).sum())
    d.check(d.windows(r"^Levels$"), "Apply closed the Levels window")
    lv.activate()
    d.key("Escape")
    d.check(d.gone(r"^Levels$", 15), "Escape leaves the Levels window open")
    d.check(wait_for(lambda: np.array_equal(shown(), preview), 10),
            "with the Levels window closed the picture is not the one Apply")
    to_main()
    d.key("ctrl+z")
    d.check(wait_for(lambda: np.array_equal(shown(), px), 30), "Undo did not give the picture back")


def levels_table(exponent):
    """Levels' table for 8-bit levels over the whole input and output range: entry i is
    trunc(i^g x 255 / 255^g + 0.5), the last entry the output white."""
    t = np.trunc(np.arange(256.0) ** exponent * (255.0 / 255.0 ** exponent) + 0.5)
    t[255] = 255
    return np.clip(t, 0, 255).astype(np.uint8)


@journey
def levels_gamma_typed_is_the_one_applied(d):
    """The gamma typed into Levels is the one shown and the one applied: 1.50 is the exponent
    0.66 (1 / 1.50 to hundredths) on the picture while the window is open, after Apply, and in
    the PNG saved; the window showing the gamma again ("1.52") does not take it for typing."""
    ramp = np.tile(np.arange(256, dtype=np.uint8), (32, 1))
    pic = os.path.join(d.work, "ramp.png")
    Image.fromarray(ramp).save(pic)  # 8-bit grey, the value its column
    saved = os.path.join(d.work, "ramp-levels.png")
    pic, px, main, at, shown, to_main = picture_shown(d, pic)
    want, drifted = levels_table(0.66)[px], levels_table(0.65)[px]

    def differing(a):
        return "%d pixels differ (%d from the table of 0.65)" % (np.any(a != want, axis=2).sum(),
                                                                 np.any(a != drifted, axis=2).sum())
    to_main()
    d.menu("i", "a", "l")  # Image > Adjust > Levels
    lv = d.find(r"^Levels$", 30)
    lv.activate()
    d.key("alt+i", "Tab", "ctrl+a")  # Input Levels: the gamma, after the black point
    d.type("1.50")
    d.key("Tab")
    d.check(wait_for(lambda: np.array_equal(shown(), want), 30),
            "gamma 1.50 typed does not show on the ramp as the exponent 0.66: %s" % differing(shown()))
    lv.activate()
    d.key("Return")  # Apply
    d.check(wait_for(lambda: re.search(r"- ramp\.png\* \(", title(d)), 30),
            "Apply did not mark the picture changed (%r)" % title(d))
    d.at_rest()
    d.check(wait_for(lambda: np.array_equal(shown(), want), 10),
            "after Apply of gamma 1.50 the ramp is not the table of 0.66: %s" % differing(shown()))
    main.activate()
    d.menu("f", "a")
    d.find(r"^Save As$", 15)
    time.sleep(0.4)
    d.type(saved)
    d.key("Return")
    d.check(wait_for(lambda: re.search(r"- ramp-levels\.png \(", title(d)), 30),
            "the picture was not saved (title %r)" % title(d))
    got = load_rgb(saved)
    d.check(np.array_equal(got, want), "the PNG saved after gamma 1.50 is not the table of 0.66: %s" % differing(got))
    lv.activate()
    d.key("Escape")
    d.check(d.gone(r"^Levels$", 15), "Escape leaves the Levels window open")


@journey
def previewed_after_mixing_into_a_new_image(d):
    """Image > Mixing with its result in a new image makes that image active before its change
    is over: the effects' windows still show their results on the pictures afterwards."""
    pic, px, main, at, shown, to_main = plasma_shown(d)
    to_main()
    before = {w.id for w in d.windows()}
    d.menu("i", "m")
    mixing = wait_for(lambda: [w for w in d.windows(r"^Mixing") if w.id not in before], 30)
    d.check(mixing, "Image > Mixing opened no window (windows: %s)" % d.titles())
    mixing[0].activate()
    d.key("Return")  # OK: the result in a new image
    d.check(wait_for(lambda: "UNTITLED" in title(d), 30), "Mixing made no new image (%r)" % title(d))
    to_main()
    d.key("ctrl+F4")  # the new image closed, not kept
    d.check(d.find(r"^Lumivex$", 10), "closing the new image asked nothing")
    d.key("n")
    d.check(wait_for(lambda: re.search(r"- plasma\.png", title(d)), 30), "the picture is not active again (%r)"
            % title(d))
    to_main()
    bc = brightness_typed(d, px, shown, "after Mixing into a new image, ")
    bc.activate()
    d.key("Escape")


@journey
def a_paletted_picture_is_not_previewed_as_another(d):
    """Brightness/Contrast and Levels do not adjust a paletted picture: while their windows are
    open the picture shows as it is, not black or a flat field."""
    pic, px, main, at, shown, to_main = plasma_shown(d, paletted=True)
    for menu, title, keys in ((("i", "a", "b"), r"^Brightness/Contrast$", ("alt+b", "ctrl+a")),
                              (("i", "a", "l"), r"^Levels$", ("alt+i",))):
        to_main()
        d.menu(*menu)
        tool = d.find(title, 30)
        tool.activate()
        d.key(*keys)
        d.type("40")
        d.key("Tab")
        time.sleep(1.5)  # the time a preview takes to show
        got = shown()
        d.check(np.array_equal(got, px), "with %s open the paletted picture shows %d pixels changed (%d colours)" %
                (title.strip("^$"), np.any(got != px, axis=2).sum(), len(np.unique(got.reshape(-1, 3), axis=0))))
        tool.activate()
        d.key("Escape")
        d.check(d.gone(title, 15), "Escape leaves %s open" % title.strip("^$"))


def custom_filter(d, to_main):
    """Tools > Enhancement > Custom Filter opened, its window."""
    to_main()
    d.menu("t", "Down", "Down", "Down", "Return", "Return")
    cf = d.find(r"^Custom Filter$", 30)
    d.check(cf, "Tools > Enhancement > Custom Filter opened no window")
    d.at_rest()
    return cf


@journey
def custom_filter_opens_on_no_filter(d):
    """Custom Filter opens on "No filter" (the kernel that keeps every pixel): the picture shows
    as it is while the window is open, and Apply keeps it so."""
    pic, px, main, at, shown, to_main = plasma_shown(d)
    cf = custom_filter(d, to_main)
    time.sleep(1)  # time for the preview to show
    d.check(wait_for(lambda: np.array_equal(shown(), px), 10),
            "with Custom Filter open on No filter the picture shows %d pixels changed" % np.any(shown() != px, axis=2).sum())
    cf.activate()
    d.key("Return")  # Apply
    d.at_rest()
    time.sleep(1)
    d.check(wait_for(lambda: np.array_equal(shown(), px), 10),
            "Apply of No filter changed %d pixels" % np.any(shown() != px, axis=2).sum())
    cf.activate()
    d.key("Escape")
    d.check(d.gone(r"^Custom Filter$", 15), "Escape leaves the Custom Filter window open")


@journey
def custom_filter_takes_a_predefined_filter(d):
    """A filter chosen from Custom Filter's "Predefined:" list, moving through the open list with
    the keys, is the one applied: Sharp 2 (-1 around, 9 in the middle) as numpy computes it."""
    pic, px, main, at, shown, to_main = plasma_shown(d)
    cf = custom_filter(d, to_main)
    cf.activate()
    time.sleep(0.3)
    d.key("alt+d", "alt+Down")
    time.sleep(0.5)
    d.key(*(["Down"] * 5))  # No filter, Smooth 1 to 3, Sharp 1, Sharp 2
    d.key("Return")
    time.sleep(0.5)
    cf.activate()
    d.key("Return")  # Apply
    d.at_rest()
    a = px.astype(int)
    want = 9 * a
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            if dy or dx:
                want -= np.roll(np.roll(a, dy, axis=0), dx, axis=1)
    want = np.clip(want, 0, 255)[1:-1, 1:-1]
    d.check(wait_for(lambda: np.array_equal(shown()[1:-1, 1:-1], want), 15),
            "after Sharp 2 from the list and Apply the picture differs from the kernel's result in %d pixels"
            % np.any(shown()[1:-1, 1:-1] != want, axis=2).sum())
    cf.activate()
    d.key("Escape")
    d.check(d.gone(r"^Custom Filter$", 15), "Escape leaves the Custom Filter window open")


@journey
def pixel_storm_shows_its_apply_button(d):
    """Pixel Storm's window shows the Apply button as Gravity's window of the same module does:
    a value its pane has no field for is not written into the button."""
    pic, px, main, at, shown, to_main = plasma_shown(d)
    to_main()
    d.menu("t", "Return")  # Tools > Artistic Effects
    d.key(*(["Down"] * 10))
    d.key("Right", "Return")  # > Water paint > Gravity
    g = d.find(r"^Gravity$", 15)
    d.check(g, "Tools > Artistic Effects > Water paint > Gravity opened no window")
    d.at_rest()
    # its Apply button, below the caption at the left, once it is painted (two grabs alike)
    grabs = [None]

    def steady():
        a = g.grab()[24:52, 60:150]
        same = grabs[0] is not None and np.array_equal(a, grabs[0])
        grabs[0] = a
        return same
    wait_for(steady, 10, step=0.3)
    button = grabs[0]
    g.activate()
    d.key("Escape")
    d.check(d.gone(r"^Gravity$", 15), "Escape leaves the Gravity window open")
    to_main()
    d.menu("t", "s")  # Tools > Special Effects
    d.key(*(["Down"] * 10))
    d.key("Return")  # > Pixel Storm
    w = d.find(r"^Pixel Storm$", 15)
    d.check(w, "Tools > Special Effects > Pixel Storm opened no window")
    d.at_rest()
    d.check(wait_for(lambda: find_picture(w.grab(), button, min_rows=button.shape[0]) is not None, 10),
            "Pixel Storm's window does not show an Apply button as Gravity's does")
    w.activate()
    d.key("Escape")
    d.check(d.gone(r"^Pixel Storm$", 15), "Escape leaves the Pixel Storm window open")


@journey
def blur_size_typed_over_the_old_one(d):
    """Gaussian Blur's Filter Size typed over the selected old one as "-5" (the minus dropped)
    shows as "5" typed does, and Apply blurs the picture exactly as at 5."""
    pic, px, main, at, shown, to_main = plasma_shown(d)
    to_main()
    d.menu("t", "p", "Return")  # Tools > Processings > Gaussian Blur, the first item
    gb = d.find(r"^Gaussian Blur$", 30)

    def size(text):
        gb.activate()
        d.key("alt+f", "ctrl+a")
        d.type(text)
        d.key("Tab")  # the caret out of the field
        d.at_rest()

    def applied():
        gb.activate()
        d.key("Return")  # Apply
        d.check(wait_for(lambda: re.search(r"- plasma\.png\* \(", title(d)), 30),
                "Apply did not mark the picture changed (%r)" % title(d))
        d.at_rest()
        time.sleep(1)
        return shown()

    size("5")
    five = gb.grab()
    at_five = applied()
    d.check(not np.array_equal(at_five, px), "Gaussian Blur at 5 left the picture as it was")
    to_main()
    d.key("ctrl+z")
    d.check(wait_for(lambda: np.array_equal(shown(), px), 30), "Undo did not give the picture back")

    size("20")
    d.check(not np.array_equal(gb.grab(), five), "the window shows Filter Size 20 as it shows 5")
    gb.activate()
    d.key("alt+f", "ctrl+a", "minus")
    d.type("5")
    d.key("Tab")
    d.at_rest()
    d.check(wait_for(lambda: np.array_equal(gb.grab(), five), 10),
            "\"-5\" typed over Filter Size does not show as 5 typed does (it gave \"50.0\" when the "
            "caret went in front of the cleaned text)")
    got = applied()
    d.check(np.array_equal(got, at_five),
            "Gaussian Blur with \"-5\" typed differs from the blur at 5 in %d pixels" % np.any(got != at_five, axis=2).sum())


@journey
def blur_size_below_one_keeps_its_zero(d):
    """Gaussian Blur's Filter Size typed over the selected old one as "0.5" and as "0.0" shows
    what was typed, read back through the clipboard, not the ".5" and ".0" left when the zero
    typed first was replaced by the next key."""
    pic, px, main, at, shown, to_main = plasma_shown(d)
    to_main()
    d.menu("t", "p", "Return")  # Tools > Processings > Gaussian Blur, the first item
    gb = d.find(r"^Gaussian Blur$", 30)
    d.check(gb, "Tools > Processings > Gaussian Blur opened no window")
    for typed in ("0.5", "0.0"):
        gb.activate()
        d.key("alt+f", "ctrl+a")
        d.type(typed)
        d.at_rest()
        d.key("Home", "shift+End", "ctrl+c")
        got = [""]
        wait_for(lambda: got.__setitem__(0, clipboard_text(d)) or got[0] == typed, 5)
        d.check(got[0] == typed, "Filter Size typed as %s shows %r" % (typed, got[0]))
    gb.activate()
    d.key("Escape")
    d.check(d.gone(r"^Gaussian Blur$", 15), "Escape leaves the Gaussian Blur window open")


@journey
def repair_tools_refuse_a_small_area_only_when_applied(d):
    """Red Eye Removal and Scratch Removal over a 20 x 20 selection: their windows open with
    the picture as it is and no message while they preview, the program answers its menus,
    and Apply says that the area is too small; the picture stays as it was."""
    pic, px, main, at, shown, to_main = plasma_shown(d)

    def outside_outline(a):
        # the picture but for the band where the selection's outline runs
        a = a.copy()
        a[18:23, 18:43] = a[38:43, 18:43] = a[18:43, 18:23] = a[18:43, 38:43] = 0
        return a
    to_main()
    d.menu("s", "Return")  # the rectangle selection
    time.sleep(0.3)
    d.drag(at[0] + 20, at[1] + 20, at[0] + 40, at[1] + 40)
    time.sleep(0.5)
    for name, downs in (("Red Eye Removal", 4), ("Scratch Removal", 5)):
        to_main()
        d.menu("t", "Down", "Down", "Down", "Return", *(["Down"] * downs), "Return")  # Tools > Enhancement
        w = d.find(r"^%s$" % name, 15)
        d.check(w, "Tools > Enhancement > %s opened no window" % name)
        time.sleep(2)  # time for the preview's run
        d.check(not d.windows(r"^%s Tool$" % name), "%s says something before Apply" % name)
        main.activate()
        d.key("alt+f")
        d.check(wait_for(lambda: d.menus(), 10), "with %s open the File menu does not open" % name)
        d.key("Escape", "Escape")
        w.activate()
        d.key("Return")  # Apply
        box = d.find(r"^%s Tool$" % name, 15)
        d.check(box, "Apply of %s over a 20 x 20 area says nothing" % name)
        box.activate()
        d.key("Return")
        d.check(d.gone(r"^%s Tool$" % name, 10), "the message of %s stays" % name)
        w.activate()
        d.key("Escape")
        d.check(d.gone(r"^%s$" % name, 15), "Escape leaves the %s window open" % name)
        d.at_rest()
        d.check(wait_for(lambda: np.array_equal(outside_outline(shown()), outside_outline(px)), 10),
                "%s changed the picture" % name)


@journey
def a_refused_run_leaves_no_trace(d):
    """Dust Cleaner on a picture 29 pixels wide refuses on Apply (the area must be 30 pixels in
    each dimension): the picture, never edited, is not marked changed ("*" in the title). Flip
    Horizontal and Undo, then the refused Dust Cleaner again: Redo still brings the flip back
    (the refused run once left an empty step of its own to redo, the flip's lost)."""
    pic, px, main, at, shown, to_main = plasma_shown(d, name="w29.png", size="29x100")
    flipped = px[:, ::-1]

    def dust_cleaner_refused(what):
        to_main()
        d.menu("t", "Down", "Down", "Down", "Return", "Down", "Down", "Return")  # Tools > Enhancement
        w = d.find(r"^Dust Cleaner$", 15)
        d.check(w, "Tools > Enhancement > Dust Cleaner opened no window")
        d.at_rest()
        w.activate()
        d.key("Return")  # Apply
        box = d.find(r"^Dust Cleaner Tool$", 15)
        d.check(box, "%sApply of Dust Cleaner on a picture 29 pixels wide says nothing" % what)
        box.activate()
        d.key("Return")
        d.check(d.gone(r"^Dust Cleaner Tool$", 10), "the message of Dust Cleaner stays")
        w.activate()
        d.key("Escape")
        d.check(d.gone(r"^Dust Cleaner$", 15), "Escape leaves the Dust Cleaner window open")
        d.at_rest()
        d.check(wait_for(lambda: np.array_equal(shown(), px), 10), "%sthe refused Dust Cleaner changed the picture" % what)

    to_main()
    d.check("w29.png*" not in title(d), "the picture shows changed before any edit (%r)" % title(d))
    dust_cleaner_refused("")
    d.check(wait_for(lambda: "w29.png*" not in title(d), 2),
            "a refused Dust Cleaner marked the picture changed (%r)" % title(d))
    to_main()
    d.menu("i", "r", "h")  # Image > Rotate > Flip Horizontal
    d.check(wait_for(lambda: np.array_equal(shown(), flipped), 15), "Flip Horizontal does not show")
    to_main()
    d.key("ctrl+z")
    d.check(wait_for(lambda: np.array_equal(shown(), px), 15), "Undo does not give the picture back")
    dust_cleaner_refused("after Undo, ")
    to_main()
    d.key("ctrl+y")
    d.check(wait_for(lambda: np.array_equal(shown(), flipped), 15),
            "Redo after a refused Dust Cleaner does not bring the flip back (%d pixels differ)"
            % np.any(shown() != flipped, axis=2).sum())
    to_main()
    d.key("ctrl+z")
    d.check(wait_for(lambda: np.array_equal(shown(), px), 15), "Undo after Redo does not give the picture back")


@journey
def smoothing_a_pasted_layer(d):
    """A rectangle copied and pasted (a layer centred on the picture, with a mask that shows the
    copy alone), the selection dropped and Smoothing applied at its first 3 x 3: the layer grows
    by a pixel on every side for the smoothed edge, and inside the copy, where every window's
    mask is 255 throughout, the picture shows the plain 3 x 3 mean of the copy (the sum divided
    by 9 toward zero), not bands of it unsmoothed and of the picture under the layer. Undo gives
    the pasted picture back exactly."""
    pic, px, main, at, shown, to_main = plasma_shown(d)
    h, w = px.shape[:2]
    part = (10, 8, 50, 38)  # the rectangle copied, first corner to second, in picture pixels
    copy = px[part[1]:part[3], part[0]:part[2]].astype(np.int32)
    ph, pw = copy.shape[:2]
    top, left = (h - ph) // 2, (w - pw) // 2
    pasted = px.copy()
    pasted[top:top + ph, left:left + pw] = copy
    mean = sum(copy[y:y + ph - 2, x:x + pw - 2] for y in range(3) for x in range(3)) // 9

    def inside():
        return shown()[top + 1:top + ph - 1, left + 1:left + pw - 1]

    to_main()
    d.menu("s", "Return")  # Selection > Rectangle
    time.sleep(0.3)
    d.drag(at[0] + part[0], at[1] + part[1], at[0] + part[2], at[1] + part[3])
    to_main()
    d.key("ctrl+c")
    time.sleep(0.3)
    d.key("ctrl+v")

    def deselected():
        # the selection's outline off the picture: Ctrl+D again while it shows (on a loaded
        # machine the first can come before the paste is done)
        to_main()
        d.key("ctrl+d")
        return wait_for(lambda: np.array_equal(shown(), pasted), 5)
    d.check(wait_for(deselected, 30, step=0.5),
            "Ctrl+V does not show the copy centred (%d pixels differ)" % np.any(shown() != pasted, axis=2).sum())
    to_main()
    d.menu("t", "p", "s")  # Tools > Processings > Smoothing
    sm = d.find(r"^Smoothing$", 30)
    d.at_rest()
    sm.activate()
    d.key("Return")  # Apply
    d.check(wait_for(lambda: re.search(r"- plasma\.png\* \(", title(d)), 30),
            "Apply did not mark the picture changed (%r)" % title(d))
    # the run done (an Escape while it runs would cancel it), the window closes with Escape
    d.check(wait_for(lambda: np.array_equal(inside(), mean), 30),
            "inside the pasted copy the smoothed picture differs from the 3 x 3 mean in %d pixels"
            % np.any(inside() != mean, axis=2).sum())
    d.at_rest()
    sm.activate()
    d.key("Escape")
    d.check(d.gone(r"^Smoothing$", 15), "Escape leaves the Smoothing window open")
    to_main()
    d.key("ctrl+z")
    d.check(wait_for(lambda: np.array_equal(shown(), pasted), 30), "Undo did not give the pasted picture back")


@journey
def a_cell_size_held_to_its_range_as_it_is_typed(d):
    """Crystallize's Cell Size typed over the old one as 5000: at 500 the field is written back
    as 300, its largest, with the caret at the end, so the last 0 typed goes after it and is held
    to 300 again; the field shows 300 (the caret put in front gave "0300")."""
    pic, px, main, at, shown, to_main = plasma_shown(d)
    to_main()
    d.menu("t", "Return", "Down", "Down", "Return")  # Tools > Artistic Effects > Crystallize
    w = d.find(r"^Crystallize$", 15)
    d.check(w, "Tools > Artistic Effects > Crystallize opened no window")
    d.at_rest()
    w.activate()
    d.key("alt+l", "ctrl+a")  # Cell Size
    d.type("5000")
    d.at_rest()
    d.key("alt+l", "Home", "shift+End", "ctrl+c")
    got = []
    wait_for(lambda: got.append(clipboard_text(d)) or got[-1], 5)
    d.check(got[-1] == "300", "Cell Size typed as 5000 shows %r, not 300" % got[-1])
    w.activate()
    d.key("Escape")
    d.check(d.gone(r"^Crystallize$", 15), "Escape leaves the Crystallize window open")


@journey
def custom_texture_from_a_grey_file_applied(d):
    """Tools > Texture > Custom: a texture chosen by clicking the Load Texture box (an 8-bit grey
    picture, its name typed in its folder in the full Open dialog, whose folder list and file
    types drop down) shows in the box and is laid over the picture on Apply: the picture
    changes, the program goes on (the run's macro line took the texture's path for a pointer
    and the program died) and the Macros window records the run with that path."""
    pic, px, main, at, shown, to_main = plasma_shown(d)
    # an 8-bit grey texture in a folder of its own
    os.makedirs(os.path.join(d.work, "textures"), exist_ok=True)
    grain = d.fixture("textures/grain.png", "-size", "24x24", "-seed", "3", "plasma:fractal",
                      "-colorspace", "Gray", "-depth", "8", "-define", "png:color-type=0")
    to_main()
    d.menu("t", "Up", "Return", "Down", "Down", "Return")  # Tools > Texture > Custom
    w = d.find(r"^Custom Texture$", 15)
    d.check(w, "Tools > Texture > Custom opened no window")
    d.at_rest()
    # the window once painted (two grabs alike), its box still empty
    grabs = [None]

    def steady():
        a = w.grab()
        same = grabs[0] is not None and np.array_equal(a, grabs[0])
        grabs[0] = a
        return same
    wait_for(steady, 10, step=0.3)
    empty = grabs[0]
    _, _, ww, wh = w.rect()
    box = (ww * 257 // 410, wh * 170 // 220)  # the Load Texture box, right of the settings, below them
    w.click(*box)
    dlg = d.find(r"^Open$", 15)
    d.check(dlg, "a click on the Load Texture box opened no Open dialog")

    def settled(win):
        """Waits for the window to be painted and still (two grabs alike); what it shows."""
        last = [None]

        def still():
            a = win.grab()
            same = last[0] is not None and a.size and np.array_equal(a, last[0])
            last[0] = a
            return same
        wait_for(still, 10, step=0.3)
        return last[0]
    settled(dlg)
    # the full Open dialog (a bare name field was all it had): its folder list and its list of
    # file types drop down as File > Open's do
    for keys, what in ((("alt+i", "F4"), "Look in"), (("alt+t", "F4"), "Files of type")):
        d.key(*keys)
        dropped = wait_for(lambda: [m for m in d.menus(40) if m.rect()[1] > dlg.rect()[1]], 5)
        d.check(dropped, "%s drops no list in the texture's Open dialog" % what)
        d.key("Escape")
        d.check(wait_for(lambda: not dropped[0].mapped(), 5), "Escape leaves the %s list down" % what)
    # the dialog shows the work folder: into its textures folder, then the texture's name typed
    # in the folder shown
    d.key("alt+n")
    settled(dlg)
    d.type("textures")
    typed = settled(dlg)
    d.key("Return")
    d.check(wait_for(lambda: not np.array_equal(dlg.grab(), typed), 10),
            "the Open dialog shows nothing new after the textures' folder was typed")
    d.check(dlg.mapped(), "the Open dialog went with the textures' folder")
    settled(dlg)
    d.type(os.path.basename(grain))
    d.key("Return")
    d.check(d.gone(r"^Open$", 10), "the Open dialog stays open after the texture's name")
    d.at_rest()
    x0, y0 = box[0] - ww // 10, box[1] - wh // 10

    def in_box():
        return w.grab()[y0:y0 + wh // 5, x0:x0 + ww // 5]
    d.check(wait_for(lambda: not np.array_equal(in_box(), empty[y0:y0 + wh // 5, x0:x0 + ww // 5]), 10),
            "the Load Texture box stays empty after the texture was chosen")
    w.activate()
    d.key("Return")  # Apply
    program = d.programs[-1]
    marked = wait_for(lambda: not program.alive() or re.search(r"- plasma\.png\* \(", title(d)), 30)
    d.check(program.alive(), "the program died on Apply of the custom texture")
    d.check(marked, "Apply did not mark the picture changed (%r)" % title(d))
    d.at_rest()
    d.check(wait_for(lambda: not np.array_equal(shown(), px), 30), "the custom texture left the picture as it was")
    d.check(program.alive(), "the program died after Apply of the custom texture")
    # the Macros window, open at start, recorded the run with the texture's path
    d.at_rest()
    d.find(r"^Macros$", 10).activate()
    d.key("ctrl+a", "ctrl+c")
    line = 'Custom(20,32,32,"%s");' % grain
    text = [""]
    d.check(wait_for(lambda: text.__setitem__(0, clipboard_text(d)) or line in text[0], 10),
            "the Macros window's text copied holds no %s:\n%s" % (line, text[0]))


def status_ink(d, main):
    """How wide the text of the status bar's first pane is (its dark pixels, left to right)."""
    x, y, w, h = main.rect()
    a = d.grab((x + 4, y + h - 26, w // 2, 20)).astype(int)
    cols = np.nonzero((a.max(axis=2) < 80).any(axis=0))[0]
    return int(cols.max() - cols.min()) if cols.size else 0


@journey
def esc_stops_a_run_shown_on_the_status_line(d):
    """Options > Progress indicator unticked, a long run tells its progress on the status line
    alone: Oil Paint applied with a large brush and a step of one pixel, Escape pressed while the status line
    says "Painting..." stops it, the picture given back as it was and not marked changed (no
    window had the keyboard focus, the key came as a system key and went unheard: the run went
    on to the end and painted the picture)."""
    pic, px, main, at, shown, to_main = plasma_shown(d, name="long.png", size="320x400")
    to_main()
    d.menu("o", "e")  # Options > Progress indicator: off
    to_main()
    d.menu("t", "Return", *(["Down"] * 6), "Return")  # Tools > Artistic Effects > Oil Paint
    w = d.find(r"^Oil Paint$", 15)
    d.check(w, "Tools > Artistic Effects > Oil Paint opened no window")
    d.at_rest()
    w.activate()
    # a large brush with a step of one pixel: a run of seconds on a small picture
    d.key("alt+z", "ctrl+a")  # Size
    d.type("100")
    d.key("alt+x", "ctrl+a")  # Brush Step X and Y
    d.type("1")
    d.key("alt+y", "ctrl+a")
    d.type("1")
    d.key("Tab")
    d.check(wait_for(lambda: np.array_equal(shown(), px), 15), "the Oil Paint window changed the picture")
    ready = status_ink(d, main)
    w.activate()
    w.click(105, 37)  # Apply, below the caption at the left
    d.check(wait_for(lambda: status_ink(d, main) > ready + 10, 30),
            "Apply of Oil Paint shows no progress on the status line (%d pixels of text, %d before)"
            % (status_ink(d, main), ready))
    painting = status_ink(d, main)
    d.key("Escape")
    # the status line says something else once the run is over (that it was stopped, or done)
    d.check(wait_for(lambda: status_ink(d, main) != painting, 120), "the run never ended")
    d.check(wait_for(lambda: np.array_equal(shown(), px), 15),
            "Escape during the run did not give the picture back (%d pixels differ)"
            % np.any(shown() != px, axis=2).sum())
    d.check("long.png*" not in title(d), "the run stopped with Escape marked the picture changed (%r)" % title(d))


if __name__ == "__main__":
    run(__file__)
