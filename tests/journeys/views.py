"""Two pictures in overlapping windows: each window shows its own picture, whole, after opening,
switching with Ctrl+F6 and turning one of them; the Navigator shows the active window's picture
throughout, nothing once every window is closed, and a picture opened after that. A new image's
window dragged off a picture leaves the picture showing whole where it was. Zoomed in on a
picture, a larger canvas taken back leaves the whole picture in the Navigator, the part out of
the window's sight too. A window Ctrl+F6 sends behind a larger one is no longer drawn over it. A
picture wider than the workspace, sized to its window at 1:1, keeps its rows above the
scroll bar. A second window on a picture is numbered in the captions, which name the active
layer. A crop dragged over a picture's second window, at another zoom than the first, crops the
part dragged over. A maximised picture's window menu offers only what such a window can do. The Navigator shows the
picture in the colours its window shows, through colour management and the monitor gamma. A
monitor profile named by its path, beside a profile of the same file name in the colour folder,
is the one the picture shows through, and stays so once the Color Management dialog is closed
with OK. The profiles of the colour folders' subfolders are offered there too. The Navigator
brought forward is worked from the keyboard: a zoom typed into its field, then its slider by Tab
and the arrows."""
import os
import re
import shutil
import subprocess
import time

import numpy as np
from PIL import Image

from lvjourney import (clipboard_text, dismiss_splash, journey, load_rgb, open_typed, painted, run, shows,
                       shows_zoomed_out, start_shown, wait_for)


def navigator_thumbnail(nav):
    """The picture in the Navigator: the box of its pixels that are not grey (the palette's face,
    frame lines and controls are), a few pixels in from the red frame; None when there is none."""
    a = nav.grab()[:-40].astype(int)  # above the zoom field and slider
    ys, xs = np.nonzero((a[..., 0] != a[..., 1]) | (a[..., 1] != a[..., 2]))
    if len(ys) < 400:
        return None
    t = a[ys.min() + 3:ys.max() - 2, xs.min() + 3:xs.max() - 2]
    return t if min(t.shape[:2]) >= 16 else None


def navigator_shows(nav, picture, others):
    """Whether the Navigator's picture is the given one scaled down, by far nearer to it than to
    any of the others."""
    t = navigator_thumbnail(nav)
    if t is None:
        return False

    def off(px):
        ref = Image.fromarray(px).resize((t.shape[1], t.shape[0]), Image.BOX)
        return np.abs(t - np.asarray(ref).astype(int)).mean()
    return all(off(picture) < 0.6 * off(o) for o in others)


@journey
def two_pictures_switched_and_turned(d):
    small = d.fixture("small.png", "-size", "640x480", "-seed", "5", "plasma:fractal", "-depth", "8")
    big = d.fixture("big.png", "-size", "2400x1600", "-seed", "7", "plasma:fractal", "-depth", "8")
    small_px, big_px = load_rgb(small), load_rgb(big)
    p = d.start(small)
    d.main_window(60)
    if d.popups(100):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    at = shows(d, small_px)
    d.check(at and at[2] == 0, "the first picture is not shown 1:1 (found %r)" % (at,))
    nav = d.find(r"^Navigator$")
    d.check(nav and wait_for(lambda: navigator_shows(nav, small_px, [big_px]), 10),
            "the Navigator does not show the first picture")

    # the second picture, handed over, opens over the first at 50 %: all of it, the top too, its
    # window a step right of and below the first's, whose caption stays in sight
    q = d.start(big, folder=p.folder)
    d.check(q.wait_exit(30) == 0, "the second lvex50 did not end with status 0 after handing over")
    big_at = shows_zoomed_out(d, big_px, 2, 20)
    d.check(big_at, "the handed-over picture is not shown whole at 50 %")
    if big_at and at:
        dx, dy = big_at[0] - at[0], big_at[1] - at[1]
        d.check(dx == dy and 10 <= dx <= 40, "the second window is not a step right of and below the first: "
                "its picture starts at %r, the first's at %r" % (tuple(big_at[:2]), tuple(at[:2])))
    d.check(wait_for(lambda: navigator_shows(nav, big_px, [small_px]), 10),
            "the Navigator does not show the handed-over picture")

    # switching brings each window forward showing its own picture, and it stays so
    for rounds in range(2):
        d.key("ctrl+F6")
        d.menu("t")  # a menu opened and closed over the windows
        time.sleep(0.5)
        d.key("Escape", "Escape")
        at = shows(d, small_px)
        d.check(at and at[2] == 0, "after Ctrl+F6 the first window does not show its picture 1:1 (%r)" % (at,))
        d.check(wait_for(lambda: navigator_shows(nav, small_px, [big_px]), 10),
                "after Ctrl+F6 to the first window the Navigator does not show its picture")
        time.sleep(2)
        at = shows(d, small_px, timeout=1)
        d.check(at and at[2] == 0, "two seconds later the first window no longer shows its picture (%r)" % (at,))
        d.key("ctrl+F6")
        d.check(shows_zoomed_out(d, big_px, 2), "after Ctrl+F6 the second window does not show its picture")
        d.check(wait_for(lambda: navigator_shows(nav, big_px, [small_px]), 10),
                "after Ctrl+F6 to the second window the Navigator does not show its picture")
        time.sleep(2)
        d.check(shows_zoomed_out(d, big_px, 2, 1), "two seconds later the second window no longer shows its picture")

    # Image > Rotate > Rotate 90 CW: the turned picture from its top row down
    d.menu("i", "r", "c")
    turned = np.rot90(big_px, -1)
    top = turned[:600, :-40]  # the turned picture is taller than the window: its bars take the right edge
    d.check(shows_zoomed_out(d, top, 2, 30), "after turning, the top of the window does not show the turned picture")

    # both windows closed (the turned picture's changes not kept): the Navigator shows nothing;
    # a third picture handed over then: the Navigator shows it
    for _ in range(2):
        d.menu("f", "c")
        if wait_for(lambda: d.windows(r"^Lumivex$"), 3):
            d.key("n")
    d.check(wait_for(lambda: navigator_thumbnail(nav) is None, 10),
            "with every window closed the Navigator still shows a picture")
    third = d.fixture("third.png", "-size", "500x400", "-seed", "11", "plasma:fractal", "-depth", "8")
    third_px = load_rgb(third)
    q = d.start(third, folder=p.folder)
    d.check(q.wait_exit(30) == 0, "the third lvex50 did not end with status 0 after handing over")
    d.check(shows(d, third_px, timeout=20), "the picture opened after closing every window is not shown")
    d.check(wait_for(lambda: navigator_shows(nav, third_px, [small_px, big_px]), 10),
            "the picture opened after closing every window is not in the Navigator")
    d.check(p.alive(), "the program ended")


def active_caption(a, below):
    """The left end (x, y) of the topmost active caption (a run of at least 100 navy pixels) that
    starts below the given row: an image window's, under the main window's own."""
    navy = np.all(a == (0, 0, 128), axis=2)
    for y in range(below, a.shape[0]):
        xs = np.nonzero(navy[y])[0]
        if xs.size >= 100 and xs[99] - xs[0] == 99:
            return int(xs[0]), y
    return None


@journey
def a_window_dragged_off_a_picture(d):
    small = d.fixture("small.png", "-size", "640x480", "-seed", "5", "plasma:fractal", "-depth", "8")
    small_px = load_rgb(small)
    d.start(small)
    d.main_window(60)
    if d.popups(100):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    at = shows(d, small_px)
    d.check(at and at[2] == 0, "the picture is not shown 1:1 (found %r)" % (at,))

    # a new image (the dialog's own size, smaller than the picture) opens over it, a step below
    # the picture's window: its active caption is the first one below the picture's top edge
    d.key("ctrl+n")
    d.find(r"^New image$")
    d.key("Return")
    d.check(d.gone(r"^New image$", 5), "Return left the New image dialog open")
    d.check(wait_for(lambda: not shows(d, small_px, timeout=0.2), 10),
            "the new image's window does not cover the picture")
    cap = wait_for(lambda: active_caption(d.grab(), at[1]), 10)
    d.check(cap, "no active image window's caption below the picture's top edge")

    # dragged by its caption far off the picture: the picture shows whole again, not the
    # window's old pixels where it was
    x, y = cap[0] + 40, cap[1] + 6
    d.drag(x, y, x + 760, y + 560)
    at = shows(d, small_px)
    d.check(at and at[2] == 0, "after the window above was dragged off, the picture is not shown whole (%r)"
            % (at,))


@journey
def a_larger_canvas_taken_back_zoomed_in(d):
    big = d.fixture("big.png", "-size", "2400x1600", "-seed", "7", "plasma:fractal", "-depth", "8")
    big_px = load_rgb(big)
    white = np.full_like(big_px, 255)
    d.start(big)
    main = d.main_window(60)
    if d.popups(100):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    d.check(shows_zoomed_out(d, big_px, 2, 20), "the picture is not shown whole at 50 %")
    nav = d.find(r"^Navigator$")
    d.check(nav and wait_for(lambda: navigator_shows(nav, big_px, [white]), 10),
            "the Navigator does not show the picture")
    whole = navigator_thumbnail(nav).shape[:2]
    # zoomed in step by step to 100 %: a quarter of the picture in the window's sight
    main.activate()
    for _ in range(4):
        if "100%" in main.title():
            break
        zoom = main.title()
        d.key("KP_Add")
        wait_for(lambda: main.title() != zoom, 10)
    d.check("100%" in main.title(), "the numeric pad's plus does not zoom to 100 %%: %r" % main.title())
    d.menu("i", "n")
    box = d.find(r"^Canvas size$", 15)
    d.check(box, "Image > Canvas Size opened no dialog")
    time.sleep(0.5)
    d.key("ctrl+a")
    d.type("3000")
    d.key("Tab", "ctrl+a")
    d.type("2000")
    d.key("Tab")
    box.activate()
    d.key("Return")
    d.check(d.gone(r"^Canvas size$", 15), "the Canvas size dialog stays after Return")
    d.check(wait_for(lambda: "(3000x2000)" in main.title(), 20), "the canvas did not grow: %r" % main.title())
    main.activate()
    d.key("ctrl+z")
    d.check(wait_for(lambda: "(2400x1600)" in main.title(), 20), "Ctrl+Z did not take the canvas back: %r"
            % main.title())
    # (white is grey to the thumbnail's finder: a picture left white around the part in sight
    # is found as that part alone; the red frame of the part in sight moves the box's edges a
    # pixel or two)
    got = []
    d.check(wait_for(lambda: got.append(navigator_thumbnail(nav)) or (
        got[-1] is not None and all(abs(a - b) <= 4 for a, b in zip(got[-1].shape[:2], whole)) and navigator_shows(nav, big_px, [white])), 10),
            "after Ctrl+Z of a larger canvas the Navigator does not show the whole picture (%r, not %r)"
            % (None if got[-1] is None else got[-1].shape[:2], whole))


@journey
def a_window_sent_back_behind_a_larger_one(d):
    """Three windows, a step below each other: Ctrl+F6 brings up the second and sends the last
    behind the first, larger one, which shows its own picture where the last one was."""
    big = d.fixture("big.png", "-size", "1100x800", "xc:#e00000")
    small = d.fixture("small.png", "-size", "300x200", "xc:#00c000")
    last = d.fixture("last.png", "-size", "400x300", "xc:#0000f0")
    d.start(big)
    main = d.main_window(60)
    d.check(shows(d, load_rgb(big)[:100, :100], timeout=30), "the large picture did not open")
    dismiss_splash(d)
    for path, name in ((small, "small.png"), (last, "last.png")):
        open_typed(d, path)
        d.check(wait_for(lambda: name in main.title(), 20), "%s did not open: %r" % (name, main.title()))

    def blue():
        g = d.grab()
        return int(((g[..., 0] < 30) & (g[..., 1] < 30) & (g[..., 2] > 220)).sum())
    d.check(wait_for(lambda: blue() > 10000, 10), "the last picture is not shown")
    d.key("ctrl+F6")
    d.check(wait_for(lambda: "small.png" in main.title(), 20), "Ctrl+F6 did not bring up small.png: %r" % main.title())
    d.check(wait_for(lambda: blue() == 0, 10), "the window sent back is still drawn: %d of its pixels show" % blue())


@journey
def a_wide_thin_picture_keeps_its_rows_beside_the_scroll_bar(d):
    pic = d.fixture("wide.png", "-size", "3000x8", "-seed", "7", "plasma:fractal", "-depth", "8",
                    "-define", "png:color-type=2")
    px = load_rgb(pic)
    d.start(pic)
    main = d.main_window(60)
    dismiss_splash(d)
    d.palettes_aside(main)
    main.activate()
    d.menu("v", "z")  # View > Original Size
    time.sleep(0.5)
    main.activate()
    d.menu("v", "Down", "Down", "Down", "Down", "Return")  # View > Correct Window Size
    d.check(wait_for(lambda: "100%" in main.title(), 10), "not at 100 %%: %r" % main.title())
    x, y, w, h = main.rect()

    def rows_shown():
        """Rows of the picture between the image window's caption (the first navy band below
        the main window's own) and its scroll bar: rows of many colours."""
        a = d.grab((x, y, w, h))
        navy = np.all(a == (0, 0, 128), axis=2).sum(axis=1) > 100
        band = np.nonzero(navy[40:])[0] + 40
        if not len(band):
            return 0
        end = int(band[0])
        while end + 1 < h and navy[end + 1]:
            end += 1
        n = 0
        while end + 1 + n < h and len(np.unique(a[end + 1 + n, 40:w // 2].reshape(-1, 3), axis=0)) > 100:
            n += 1
        return n
    d.check(wait_for(lambda: rows_shown() >= px.shape[0], 10),
            "sized to its window at 1:1, the 3000 x 8 picture shows %d of its 8 rows" % rows_shown())


@journey
def a_second_window_on_the_picture(d):
    """Window > New Window opens a second window on the picture: the captions number the two
    windows and name the active layer, a duplicated layer's name shows in them, and once one of
    the windows is closed the other is alone again, unnumbered."""
    pic = d.fixture("p.png", "-size", "200x150", "-seed", "5", "plasma:fractal", "-depth", "8")
    p, main, _ = start_shown(d, pic, load_rgb(pic))
    d.check(wait_for(lambda: main.title().endswith("100% [Layer 1]"), 10),
            "the caption does not name the picture's layer: %r" % main.title())
    d.menu("w", "n")  # Window > New Window
    d.check(wait_for(lambda: main.title().endswith("[Layer 1] : 2"), 10),
            "New Window: the caption does not show the second window: %r" % main.title())
    d.key("ctrl+F6")
    d.check(wait_for(lambda: main.title().endswith("[Layer 1] : 1"), 10),
            "Ctrl+F6: the caption does not show the first window: %r" % main.title())
    d.menu("l", "d")  # Layer > Duplicate Layer...
    d.find(r"^Duplicate Layer$", 10)
    time.sleep(0.3)
    d.key("Return")
    d.check(wait_for(lambda: re.search(r"\[Layer 1 .+\] : 1$", main.title()), 10),
            "the caption does not name the duplicated layer: %r" % main.title())
    d.key("ctrl+F4")
    d.check(wait_for(lambda: re.search(r"\[Layer 1 .+\]$", main.title()), 10),
            "with one window left its caption still carries a number: %r" % main.title())
    d.check(p.alive(), "the program ended")


def most_common_colour(a):
    """The colour most pixels of the array have, of those not grey."""
    px = a.reshape(-1, 3).astype(int)
    px = px[(px.max(axis=1) - px.min(axis=1)) > 20]
    if not len(px):
        return None
    colours, counts = np.unique(px, axis=0, return_counts=True)
    return tuple(int(v) for v in colours[counts.argmax()])


@journey
def the_navigator_shows_the_picture_as_its_window_does(d):
    """With colour management on (a monitor profile other than sRGB) and a monitor gamma other
    than 1, stored in the settings, the Navigator's picture has the colour the image window
    shows, not the file's own."""
    raw = (200, 50, 50)
    pic = d.fixture("red.png", "-size", "400x300", "xc:rgb%r" % (raw,), "-depth", "8")
    folder = d.program_folder()
    ini = folder + "/lvex50.INI"
    for section, key, value in (("ColorManagement", "enable", 0),  # 0: on
                                ("ColorManagement", "monitor", "/usr/share/color/icc/ghostscript/a98.icc"),
                                ("LoadOptions", "GammaR", 200)):
        subprocess.run(["crudini", "--set", ini, section, key, str(value)], check=True)
    d.start(pic, folder=folder)
    main = d.main_window(60)
    dismiss_splash(d)
    nav = d.find(r"^Navigator$", 30)
    shown = []

    def window_colour():
        # the picture's red, once drawn: most of the window's coloured pixels, not its captions
        shown[:] = [most_common_colour(main.grab())]
        c = shown[0]
        return c is not None and c[0] - max(c[1:]) > 50 and max(abs(a - b) for a, b in zip(c, raw)) > 10
    d.check(wait_for(window_colour, 20), "the image window shows %r, not the managed colour of %r" % (shown, raw))
    seen = []

    def navigator_colour():
        t = navigator_thumbnail(nav)
        seen[:] = [None if t is None else most_common_colour(t)]
        return seen[0] is not None and max(abs(a - b) for a, b in zip(seen[0], shown[0])) <= 2
    d.check(wait_for(navigator_colour, 20),
            "the Navigator shows %r where the image window shows %r (the file holds %r)" % (seen, shown, raw))


def transicc_colour(rgb, profile):
    """What LittleCMS's transicc makes of an sRGB colour for a display of this profile
    (perceptual), rounded."""
    out = subprocess.run(["transicc", "-i*sRGB", "-o" + profile, "-t0"], input="%d %d %d\n" % rgb,
                         capture_output=True, text=True, check=True).stdout
    return tuple(round(float(v)) for v in re.findall(r"[RGB]=\s*([-\d.]+)", out)[-3:])


def near(a, b, tol=2):
    return a is not None and b is not None and max(abs(x - y) for x, y in zip(a, b)) <= tol


@journey
def a_monitor_profile_given_by_its_path_is_kept(d):
    """A monitor profile the settings name by its path, beside a different profile of the same
    file name in the colour folder, is the one the picture shows through; the Color Management
    dialog closed with OK keeps it: the picture keeps its colours, a new window on it shows them
    too, and the settings still name the path."""
    gs = "/usr/share/color/icc/ghostscript/"
    if not all(os.path.exists(gs + n) for n in ("a98.icc", "rommrgb.icc")) or not shutil.which("transicc"):
        print("skipped: the ghostscript profiles or transicc are missing")
        return
    colours = os.path.join(d.env["XDG_DATA_HOME"], "icc")
    elsewhere = os.path.join(d.work, "elsewhere")
    os.makedirs(colours)
    os.makedirs(elsewhere)
    shutil.copy(gs + "rommrgb.icc", colours)
    chosen = os.path.join(elsewhere, "rommrgb.icc")
    shutil.copy(gs + "a98.icc", chosen)  # an Adobe RGB display under the folder profile's name
    raw = (200, 50, 50)
    want, other = transicc_colour(raw, chosen), transicc_colour(raw, gs + "rommrgb.icc")
    d.check(not near(want, other, 10), "the two profiles give like colours: %r %r" % (want, other))
    pic = d.fixture("red.png", "-size", "400x300", "xc:rgb%r" % (raw,), "-depth", "8")
    folder = d.program_folder()
    ini = folder + "/lvex50.INI"
    for key, value in (("enable", 0), ("monitor", chosen)):  # enable 0: on
        subprocess.run(["crudini", "--set", ini, "ColorManagement", key, str(value)], check=True)
    p = d.start(pic, folder=folder)
    main = d.main_window(60)
    dismiss_splash(d)
    shown = []

    def shows_colour(*expected):
        shown[:] = [most_common_colour(main.grab())]
        return any(near(shown[0], e) for e in expected)
    d.check(wait_for(lambda: shows_colour(want), 20),
            "the picture shows %r, not %r of the profile at %s (the folder's: %r)" % (shown, want, chosen, other))
    d.key("shift+ctrl+k")
    d.find(r"^Color Management$", 20)
    time.sleep(0.3)
    d.key("Return")  # OK, nothing changed
    d.check(d.gone(r"^Color Management$", 10), "Return did not close the Color Management dialog")
    d.menu("w", "n")  # Window > New Window: drawn with the profile now in force
    d.check(wait_for(lambda: main.title().endswith(": 2"), 10), "New Window opened no window: %r" % main.title())
    d.check(wait_for(lambda: shows_colour(want, other), 20), "the picture's windows show %r" % shown)
    d.check(near(shown[0], want),
            "after OK the picture shows %r of the folder's profile of that name, not %r of %s" % (shown, want, chosen))
    main.close_box()
    d.check(p.wait_exit(20) == 0, "the program did not end")
    stored = subprocess.run(["crudini", "--get", ini, "ColorManagement", "monitor"], capture_output=True,
                            text=True).stdout.strip()
    d.check(stored == chosen, "the settings name the monitor profile %r, not %r" % (stored, chosen))


@journey
def a_monitor_profile_in_a_subfolder_is_offered(d):
    """Profiles that packages install into a subfolder of the colour folders (Debian's
    ghostscript ones in /usr/share/color/icc/ghostscript) are in the Color Management dialog's
    lists: the first one after the standard profile chosen with the keys and OK, the picture
    shows through it, and the settings name it by its path."""
    gs = "/usr/share/color/icc/ghostscript/"
    if not os.path.exists(gs + "a98.icc") or not shutil.which("transicc"):
        print("skipped: the ghostscript profiles or transicc are missing")
        return
    raw = (200, 50, 50)
    want = transicc_colour(raw, gs + "a98.icc")
    d.check(not near(want, raw, 10), "a98.icc gives the colour as it is: %r" % (want,))
    pic = d.fixture("red.png", "-size", "400x300", "xc:rgb%r" % (raw,), "-depth", "8")
    folder = d.program_folder()
    ini = folder + "/lvex50.INI"
    subprocess.run(["crudini", "--set", ini, "ColorManagement", "enable", "0"], check=True)  # 0: on
    p = d.start(pic, folder=folder)
    main = d.main_window(60)
    dismiss_splash(d)
    shown = []

    def shows_colour(expected):
        shown[:] = [most_common_colour(main.grab())]
        return near(shown[0], expected)
    d.check(wait_for(lambda: shows_colour(raw), 20), "the picture shows %r through sRGB, not %r" % (shown, raw))
    d.key("shift+ctrl+k")
    d.find(r"^Color Management$", 20)
    time.sleep(0.3)
    d.key("alt+m")  # the monitor profiles: the standard one, then a98.icc, the subfolder's first
    time.sleep(0.2)
    d.key("Down")
    time.sleep(0.2)
    d.key("Return")
    d.check(d.gone(r"^Color Management$", 10), "Return did not close the Color Management dialog")
    d.check(wait_for(lambda: shows_colour(want), 20),
            "after choosing the next monitor profile the picture shows %r, not %r of %sa98.icc" % (shown, want, gs))
    main.close_box()
    d.check(p.wait_exit(20) == 0, "the program did not end")
    stored = subprocess.run(["crudini", "--get", ini, "ColorManagement", "monitor"], capture_output=True,
                            text=True).stdout.strip()
    d.check(stored == gs + "a98.icc", "the settings name the monitor profile %r" % stored)


CROP_APPLY = (265, 155)  # the Crop window's Apply button, from its top-left corner (its caption included)


@journey
def a_crop_dragged_in_a_second_window_at_another_zoom(d):
    """The picture zoomed in to 150 %, Window > New Window shows it at 100 %: Image > Crop...
    dragged over the second window crops the part of the picture dragged over there."""
    pic = d.fixture("p.png", "-size", "300x200", "-seed", "9", "plasma:fractal", "-depth", "8")
    px = load_rgb(pic)
    p, main, _ = start_shown(d, pic, px)
    main.activate()
    d.key("KP_Add")  # View > Zoom In
    d.check(wait_for(lambda: "150%" in main.title(), 10), "Zoom In did not zoom to 150 %%: %r" % main.title())
    d.menu("w", "n")  # Window > New Window
    d.check(wait_for(lambda: re.search(r" 100% \[Layer 1\] : 2$", main.title()), 10),
            "New Window: the second window is not the active one at 100 %%: %r" % main.title())
    at = shows(d, px)
    d.check(at and at[2] == 0, "the second window does not show the picture 1:1 (%r)" % (at,))
    d.menu("i", "Down", "Down", "Down", "Down", "Down", "Return")  # Image > Crop...
    crop = d.find(r"^Crop$", 15)
    d.check(crop, "Image > Crop... opened no Crop window")
    # dragged once the window shows and no command runs, as a user drags
    d.check(wait_for(lambda: painted(crop.grab()), 15) and d.at_rest(), "the Crop window does not paint")
    x0, y0, x1, y1 = 40, 30, 190, 130  # from corner to corner, in picture pixels
    d.drag(at[0] + x0, at[1] + y0, at[0] + x1, at[1] + y1)
    d.check(wait_for(lambda: not np.array_equal(d.grab((at[0] + x0, at[1] + y0, x1 - x0, 1)), px[y0, x0:x1][None]), 10),
            "the drag drew no rectangle along the top of the part dragged over")
    crop.click(*CROP_APPLY)
    d.check(wait_for(lambda: "(%dx%d)" % (x1 - x0, y1 - y0) in main.title(), 20),
            "Apply did not crop the picture to %dx%d: %r" % (x1 - x0, y1 - y0, main.title()))
    crop.close_box()  # its frame off the picture
    d.check(d.gone(r"^Crop$", 10), "the Crop window stays after its close box")
    d.palettes_aside(main)
    got = shows(d, px[y0:y1, x0:x1])
    d.check(got and got[2] == 0, "the cropped picture is not the part dragged over (%r)" % (got,))
    d.check(p.alive(), "the program ended")


@journey
def the_window_menu_of_a_maximised_picture(d):
    """A picture's window maximised: its window menu, opened from the icon at the left of the
    menu bar, shows Move, Size and Maximize greyed (a maximised window is neither moved nor
    sized nor maximised again), Restore and Minimize in black, to be chosen."""
    path = d.fixture("photo.png", "-seed", "5", "-size", "200x150", "plasma:fractal", "-depth", "8")
    photo = load_rgb(path)
    p, main, (x0, y0) = start_shown(d, path, photo)
    d.xdo("mousemove", str(x0 + 60), str(y0 - 10), "click", "--repeat", "2", "1")  # maximised
    d.check(wait_for(lambda: "[photo.png" in main.title(), 10), "the picture's window did not maximise: %r"
            % main.title())
    time.sleep(0.5)
    mx, my, _, _ = main.rect()
    shown = len(d.menus())
    d.click(mx + 12, my + 33)  # the icon at the left of the menu bar
    d.check(wait_for(lambda: len(d.menus()) > shown, 10), "the icon opened no menu")
    time.sleep(0.5)
    x, y, w, h = d.menus()[-1].rect()
    g = d.grab((x, y, w, h)).astype(int)
    # the items' rows, 18 pixels each below a 3-pixel edge: black text where an item can be chosen
    black = [int((g[3 + 18 * i + 3:3 + 18 * i + 15, 6:w // 2].max(axis=2) < 60).sum()) for i in range(5)]
    names = ["Restore", "Move", "Size", "Minimize", "Maximize"]
    d.check([n > 10 for n in black] == [True, False, False, True, False],
            "the window menu of the maximised window shows %s as ones to choose" %
            ", ".join(n for n, b in zip(names, black) if b > 10))
    d.key("Escape", "Escape")
    d.check(wait_for(lambda: len(d.menus()) == shown, 5), "Escape left the window menu open")
    d.check(p.alive(), "the program ended")


def navigator_zoom_text(d, nav):
    """What the Navigator's zoom field shows, as its text copied to the clipboard reads."""
    x, y, _, h = nav.rect()
    d.click(x + 35, y + h - 18)  # the zoom field, at the palette's bottom left
    time.sleep(0.2)
    d.key("Home", "shift+End", "ctrl+c")
    got = []
    wait_for(lambda: got.append(clipboard_text(d)) or got[-1], 5)
    return got[-1]


@journey
def a_zoom_typed_past_the_largest_in_the_navigator(d):
    """A zoom of 5000 % typed into the Navigator's field with Enter zooms the picture to 3200 %,
    the largest, and the field shows 3200 %, whether the picture was at 100 % or at 3200 %
    already."""
    pic = d.fixture("p.png", "-size", "200x150", "-seed", "5", "plasma:fractal", "-depth", "8")
    p, main, _ = start_shown(d, pic, load_rgb(pic))
    nav = d.find(r"^Navigator$")
    x, y, _, h = nav.rect()
    for before in ("100%", "3200%"):
        d.check(wait_for(lambda: before in main.title(), 10), "the picture is not at %s: %r" % (before, main.title()))
        d.click(x + 35, y + h - 18)
        time.sleep(0.2)
        d.key("Home", "shift+End")
        d.type("5000")
        d.key("Return")
        d.check(wait_for(lambda: "3200%" in main.title(), 10),
                "5000 typed at %s did not zoom the picture to 3200 %%: %r" % (before, main.title()))
        shown = navigator_zoom_text(d, nav)
        d.check(shown == "3200%", "after 5000 typed at %s the zoom field shows %r, the picture is at 3200 %%"
                % (before, shown))
    d.check(p.alive(), "the program ended")


def zoom_in_title(title):
    """The zoom the main window's caption names (the active picture's), as its text: "50%"."""
    m = re.search(r"(?<![\d.])(\d+(?:\.\d+)?)%", title)
    return m.group(1) + "%" if m else None


@journey
def the_navigators_zoom_field_and_slider_by_keys(d):
    """The Navigator brought forward takes the keys in its zoom field: 50 typed with Return
    zooms the picture to 50 %. Tab goes on to the slider, whose Left arrow pressed three times
    zooms the picture out a step each, to 46 %; Shift+Tab goes back to the field, where 75
    typed with Return zooms the picture to 75 %."""
    pic = d.fixture("p.png", "-size", "200x150", "-seed", "6", "plasma:fractal", "-depth", "8")
    p, main, _ = start_shown(d, pic, load_rgb(pic))
    nav = d.find(r"^Navigator$")
    d.check(nav, "no Navigator")
    d.check(wait_for(lambda: zoom_in_title(main.title()) == "100%", 10),
            "the picture is not at 100 %%: %r" % main.title())
    d.at_rest()
    nav.activate()
    d.check(wait_for(lambda: d.active_window() and d.active_window().id == nav.id, 10),
            "the Navigator did not come forward (%s)" % d.focus_report())
    steps = [(lambda: (d.type("50"), d.key("Return")), "50%", "50 typed into the zoom field with Return"),
             (lambda: d.key("Tab", "Left", "Left", "Left"), "46%", "Tab, then Left three times on the slider"),
             (lambda: (d.key("shift+Tab"), d.type("75"), d.key("Return")), "75%",
              "Shift+Tab back to the zoom field, 75 typed with Return")]
    for keys, zoom, what in steps:
        keys()
        d.check(wait_for(lambda: zoom_in_title(main.title()) == zoom, 10),
                "after %s the picture is not at %s: %r (%s)" % (what, zoom, main.title(), d.focus_report()))
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
