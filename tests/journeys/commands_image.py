"""Image > Convert and Image > Adjust from the menus on a 24-bit photo: each command's tool window
comes up, Apply (Return) changes the picture as its kind says, Undo (Ctrl+Z) gives the picture
back exactly, and closing the tool window without applying leaves it as it was."""
import time

import numpy as np

from lvjourney import journey, run, wait_for

def convert(k):
    """Image > Convert's item k, in the order of the menu: monochrome, 4-bit paletted, 8-bit
    paletted, 8-bit grey, 16-bit grey, 24-bit, 48-bit."""
    return ("i", "c") + ("Down",) * (k + 1) + ("Return",)


# (menu keys, what Apply makes of the picture)
COMMANDS = [
    (convert(3), "grey"),
    (convert(2), "colours:256"),
    (convert(1), "colours:16"),
    (convert(0), "colours:2"),
    (convert(4), "grey"),
    (("i", "a", "l"), "window"),        # Levels: its window comes up
    (("i", "a", "b"), "window"),        # Brightness/Contrast
    (("i", "a", "h"), "window"),        # Hue/Saturation
]


def picture(d, main):
    """A part of the photo that no palette or tool window covers."""
    x, y, _, _ = main.rect()
    return d.grab((x + 60, y + 440, 760, 250))


def tool_window(d, before):
    ids = {w.id for w in before}
    new = [w for w in d.windows() if w.id not in ids]
    return new[0] if new else None


def made(kind, a):
    if kind == "grey":
        return bool(np.all(a[..., 0] == a[..., 1]) and np.all(a[..., 1] == a[..., 2]))
    n = int(kind.split(":")[1])
    return len(np.unique(a.reshape(-1, 3), axis=0)) <= n


@journey
def converts_and_adjusts_from_the_menus(d):
    photo = d.fixture("photo.png", "-size", "800x600", "plasma:fractal", "-seed", "3", "-depth", "8")
    p = d.start(photo)
    main = d.main_window(60)
    d.check(wait_for(lambda: len(np.unique(picture(d, main).reshape(-1, 3), axis=0)) > 1000, 30),
            "the photo did not show")
    d.key("Escape")
    time.sleep(0.5)
    original = picture(d, main)
    for keys, kind in COMMANDS:
        before = d.windows()
        d.menu(*keys)
        w = wait_for(lambda: tool_window(d, before), 10)
        d.check(w, "%s: no tool window came up (windows: %s)" % ("+".join(keys), d.titles()))
        if kind != "window":
            w.activate()
            d.key("Return")
            d.check(wait_for(lambda: made(kind, picture(d, main)), 20),
                    "%s: Apply did not give a %s picture" % ("+".join(keys), kind))
            main.activate()
            d.key("ctrl+z")
            d.check(wait_for(lambda: np.array_equal(picture(d, main), original), 20),
                    "%s: Undo did not give the picture back" % "+".join(keys))
        w.close_box()
        d.check(wait_for(lambda: tool_window(d, before) is None, 10), "%s: the tool window stayed" % "+".join(keys))
        time.sleep(0.3)
        d.check(np.array_equal(picture(d, main), original), "%s: closing the tool window changed the picture"
                % "+".join(keys))
        d.check(p.alive(), "the program ended")


run(__file__)
