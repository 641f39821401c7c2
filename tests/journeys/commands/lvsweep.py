"""The command sweep's runner: a table of rows (menu keys, fixture, what the command should do), run
in one program start per table, as a user chooses the items from the menus.

A row is Row(label, keys, fixture, expect). `keys` are the keys a user presses: Alt + the first,
then the others once the menu they go to shows (mnemonics, Down/Right/Return); a shortcut (a
first key such as "ctrl+i") pressed as it is; or a Button of a bar, which the row clicks instead. `fixture` names the
picture the command works on (FIXTURES; the runner opens it once and keeps it open for the rows
that follow). `expect` is what the command does:

  Greyed()                       the item is greyed: choosing it leaves the menu open, nothing runs
  Opens(caption)                 a window with that caption comes up painted; Escape (or its close
                                 box) closes it and the picture stays exactly as it was
  Applies(caption, result)       Escape in its window leaves the picture exactly as it was; Return
                                 applies; caption None for a command without a window
  Quiet()                        runs without a window or an error box; the picture stays
  NewImage(result)               a new image window shows `result` of the picture; closed after
  Slices(caption, create)        the slice tool: its palette comes up; in the palette's Create
                                 mode a drag over the picture draws a slice, and Undo takes it away
  Copies(test)                   runs without a window; the CLIPBOARD offers a PNG passing test

A result is either a function of the picture (H x W x 3) giving the exact picture expected, or a
Kind: a check of the picture's pixels where the result is not known exactly. After an applied
command Undo must give the picture back exactly, Redo the result again, and Undo once more leaves
the picture as the next row expects it. A tool window that stays after Apply closes by its close
box. No row may bring up an error box.
"""
import os
import re
import subprocess
import sys
import time

import numpy as np
from Xlib import X, XK
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from lvjourney import SCREEN, journey, load_rgb, locate, painted, psd_file, run, wait_for  # noqa: E402,F401

SCREEN_W = SCREEN[0]


# -- fixtures ------------------------------------------------------------------------------------
def _convert(path, *args):
    subprocess.run(["convert"] + list(args) + [path], check=True)


TOP_COLOUR = (40, 60, 220)


def layered_pixels():
    """The layered fixture's two layers: a plasma below, a blue layer opaque over its left half
    above (as (rgb, alpha) arrays, bottom first)."""
    h, w = 120, 160
    rng = np.random.default_rng(11)
    bottom = np.clip(np.cumsum(rng.integers(-6, 7, (h, w, 3)), axis=1) + 128, 0, 255).astype(np.uint8)
    top = np.zeros((h, w, 3), np.uint8)
    top[:] = TOP_COLOUR
    alpha = np.zeros((h, w), np.uint8)
    alpha[:, : w // 2] = 255
    return [(bottom, np.full((h, w), 255, np.uint8)), (top, alpha)]


def composite(layers):
    out = np.zeros_like(layers[0][0])
    for rgb, alpha in layers:
        out = np.where(alpha[..., None] == 255, rgb, out)
    return out


def write_layered(path):
    """A two-layer file of layered_pixels()."""
    layers = layered_pixels()
    psd_file(path, [("Layer %d" % i, rgb, alpha) for i, (rgb, alpha) in enumerate(layers)], merged=composite(layers))


# name: (file name, how ImageMagick makes it, or a function writing it); small enough to show
# whole at 100 %
FIXTURES = {
    "rgb": ("rgb.png", ("-size", "160x120", "-seed", "3", "plasma:fractal", "-depth", "8",
                        "-define", "png:color-type=2")),
    "grey": ("grey.png", ("-size", "160x120", "-seed", "5", "plasma:fractal", "-colorspace", "Gray",
                          "-depth", "8", "-define", "png:color-type=0")),
    "paletted": ("paletted.gif", ("-size", "160x120", "-seed", "7", "plasma:fractal", "-colors", "64")),
    "layers": ("layers.psd", write_layered),
}


class Made:
    """A fixture a user makes through X from another one (`base`, kept open): `make(sweep, kept)`
    makes it on the base picture shown and answers the picture as it then shows; `leave(sweep)`,
    when given, takes back what the program keeps beyond the document (settings) once its rows
    are done, unless the next fixture leaves the same way (then its make is told the settings are
    `kept`)."""

    def __init__(self, base, make, leave=None):
        self.base, self.make, self.leave = base, make, leave


# name: Made (filled in below the runner)
MADE = {}


# -- expected results ----------------------------------------------------------------------------
class Kind:
    """A result known by a property of its pixels, not exactly."""

    def __init__(self, name, test):
        self.name, self.test = name, test

    def __repr__(self):
        return self.name


def grey_kind():
    return Kind("grey", lambda a, o: bool(np.all(a[..., 0] == a[..., 1]) and np.all(a[..., 1] == a[..., 2])))


def colours_kind(n):
    return Kind("at most %d colours" % n, lambda a, o: len(np.unique(a.reshape(-1, 3), axis=0)) <= n)


def one_of(*results):
    """The picture is one of the results (functions of nothing: pictures known beforehand)."""
    return Kind("one of %d pictures" % len(results),
                lambda a, o: any(np.array_equal(a, r()[EDGE:BLOCK, EDGE:BLOCK]) for r in results))


def outside_same(a, o, rect, outer):
    """Whether the picture a equals o from `outer` pixels outside the rectangle (x0, y0, x1, y1)
    of the part compared."""
    x0, y0, x1, y1 = rect
    far = np.ones(a.shape[:2], bool)
    far[max(y0 - outer, 0):y1 + outer, max(x0 - outer, 0):x1 + outer] = False
    return np.array_equal(a[far], o[far])


def edge_shares(a, o, t):
    """Along a line of pixels, each pixel's share of the way from o to t, taken in the channel
    where they differ most (pixels where t and o are close are left out)."""
    d = t - o
    k = np.argmax(np.abs(d), axis=-1)[..., None]
    num, den = np.take_along_axis(a - o, k, -1)[..., 0], np.take_along_axis(d, k, -1)[..., 0]
    return [n / m for n, m in zip(num, den) if abs(m) >= 24]


def feathered(target, rect, inner, outer):
    """The rectangle (x0, y0, x1, y1) of the picture selected with a feathered edge and a command
    run within it whose full effect is `target` (a colour, or a function of the part compared
    giving the whole part as the command leaves it where it applies fully): the full effect from
    `inner` pixels within the rectangle's edge, the picture as it was from `outer` pixels outside
    it, and between them, along the middle row across the left edge and the middle column across
    the top edge, a blend whose share of the full effect grows inwards through partial values."""
    x0, y0, x1, y1 = [v - EDGE for v in rect]  # in the part compared

    def test(a, o):
        a, o = a.astype(int), o.astype(int)
        t = np.broadcast_to(np.array(target(o) if callable(target) else target, int), o.shape)
        if not np.array_equal(a[y0 + inner:y1 - inner, x0 + inner:x1 - inner],
                              t[y0 + inner:y1 - inner, x0 + inner:x1 - inner]):
            return False
        if not outside_same(a, o, (x0, y0, x1, y1), outer):
            return False
        ym, xm = (y0 + y1) // 2, (x0 + x1) // 2
        row, col = np.s_[ym, x0 - outer:x0 + inner], np.s_[y0 - outer:y0 + inner, xm]
        for line in (edge_shares(a[row], o[row], t[row]), edge_shares(a[col], o[col], t[col])):
            if sum(0.1 < v < 0.9 for v in line) < 3 or any(b < a_ - 0.1 for a_, b in zip(line, line[1:])):
                return False
        return True
    return Kind("%s feathered into %s" % (getattr(target, "__name__", target), rect), test)


CHANGED = Kind("changed", lambda a, o: a.shape != o.shape or not np.array_equal(a, o))


def flip_h(a):
    return a[:, ::-1]


def flip_v(a):
    return a[::-1]


def rot180(a):
    return a[::-1, ::-1]


def rot90cw(a):
    return np.rot90(a, -1)


def rot90ccw(a):
    return np.rot90(a, 1)


def inverted(a):
    return 255 - a


# -- expectations ---------------------------------------------------------------------------------
class Greyed:
    def __repr__(self):
        return "greyed"


class Opens:
    """`close`: the key that closes the window ("n" for a question's No), or "close box";
    `click`: a point of the picture clicked once the command is chosen (a tool that opens its
    window where the user clicks)."""

    def __init__(self, caption, close="Escape", click=None, refuses=None):
        """`refuses`: Return (Apply) in the window brings a message captioned so instead of a
        result; Return answers it and the picture stays as it was."""
        self.caption, self.close, self.click, self.refuses = caption, close, click, refuses

    def __repr__(self):
        return "opens %s" % self.caption


class Applies:
    def __init__(self, caption, result, apply_keys=("Return",)):
        self.caption, self.result, self.apply_keys = caption, result, apply_keys

    def __repr__(self):
        return "applies %s" % (self.caption or "")


class Quiet:
    """`caption`: a window captioned so shows afterwards (e.g. the paint attributes naming the
    tool chosen)."""

    def __init__(self, caption=None, then=()):
        self.caption, self.then = caption, tuple(then)

    def __repr__(self):
        return "quiet"


class NewImage:
    """`apply_at`: where in the window captioned `caption` its Apply button lies (else Return
    applies); `count`: how many new images it makes, the last on top showing `result`."""

    def __init__(self, result, caption=None, apply_at=None, count=1):
        self.result, self.caption, self.apply_at, self.count = result, caption, apply_at, count

    def __repr__(self):
        return "new image"


class Copies:
    """Copy: runs without a window; the CLIPBOARD then offers a PNG (read with xclip, as another
    program reads it) whose pixels pass `test`, a function of them and the picture."""

    def __init__(self, test):
        self.test = test

    def __repr__(self):
        return "copies"


# the picture the CLIPBOARD offered last, as a Copies row read it
CLIPBOARD = {}


def clipboard_picture(a):
    """A NewImage result: the picture the CLIPBOARD offered when a Copies row read it."""
    return CLIPBOARD["picture"]


class Shows:
    """A view command: the picture shows `result` of itself (no undo step)."""

    def __init__(self, result):
        self.result = result

    def __repr__(self):
        return "shows"


class Toggle:
    """A window's switch: choosing the item hides the window captioned so, choosing it again
    shows it again."""

    def __init__(self, caption):
        self.caption = caption

    def __repr__(self):
        return "toggles %s" % self.caption


class Picks:
    """The dropper: a click on the picture at `at` makes that pixel's colour the foreground
    colour, which the colours' control (below the bar's last tool button, `last`) shows."""

    def __init__(self, at, last):
        self.at, self.last = at, last

    def __repr__(self):
        return "picks"


class Slices:
    """`create`: where the palette's Create button lies in its window."""

    def __init__(self, caption, create):
        self.caption, self.create = caption, create

    def __repr__(self):
        return "slices"


RES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "shell", "res")
FACE = np.array([192, 192, 192], np.int16)


class Button:
    """A bar's button, known by its picture: the bar's large and small resource ids and the
    picture's place in the bar's strip (app/shell/res/bar<id>.bmp)."""

    def __init__(self, ids, index, below=0):
        """`below`: the click goes that far below the button's centre (a control the bar holds
        after its last button)."""
        self.ids, self.index, self.below = tuple(ids), index, below

    def pictures(self):
        from PIL import Image
        out = []
        for rid in self.ids:
            well = np.asarray(Image.open(os.path.join(RES, "bar%d.bmp" % rid)).convert("RGB"))
            w = well.shape[0] if well.shape[0] == 24 else 17
            pic = well[:, self.index * w:(self.index + 1) * w]
            ys, xs = np.nonzero(np.any(pic.astype(np.int16) != FACE, axis=2))
            out.append(np.ascontiguousarray(pic[ys.min():ys.max() + 1, xs.min():xs.max() + 1]))
        return out


# the tools bar (docked at the main window's right edge) and its buttons
TOOLS_BAR = (246, 257)
# the paint bar (docked at the main window's left edge): 0 Dropper, 1 Eraser, 2 Paint brush,
# 3 Clone, 4 Water color, 5 Air brush, 6 Line, 7 Curve, 8 Rectangle, 9 Ellipse, 10 Polygon,
# 11 Text, 12 Stamp brush (the colours' control last)
PAINT_BAR = (252, 253)


class Row:
    """`before`: keys pressed in the main window before the menu (e.g. Ctrl+A for a selection);
    `after`: keys pressed once the row is done (e.g. Ctrl+D); `select`: a rectangle selected with
    the rectangle selection tool, True for SELECTION beside the part of the picture compared, or
    (x0, y0, x1, y1) of the picture."""

    def __init__(self, label, keys, fixture, expect, before=(), after=(), select=False):
        self.label, self.fixture, self.expect = label, fixture, expect
        self.keys = keys if isinstance(keys, Button) else tuple(keys)
        self.before, self.after, self.select = tuple(before), tuple(after), select


# the part of a picture compared: its top-left corner, which the image window shows whatever the
# picture's shape
BLOCK = 100
# and without its first rows and columns, where the selection's outline runs
EDGE = 3


# the rectangle a row's `select` selects: beside the part compared
SELECTION = (BLOCK + 10, 10, BLOCK + 50, 100)


# -- the runner ------------------------------------------------------------------------------------
# key names as the rows write them (xdotool's) for the modifiers
MODIFIERS = {"alt": "Alt_L", "ctrl": "Control_L", "shift": "Shift_L", "super": "Super_L"}

# how often a look for a picture searches the whole screen when it is not where it showed before
SEARCH_EVERY = 1.0


class Sweep:
    """Input goes straight through XTest on the journey's own X connection (as xdotool sends it,
    without a process a key); a picture is first looked for where it showed before, a small grab,
    and the whole screen searched only now and then."""

    def __init__(self, d):
        self.d = d
        self.main = None
        self.opened = None      # the fixture open now
        self.picture = None     # its pixels as the file holds them
        self.at = None          # where it shows: (x, y)
        self.places = []        # where pictures showed lately, latest first
        self.failures = []
        self.buttons = {}       # where bar buttons showed: (ids, index) -> (x, y)

    # input
    def keycodes(self, combo):
        xd = self.d.xd
        codes = []
        for name in combo.split("+"):
            sym = XK.string_to_keysym(MODIFIERS.get(name.lower(), name))
            code = xd.keysym_to_keycode(sym) if sym else 0
            if not code or (len(name) == 1 and name != name.lower()):
                return None  # not on the keyboard as it is, or needs Shift: xdotool knows how
            codes.append(code)
        return codes

    def at_rest(self):
        """Waits for the progress indicator of a command still running to go: the program takes
        no input while it shows (the main window with no image open is titled alike)."""
        self.d.at_rest(besides={self.main.id} if self.main else ())

    def key(self, *keys, gap=0.05):
        xd = self.d.xd
        self.at_rest()
        for k in keys:
            codes = self.keycodes(k)
            if codes is None:
                self.d.key(k)
                continue
            for c in codes:
                xtest.fake_input(xd, X.KeyPress, c)
            for c in reversed(codes):
                xtest.fake_input(xd, X.KeyRelease, c)
            xd.sync()
            time.sleep(gap)

    def click(self, x, y):
        xd = self.d.xd
        self.at_rest()
        xtest.fake_input(xd, X.MotionNotify, x=x, y=y)
        xd.sync()
        time.sleep(0.05)
        xtest.fake_input(xd, X.ButtonPress, 1)
        xtest.fake_input(xd, X.ButtonRelease, 1)
        xd.sync()

    def click_picture(self, x, y):
        """Clicks the point (x, y) of the picture shown."""
        self.click(self.at[0] - EDGE + x, self.at[1] - EDGE + y)

    def drag(self, x0, y0, x1, y1, steps=8):
        xd = self.d.xd
        self.at_rest()
        xtest.fake_input(xd, X.MotionNotify, x=x0, y=y0)
        xd.sync()
        time.sleep(0.05)
        xtest.fake_input(xd, X.ButtonPress, 1)
        for i in range(1, steps + 1):
            xtest.fake_input(xd, X.MotionNotify, x=x0 + (x1 - x0) * i // steps, y=y0 + (y1 - y0) * i // steps)
            xd.sync()
            time.sleep(0.02)
        xtest.fake_input(xd, X.ButtonRelease, 1)
        xd.sync()

    def activate(self, w):
        """Activates a window unless it is active already."""
        a = self.d.active_window()
        if a is not None and a.id == w.id:
            return False
        w.activate()
        return True

    # what the screen shows
    def error_boxes(self, before_ids):
        return [w for w in self.d.windows(r"^(Lumivex|Lumivex .*Error|Error)$") if w.id not in before_ids]

    def new_windows(self, before_ids):
        return [w for w in self.d.windows() if w.id not in before_ids and w.id != self.main.id]

    def menus_open(self):
        return bool(self.d.menus())

    def shown(self, expected, timeout=10):
        """Where the picture's top-left block shows 1:1 (the image window may show less than the
        whole picture after a rotation made it narrower): (x, y, 0), or None. Exactly where it
        showed before, else (every SEARCH_EVERY) anywhere the main window is not covered."""
        d = self.d
        part = np.ascontiguousarray(expected[EDGE:BLOCK, EDGE:BLOCK])
        h, w = part.shape[:2]
        searched = [-SEARCH_EVERY]

        def at_places():
            for x, y in self.places:
                if np.array_equal(d.grab((x, y, w, h)), part):
                    return (x, y, 0)
            return None

        def once():
            got = at_places()
            if got or time.monotonic() - searched[0] < SEARCH_EVERY:
                return got
            got = locate(d.grab(), part, 0, d.visible(self.main))
            searched[0] = time.monotonic()
            if got:
                self.places = [got[:2]] + [p for p in self.places if p != got[:2]][:3]
            # a place where only some of the picture shows yet (a mode's marks still drawn over
            # it, a part not yet painted again) is where to look next, not the answer; and on a
            # loaded machine the search takes its time (the screen read at its start is old by
            # its end), so the places are looked at again after it
            return got if got and got[2] == 0 else at_places()
        # the last look before giving up is a fresh one, not a search begun before the time ran out
        return wait_for(once, timeout, step=0.05) or at_places()

    def region(self):
        x, y = self.at
        return self.d.grab((x, y, BLOCK - EDGE, BLOCK - EDGE))

    def start(self, fixtures):
        """Starts the program with nothing open; the fixtures are made in the work folder."""
        d = self.d
        self.paths = {}
        for name in sorted({MADE[f].base if f in MADE else f for f in fixtures}):
            fname, how = FIXTURES[name]
            if callable(how):
                self.paths[name] = os.path.join(d.work, fname)
                how(self.paths[name])
            else:
                self.paths[name] = d.fixture(fname, *how)
        self.proc = d.start()
        self.main = d.main_window(60)
        if wait_for(lambda: d.popups(100), 5):
            self.key("shift")
            wait_for(lambda: not d.popups(100), 5)
        d.palettes_aside(self.main)
        return self.proc

    def focus(self):
        """Activates the main window; keys sent once the window manager names it active reach it
        (its focus comes first in the program's queue)."""
        if self.activate(self.main):
            wait_for(lambda: getattr(self.d.active_window(), "id", None) == self.main.id, 5, step=0.02)

    def open(self, name):
        """Opens the fixture through the Open dialog (closing the one open before)."""
        d = self.d
        if self.opened == name:
            return True
        # what the program keeps beyond the document for one made fixture serves the next made
        # the same way (a feathered selection's edge width), without taking it back and again
        kept = self.opened in MADE and name in MADE and MADE[name].leave is not None \
            and MADE[name].leave is MADE[self.opened].leave
        if self.opened in MADE:  # the document changed: opened again from its file
            if MADE[self.opened].leave and not kept:
                MADE[self.opened].leave(self)
            self.opened = "%s, changed" % MADE[self.opened].base
        if name in MADE:
            self.open(MADE[name].base)
            self.picture = MADE[name].make(self, kept)
            self.opened = name
            return True
        if self.opened:
            self.focus()
            self.key("Escape")  # out of the menu bar, where a greyed item's menu closed by Escape leaves it
            self.close_image(set())
        self.opened = None
        self.focus()
        self.key("ctrl+o")
        dlg = d.find(r"^Open$", 10)
        self.activate(dlg)
        d.type(self.paths[name])
        self.key("Return")
        if not d.gone(r"^Open$", 10):
            d.fail("the Open dialog stays for %s" % self.paths[name])
        self.picture = composite(layered_pixels()) if name == "layers" else load_rgb(self.paths[name])
        got = self.shown(self.picture, 20)
        if not got or got[2]:
            d.fail("the fixture %s does not show 1:1 (%r)" % (name, got))
        self.at = got[:2]
        self.opened = name
        return True

    def close_image(self, before_ids):
        """Ctrl+F4 on the active image, the question whether to save it answered No; waits until
        the main window's title no longer names that image (however long a loaded machine takes
        to ask or to close)."""
        self.at_rest()  # the image to close is the active one once the command that made it is done
        d, title = self.d, self.main.title()
        self.key("ctrl+F4")
        answered = set()

        def closed():
            for w in self.new_windows(before_ids):
                if w.title() == "Lumivex" and w.id not in answered:  # "save changes?": no
                    answered.add(w.id)
                    self.activate(w)
                    self.key("n")
            return self.main.title() != title and not [w for w in d.windows(r"^Lumivex$") if w.id not in before_ids]
        if not wait_for(closed, 15):
            d.fail("the image did not close (windows: %s)" % d.titles())

    def select_rectangle(self, rect=SELECTION):
        """Selection > Rectangle, then a drag over the rectangle (x0, y0, x1, y1) of the picture."""
        self.choose(Row("", ("s", "Return"), None, None))
        wait_for(lambda: not self.menus_open(), 2)
        x, y = self.at[0] - EDGE, self.at[1] - EDGE
        x0, y0, x1, y1 = rect
        self.drag(x + x0, y + y0, x + x1, y + y1)
        time.sleep(0.3)

    def check(self, row, cond, msg):
        if not cond:
            self.failures.append("%s [%s]: %s" % (row.label, row.fixture, msg))
            self.d.shot("%s-%s" % (row.label, row.fixture))
        return bool(cond)

    def choose(self, row):
        """Alt + the first key, then the others: a run of Downs at once, each other key once the
        menu it goes to shows."""
        d = self.d
        self.focus()
        if isinstance(row.keys, Button):
            self.click_button(row.keys)
            if os.environ.get("LV_SWEEP_VERBOSE"):
                print("  %.1f %s" % (time.monotonic(), row.label), flush=True)
            return
        keys = row.keys
        if "+" in keys[0]:  # a shortcut
            self.key(*keys)
            return
        shown = len(d.menus())
        self.key("alt+" + keys[0])
        # a loaded machine (two cores, sanitizers, journeys starting beside) takes its time
        if not wait_for(lambda: len(d.menus()) > shown, 15):
            d.fail("the menu %r did not open (%s)" % (keys[0], d.menu_lost(shown)))
        i = 1
        while i < len(keys):
            if keys[i] == "Down":
                n = 1
                while i + n < len(keys) and keys[i + n] == "Down":
                    n += 1
                self.key(*(["Down"] * n), gap=0.015)
                i += n
                continue
            shown = len(d.menus())
            self.key(keys[i])
            # it opened a submenu (or, greyed, nothing: the keys after it are taken in order
            # all the same, so a submenu that shows late is not waited for long)
            if i + 1 < len(keys):
                wait_for(lambda: len(d.menus()) > shown or not d.menus(), 3)
            i += 1
        if os.environ.get("LV_SWEEP_VERBOSE"):
            print("  %.1f %s" % (time.monotonic(), row.label), flush=True)

    def uncover_bars(self):
        """Moves the palettes down the screen's right edge, off the bars docked at the main
        window's right edge (the tools bar), as a user drags them aside."""
        if getattr(self, "uncovered", False):
            return
        y = 420
        for w in self.d.windows():
            if w.id == self.main.id:
                continue
            try:
                _, _, width, _ = w.frame_rect()
            except Exception:  # gone meanwhile
                continue
            self.d.xdo("windowmove", str(w.id), str(SCREEN_W - width), str(y))
            y += 40
        self.uncovered = True
        time.sleep(0.3)

    def click_button(self, button):
        """Clicks the button where its bar shows it (enabled, so its own picture unwashed)."""
        x, y = self.button_centre(button)
        self.click(x, y + button.below)

    def button_centre(self, button):
        self.uncover_bars()
        key = (button.ids, button.index)
        if key not in self.buttons:
            # the bar stands along an edge of the main window: a strip of it is searched
            mx, my, mw, mh = self.main.rect()
            strip = (mx + mw - 80, my, 80, mh // 2) if button.ids == TOOLS_BAR else \
                (mx, my, 80, mh) if button.ids == PAINT_BAR else (mx, my, mw, 120)
            pictures = button.pictures()

            def find():  # the bar enables its buttons when the program is next idle
                screen = self.d.grab(strip)
                for pic in pictures:
                    got = locate(screen, pic, 1)
                    if got:
                        return (strip[0] + got[0] + pic.shape[1] // 2, strip[1] + got[1] + pic.shape[0] // 2)
                return None
            self.buttons[key] = wait_for(find, 5, step=0.1)
            if not self.buttons[key]:
                del self.buttons[key]
                self.d.fail("the bar shows no enabled button with the picture %d of %s" % (button.index, button.ids))
        return self.buttons[key]

    def settle(self, before_ids, timeout=10, caption=None):
        """Waits for the menus to close and any new window to show (with `caption`: one bearing
        it, or an error box; a window may show before it has its caption); answers the new
        windows."""
        wait_for(lambda: not self.menus_open(), 2)
        if caption is None:
            return wait_for(lambda: self.new_windows(before_ids), timeout)
        wait_for(lambda: [w for w in self.new_windows(before_ids) if re.search(caption, w.title())]
                 or self.error_boxes(before_ids), timeout)
        return self.new_windows(before_ids)

    def still_open(self):
        """Whether the menu stays open once the program has taken the Return sent last: the
        menu the item is in is let settle and a Down sent after it, which moves the highlight
        only when the menu is still open (the keys are taken in order); 0.6 s when nothing shows
        the Down taken (a menu of one item)."""
        menus = self.d.menus()
        if not menus:
            return False
        menu = menus[-1]
        last = [None]

        def settled():
            a, last[0] = last[0], menu.grab()
            return a is not None and np.array_equal(a, last[0])
        try:
            wait_for(settled, 1, step=0.05)
            self.key("Down", gap=0)
            wait_for(lambda: not self.menus_open() or not np.array_equal(menu.grab(), last[0]), 0.6)
        except Exception:  # the menu went meanwhile
            return self.menus_open()
        return self.menus_open()

    def close_menus(self):
        """Escape for each menu open, each once the one before has closed (a loaded program takes
        its time: a key sent meanwhile finds the menus still open)."""
        for _ in range(4):
            if not self.menus_open():
                return
            shown = len(self.d.menus())
            self.key("Escape")
            wait_for(lambda: len(self.d.menus()) < shown, 5, step=0.02)

    def result_shows(self, result, original, timeout=15):
        """Whether the picture now shows `result` of `original`."""
        if isinstance(result, Kind):
            return wait_for(lambda: result.test(self.region(), original[EDGE:BLOCK, EDGE:BLOCK]), timeout, step=0.2)
        return self.shown(np.ascontiguousarray(result(original)), timeout)

    def restored(self, timeout=15):
        """The picture shows exactly as it was (a view centres a picture smaller than its window,
        so its place may differ after a rotation changed the window's shape)."""
        got = self.shown(self.picture, timeout)
        if got and got[2] == 0:
            self.at = got[:2]
            return True
        return False

    def run_rows(self, rows):
        d = self.d
        for row in rows:
            if row.fixture:
                self.open(row.fixture)
            before = {w.id for w in d.windows()}
            before_titles = {w.title() for w in d.windows()}
            try:
                if row.select:
                    self.select_rectangle(row.select if isinstance(row.select, tuple) else SELECTION)
                if row.before:
                    self.focus()
                    self.key(*row.before)
                self.run_row(row, before)
            except Exception as e:  # one row's fault does not hide the others'
                self.check(row, False, "%s: %s" % (type(e).__name__, e))
            failed = self.failures and self.failures[-1].startswith("%s [%s]" % (row.label, row.fixture))
            if not failed:  # one that came up late, after what the row looked at
                self.check(row, not self.error_boxes(before), "an error box came up: %s" % d.titles())
            if os.environ.get("LV_SWEEP_VERBOSE"):
                print("    new windows: %s" % [w.title() for w in self.new_windows(before)], flush=True)
            self.close_menus()
            for w in self.new_windows(before):
                if w.title() in before_titles:
                    continue  # shown again under its caption (a palette's switch makes it anew): it stays
                if w.title() == "Lumivex":  # a question left: No
                    self.activate(w)
                    self.key("n")
                elif w.title().startswith("Lumivex"):  # a message: OK
                    self.activate(w)
                    self.key("Return")
                else:
                    w.close_box()
            if row.after:
                self.focus()
                self.key(*row.after)
            d.check(self.proc.alive(), "the program ended after %s" % row.label)
        if self.failures:
            d.fail("%d rows failed:\n  " % len(self.failures) + "\n  ".join(self.failures))

    def run_row(self, row, before):
        d, e = self.d, row.expect
        title = self.main.title()
        self.choose(row)
        if isinstance(e, Greyed):
            self.check(row, self.still_open(), "the item is not greyed: the menu closed")
            self.check(row, not self.new_windows(before), "the greyed item opened %s" % d.titles())
            return
        if isinstance(e, Copies):
            self.check(row, wait_for(lambda: not self.menus_open(), 3), "the menu stays open (greyed?)")
            CLIPBOARD["picture"] = got = self.clipboard_png()
            self.check(row, got is not None and e.test(got, self.picture), "the CLIPBOARD offers no PNG passing %s (%s)"
                       % (e.test.__name__, None if got is None else got.shape))
            return
        if isinstance(e, Shows):
            wait_for(lambda: not self.menus_open(), 2)
            self.check(row, not self.error_boxes(before), "an error box came up")
            self.check(row, self.result_shows(e.result, self.picture), "the picture does not show %r" % e.result)
            return
        if isinstance(e, Toggle):
            wait_for(lambda: not self.menus_open(), 2)
            self.check(row, wait_for(lambda: not d.windows(e.caption), 5), "%s stays" % e.caption)
            self.choose(row)
            self.check(row, d.find(e.caption, 5), "%s does not come back" % e.caption)
            return
        if isinstance(e, Quiet):
            self.check(row, wait_for(lambda: not self.menus_open(), 3), "the menu stays open (greyed?)")
            time.sleep(0.2)  # room for a window it should not open
            if e.then:
                self.focus()
                self.key(*e.then)
            self.check(row, not self.new_windows(before), "windows came up: %s" % d.titles())
            if e.caption:
                self.check(row, wait_for(lambda: d.windows(e.caption), 3), "no window captioned /%s/ (%s)"
                           % (e.caption, d.titles()))
            if self.opened:
                self.check(row, self.restored(5), "the picture changed")
            return
        if isinstance(e, NewImage):
            got = self.settle(before, 3)
            self.check(row, not self.error_boxes(before), "an error box came up")
            if e.caption:
                w = d.find(e.caption, 10)
                if e.apply_at:
                    x, y = w.rect()[:2]
                    d.click(x + e.apply_at[0], y + e.apply_at[1])
                else:
                    self.activate(w)
                    self.key("Return")
                    time.sleep(0.5)
            exp = np.ascontiguousarray(e.result(self.picture))
            ok = self.shown(exp, 15)
            self.check(row, ok and ok[2] == 0, "no new image showing the result (%r)" % (ok,))
            for x in self.new_windows(before):  # the window that made them
                if e.caption and re.search(e.caption, x.title()):
                    x.close_box()
            # the new image is the active one once the main window's title names it: a close
            # sent before closes the picture the row started on
            self.check(row, wait_for(lambda: self.main.title() != title, 10), "the title still names the picture")
            for _ in range(e.count):
                self.focus()
                self.close_image(before)
            self.check(row, self.restored(10), "the fixture does not show again after the new image closed")
            return
        if isinstance(e, Opens):
            if e.click:
                wait_for(lambda: not self.menus_open(), 2)
                time.sleep(0.2)
                self.click_picture(*e.click)
            ws = self.settle(before, caption=e.caption)
            errs = self.error_boxes(before)
            if not self.check(row, not [x for x in errs if not re.search(e.caption, x.title())],
                              "an error box came up"):
                return
            w = [x for x in (ws or []) if re.search(e.caption, x.title())]
            if not self.check(row, w, "no window captioned /%s/ (windows: %s)" % (e.caption, d.titles())):
                return
            w = w[-1]
            if os.environ.get("LV_SWEEP_VERBOSE"):
                print("    window %r" % w.title(), flush=True)
            self.check(row, wait_for(lambda: painted(w.grab(), 4), 5), "its window is not painted")
            if e.refuses:
                self.activate(w)
                self.key("Return")
                box = wait_for(lambda: [x for x in self.new_windows(before) if re.search(e.refuses, x.title())], 10)
                if not self.check(row, box, "Apply brought no message /%s/ (%s)" % (e.refuses, d.titles())):
                    return
                self.activate(box[0])
                self.key("Return")
                self.check(row, wait_for(lambda: not [x for x in self.new_windows(before) if x.id == box[0].id], 5),
                           "the message stays after Return")
                self.check(row, self.restored(5), "the picture changed")
            if e.close == "close box":
                w.close_box()
            else:
                self.activate(w)
                self.key(e.close)
            self.check(row, wait_for(lambda: not [x for x in self.new_windows(before) if x.id == w.id], 5),
                       "%s does not close" % e.close)
            if self.opened:
                self.check(row, self.restored(5), "the picture changed")
            return
        if isinstance(e, Picks):
            time.sleep(0.2)
            self.click_picture(*e.at)
            colour = self.picture[e.at[1], e.at[0]]
            bx, by = self.button_centre(e.last)
            swatch = lambda: int(np.all(d.grab((bx - 16, by + 12, 32, 30)) == colour, axis=2).sum())
            self.check(row, wait_for(lambda: swatch() >= 16, 5), "the colours' control does not show the colour "
                       "picked, %s (%d pixels of it)" % (tuple(colour), swatch()))
            if self.opened:
                self.check(row, self.restored(5), "the picture changed")
            return
        if isinstance(e, Slices):
            ws = self.settle(before, 5, caption=e.caption)
            w = [x for x in (ws or []) if re.search(e.caption, x.title())]
            if not self.check(row, w, "no window captioned /%s/ (%s)" % (e.caption, d.titles())):
                return
            _, _, width, _ = w[-1].frame_rect()  # the palette comes up over the picture: aside
            d.xdo("windowmove", "--sync", str(w[-1].id), str(SCREEN_W - width), "800")
            px, py = w[-1].rect()[:2]
            d.click(px + e.create[0], py + e.create[1])  # its Create mode
            self.focus()
            original = self.picture[EDGE:BLOCK, EDGE:BLOCK]
            # the picture shows again, with the whole-image slice's number in its corner
            if not self.check(row, wait_for(lambda: np.mean(np.all(self.region() == original, axis=2)) > 0.9, 5),
                              "the picture does not show once the palette moved"):
                return
            time.sleep(0.2)
            shown = self.region()
            x, y = self.at[0] - EDGE, self.at[1] - EDGE
            self.drag(x + 20, y + 25, x + 70, y + 75)
            self.check(row, wait_for(lambda: not np.array_equal(self.region(), shown), 5),
                       "the drag drew no slice over the picture")
            self.focus()
            self.key("ctrl+z")
            self.check(row, wait_for(lambda: np.array_equal(self.region(), shown), 5),
                       "Undo did not take the slice away")
            return
        # Applies
        original = self.picture
        if e.caption:
            ws = self.settle(before, caption=e.caption)
            errs = self.error_boxes(before)
            if not self.check(row, not errs, "an error box came up"):
                return
            w = [x for x in (ws or []) if re.search(e.caption, x.title())]
            if not self.check(row, w, "no window captioned /%s/ (windows: %s)" % (e.caption, d.titles())):
                return
            w = w[-1]
            if os.environ.get("LV_SWEEP_VERBOSE"):
                print("    window %r" % w.title(), flush=True)
            self.check(row, wait_for(lambda: painted(w.grab(), 4), 5), "its window is not painted")
            self.activate(w)
            self.key("Escape")
            gone = wait_for(lambda: not [x for x in self.new_windows(before) if x.id == w.id], 5)
            if not self.check(row, gone, "Escape does not close its window"):
                return
            if not self.check(row, self.restored(5), "Cancel changed the picture"):
                return
            self.choose(row)
            ws = self.settle(before, caption=e.caption)
            w = [x for x in (ws or []) if re.search(e.caption, x.title())]
            if not self.check(row, w, "the window did not come up again"):
                return
            w = w[-1]
            self.activate(w)
            for k in e.apply_keys:
                self.key(k)
        else:
            wait_for(lambda: not self.menus_open(), 2)
        errs = self.error_boxes(before)
        if not self.check(row, not errs, "an error box came up"):
            return
        stayed = self.new_windows(before)  # a tool window that stays after Apply
        ids = {x.id for x in stayed}
        # it is closed before the result is looked at: while an adjustment's window stays open
        # the picture shows what a second Apply would give
        # the window closes by its close box within 5 s; while a run shows its progress the
        # windows are disabled and a disabled window's close box does nothing, so a click that
        # came too soon is made again, as a user does
        end = time.monotonic() + 5
        while time.monotonic() < end:
            left = [x for x in self.new_windows(before) if x.id in ids]
            if not left:
                break
            for x in left:
                x.close_box()
            wait_for(lambda: not [x for x in self.new_windows(before) if x.id in ids], 0.7)
        self.check(row, not [x for x in self.new_windows(before) if x.id in ids],
                   "its window ignores the close box after Apply: %s" % d.titles())
        if not self.result_shows(e.result, original):
            # what shows instead tells a command that did not run from one that ran wrong
            seen = "the picture unchanged" if self.shown(original, 1) else "neither it nor the picture"
            self.check(row, False, "the result is not %r (%s shows)" % (e.result, seen))
            self.undo_to_original(row)
            return
        self.focus()
        self.key("ctrl+z")
        if not self.check(row, self.restored(), "Undo did not give the picture back exactly"):
            return
        self.key("ctrl+y")
        self.check(row, self.result_shows(e.result, original), "Redo did not bring the result back")
        self.key("ctrl+z")
        self.check(row, self.restored(), "Undo after Redo did not give the picture back")

    def clipboard_png(self, timeout=5):
        """The CLIPBOARD's image/png as RGB pixels, or None."""
        import io
        from PIL import Image
        def read():
            p = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], env=self.d.env,
                               capture_output=True, timeout=timeout)
            return p.stdout if p.returncode == 0 and p.stdout.startswith(b"\x89PNG") else None
        png = wait_for(read, timeout, step=0.2)
        return np.asarray(Image.open(io.BytesIO(png)).convert("RGB")) if png else None

    def undo_to_original(self, row):
        self.focus()
        for _ in range(3):
            if self.restored(2):
                return
            self.key("ctrl+z")


# -- fixtures made through X ---------------------------------------------------------------------
# the text fixture: where its text is placed (picture coordinates) and the Text window's Apply
# button (in the window)
TEXT_AT = (12, 24)
TEXT_APPLY = (216, 166)


def make_text(s, kept=False):
    """The paint bar's Text button, a click on the picture and "HH" typed into the Text window that
    comes up (with the keys: the user types at once) and its Apply: a text layer over the picture,
    the text within the part compared."""
    d = s.d
    shown = s.region()
    s.click_button(Button(PAINT_BAR, 11))
    time.sleep(0.2)
    s.click_picture(*TEXT_AT)
    w = d.find(r"^Text$", 15)
    if not w:
        d.fail("the paint bar's Text button and a click on the picture opened no Text window")
    time.sleep(0.3)
    s.key("H", "H")
    if not wait_for(lambda: not np.array_equal(s.region(), shown), 10):
        d.fail("the text typed at once into the Text window does not show on the picture")
    x, y = w.rect()[:2]
    s.click(x + TEXT_APPLY[0], y + TEXT_APPLY[1])
    if not d.gone(r"^Text$", 10):
        d.fail("the Text window stays after Apply")
    last = [None]

    def steady():
        a, last[0] = last[0], s.region()
        return a is not None and np.array_equal(a, last[0])
    wait_for(steady, 5, step=0.3)
    picture = s.picture.copy()
    picture[EDGE:BLOCK, EDGE:BLOCK] = last[0]
    return picture


# the feathered selection: Selection Attributes' Edge Width boxes (in the window), narrowest
# (none) first
EDGE_WIDTHS = [(40, 151), (70, 151), (100, 151), (130, 151)]
SELECTION_ATTRIBUTES = ("s",) + ("Down",) * 14 + ("Return",)


def edge_width(s, k):
    """Selection Attributes: the Edge Width box k, then the window closed by its close box."""
    d = s.d
    s.choose(Row("", SELECTION_ATTRIBUTES, None, None))
    w = d.find(r"^Selection Attributes", 10)
    if not w:
        d.fail("Selection Attributes did not come up")
    wait_for(lambda: painted(w.grab(), 4), 5)
    x, y = w.rect()[:2]
    s.click(x + EDGE_WIDTHS[k][0], y + EDGE_WIDTHS[k][1])
    time.sleep(0.2)
    w.close_box()
    if not d.gone(r"^Selection Attributes", 5):
        d.fail("Selection Attributes stays after its close box")
    s.focus()


def make_feathered(s, kept=False):
    """The widest edge of Selection Attributes for the selections drawn next (`kept`: set
    already)."""
    if not kept:
        edge_width(s, 3)
    return s.picture


def leave_feathered(s):
    edge_width(s, 0)


def make_feathered_front(s, kept=False):
    """The widest edge, and the two-layer file's bottom layer (the active one once opened) brought
    to the front: the plasma whole, over the blue layer and white."""
    s.choose(Row("", ("l",) + ("Down",) * 15 + ("Return", "Return"), None, None))
    front = layered_pixels()[0][0]
    if not s.shown(front, 10):
        s.d.fail("Layer > Arrange > Bring To Front did not bring the plasma to the front")
    if not kept:
        edge_width(s, 3)
    return front


MADE.update({"text": Made("rgb", make_text), "feathered": Made("rgb", make_feathered, leave_feathered),
             "feathered layers": Made("layers", make_feathered_front, leave_feathered)})


def sweep(d, rows, fixtures=None):
    s = Sweep(d)
    s.start(fixtures or sorted({r.fixture for r in rows if r.fixture}))
    s.run_rows(rows)
