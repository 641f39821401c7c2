"""Windows and option pages keep their painting: the splash taken away by a click, another
program's window moved over the main window, the Open dialog closed, a click in the Navigator,
palette pages shown and menus of palettes opened."""
import signal
import subprocess
import time

import numpy as np

from lvjourney import journey, painted, run, wait_for

# checks how soon windows paint or how idle the program is: runs alone
TIMED = True

FACE = (192, 192, 192)  # the frame's own background


def bars(main):
    """The menu bar and toolbars below the caption, and the status bar at the bottom."""
    a = main.grab()
    return a[24:110, :], a[-30:, :]


def bars_painted(main):
    top, status = bars(main)
    return painted(top, 8) and painted(status, 3)


def workspace_painted(d, main):
    """The MDI background shows its own colour, not the frame's, where no window covers it."""
    x, y, w, h = main.rect()
    a = d.grab((x, y, w, h))[120:-40, 60:-60]
    seen = d.visible(main)[y + 120:y + h - 40, x + 60:x + w - 60]
    plain = np.all(a == FACE, axis=2) & seen
    return seen.any() and plain.sum() < seen.sum() // 2


def palettes(d, main):
    return [w for w in d.windows() if w.id != main.id and w.title()]


def palettes_above(d, main):
    """Every palette lies above the main window (the window manager's stacking)."""
    order = [w.id for w in d.client_windows()]
    return all(order.index(p.id) > order.index(main.id) for p in palettes(d, main))


def settled(d, main, what):
    d.check(wait_for(lambda: bars_painted(main), 2), "the toolbars or the status bar are plain %s" % what)
    d.check(wait_for(lambda: workspace_painted(d, main), 2), "the MDI background is the frame's grey %s" % what)


@journey
def the_main_window_stays_painted(d):
    d.start()
    main = d.main_window(60)
    d.check(wait_for(lambda: bars_painted(main), 2), "the main window is not painted 2 s after it mapped")

    # the splash goes at a click on it, and the frame is whole at once
    splash = wait_for(lambda: d.popups(100), 5)
    if splash:
        d.click(*splash[0].center())
        d.check(wait_for(lambda: not d.popups(100), 2), "the splash stays after a click")
    settled(d, main, "after the splash went")
    d.check(wait_for(lambda: palettes_above(d, main), 2), "a palette went beneath the main window after a click on it")
    for p in palettes(d, main):
        d.check(wait_for(lambda: painted(p.grab()), 2), "%r shows only its background" % p.title())

    # another program's window moved over the toolbars and away, then closed
    x, y, w, h = main.rect()
    top_before = bars(main)[0]
    term = subprocess.Popen(["xterm", "-geometry", "60x8+%d+%d" % (x + 20, y + 30)], env=d.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        other = wait_for(lambda: [c for c in d.windows() if c.title() and "xterm" in c.title().lower()], 10)
        d.check(other, "no xterm window appeared")
        d.xdo("windowmove", str(other[0].id), str(x + 200), str(y + 60))
        time.sleep(0.5)
        d.xdo("windowmove", str(other[0].id), str(x + w // 2), str(y + h // 2))
        time.sleep(0.3)
    finally:
        term.send_signal(signal.SIGTERM)
        term.wait(5)
    d.check(wait_for(lambda: np.array_equal(bars(main)[0], top_before), 2),
            "the toolbars are not painted again after another window went over them")
    settled(d, main, "after another window went over it")

    # the Open dialog opened and closed
    top_before = bars(main)[0]
    d.key("ctrl+o")
    d.find(r"^Open$")
    d.key("Escape")
    d.check(d.gone(r"^Open$", 5), "the Open dialog stays after Escape")
    d.check(wait_for(lambda: np.array_equal(bars(main)[0], top_before), 2),
            "the toolbars are not painted again after the Open dialog closed")
    settled(d, main, "after the Open dialog closed")

    # a click in the Navigator
    nav = d.find(r"^Navigator")
    nx, ny, nw, nh = nav.rect()
    d.click(nx + nw // 2, ny + nh // 2)
    time.sleep(0.3)
    settled(d, main, "after a click in the Navigator")
    d.check(palettes_above(d, main), "a palette went beneath the main window after a click in the Navigator")


def page_painted(win, left=0, right=3):
    """The option page below the palette's tabs shows labels and frames, not only its background:
    the part from left/3 to right/3 of the width, between the tabs and the bottom bar."""
    a = win.grab()
    h, w = a.shape[:2]
    return painted(a[50:h - 35, w * left // 3:w * right // 3], 3)


@journey
def palette_pages_and_menus_stay_painted(d):
    d.start(d.fixture("small.png", "-size", "120x90", "gradient:red-blue"))  # the Selection menu needs a picture
    main = d.main_window(60)
    if wait_for(lambda: d.popups(100), 5):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)

    # the Paint Attributes page: the one shown at start, then the paint brush's
    attrs = d.find(r"^Paint Attributes")
    ax, ay, aw, ah = attrs.rect()
    d.click(ax + aw - 80, ay + 8)  # its caption, where no other palette lies: it comes to the top
    time.sleep(0.3)
    d.check(wait_for(lambda: page_painted(attrs, 0, 1), 2), "the Paint Attributes page shows no labels")
    attrs.click(48, 33)  # the second tab: the paint brush
    d.check(wait_for(lambda: "Paint brush" in attrs.title(), 5), "the paint brush's page is not chosen (%r)" % attrs.title())
    d.check(wait_for(lambda: page_painted(attrs, 0, 1), 2), "the paint brush's page shows no labels")

    # the magic wand's page of the selection attributes: its groups
    mx, my, mw, mh = main.rect()
    d.click(mx + mw // 2, my + mh // 2)  # the keys go to the main window
    time.sleep(0.3)
    d.menu("s", "m")
    d.menu("s", *(["Down"] * 14), "Return")  # past the tools and the modes
    sel = d.find(r"^Selection Attributes")
    d.check(wait_for(lambda: "Magic wand" in sel.title(), 5), "the magic wand's page is not shown (%r)" % sel.title())
    d.check(wait_for(lambda: painted(sel.grab()[sel.grab().shape[0] // 2:, :], 4), 2),
            "the magic wand's groups are not painted")

    # the Layer Palette after its Blending menu opened and closed
    layers = d.find(r"^Layer Palette")
    lx, ly, lw, lh = layers.rect()
    d.click(lx + lw - 80, ly + 8)
    time.sleep(0.3)
    before = layers.grab()
    layers.click(85, 26)
    d.check(wait_for(lambda: d.popups(40), 3), "the Blending menu does not open")
    d.key("Escape")
    d.key("Escape")
    d.check(wait_for(lambda: not d.popups(40), 3), "the Blending menu stays open")
    d.check(wait_for(lambda: np.array_equal(layers.grab()[40:, :], before[40:, :]), 2),
            "the Layer Palette is not painted again after its menu closed")


if __name__ == "__main__":
    run(__file__)
