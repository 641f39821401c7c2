"""The program on a desktop: what the window manager is told of each window (kind, owner, class,
process, machine, icon), one caption a window, palettes going with the main window when it is
minimised and staying above it when it is maximised, close boxes, accented letters typed with
dead keys through the input method, a font installed in the user's font folder offered and
drawn, the keyboard shortcuts after Alt+Tab to another program and back, and the program when its
surroundings go away: the X server (it ends, whatever is open) and the terminal it was started
from (it closes in its order); with no window manager, the minimise boxes leave the windows as they
were. A dialog and a tool window without a sizing border keep their size when the window manager
is asked to size them; the main window, which has one, is sized."""
import contextlib
import os
import re
import signal
import socket
import subprocess
import time

import numpy as np
from PIL import Image
from Xlib import X, Xatom, error as xerror

from lvjourney import SCREEN, Desktop, dismiss_splash, journey, run, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
ICON = os.path.join(HERE, "..", "..", "app", "shell", "res", "lvex180.ico")  # the program's icon resource
FONT_SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FAMILY = "Zz Journey Box"


def box_font(path):
    """A copy of DejaVu Sans whose printable ASCII letters are solid boxes, under a family of its own."""
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib import TTFont
    f = TTFont(FONT_SOURCE)
    upm = f["head"].unitsPerEm
    pen = TTGlyphPen(None)
    w, h = upm * 6 // 10, upm * 7 // 10
    for pt in ((0, 0), (0, h), (w, h), (w, 0)):
        (pen.lineTo if pt != (0, 0) else pen.moveTo)(pt)
    pen.closePath()
    box = pen.glyph()
    cmap = f.getBestCmap()
    for cp in range(0x21, 0x7F):
        if cp in cmap:
            f["glyf"][cmap[cp]] = box
            f["hmtx"][cmap[cp]] = (upm * 7 // 10, 0)
    for rec in f["name"].names:
        if rec.nameID in (1, 4, 16, 18):
            rec.string = FAMILY
        elif rec.nameID == 6:
            rec.string = FAMILY.replace(" ", "")
        elif rec.nameID == 3:
            rec.string = FAMILY + " (journey)"
    f.save(path)


def prop(d, w, name, kind=X.AnyPropertyType):
    try:
        p = w.x.get_full_property(d.atom(name), kind)
        return p.value if p else None
    except xerror.XError:
        return None


def atoms(d, w, name):
    v = prop(d, w, name, Xatom.ATOM)
    return [d.xd.get_atom_name(a) for a in v] if v is not None else []


def wm_state(d, w):
    v = prop(d, w, "WM_STATE")
    return v[0] if v is not None and len(v) else None


def top_panel(d, height):
    """A dock along the top of the screen that keeps its height from the work area, as a
    desktop's panel does; answers once the window manager has taken it."""
    w = d.root.create_window(0, 0, SCREEN[0], height, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent,
                             background_pixel=0)
    w.change_property(d.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32, [d.atom("_NET_WM_WINDOW_TYPE_DOCK")])
    w.change_property(d.atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32,
                      [0, 0, height, 0, 0, 0, 0, 0, 0, SCREEN[0] - 1, 0, 0])
    w.map()
    d.xd.flush()
    def work_area():
        p = d.root.get_full_property(d.atom("_NET_WORKAREA"), Xatom.CARDINAL)
        return list(p.value[:4]) if p else None
    d.check(wait_for(lambda: work_area() == [0, height, SCREEN[0], SCREEN[1] - height], 5),
            "the window manager keeps no room for a panel: work area %r" % work_area())
    return w


def solid_block(a, size=12, dark=60):
    """Whether an RGB array holds a size x size square of solid dark pixels."""
    m = (a.max(axis=2) < dark).astype(np.int32)
    if m.shape[0] < size or m.shape[1] < size:
        return False
    c = np.pad(m.cumsum(0).cumsum(1), ((1, 0), (1, 0)))
    s = c[size:, size:] - c[:-size, size:] - c[size:, :-size] + c[:-size, :-size]
    return bool((s == size * size).any())


@journey
def windows_keys_and_fonts(d):
    fonts = os.path.join(d.env["XDG_DATA_HOME"], "fonts")
    os.makedirs(fonts)
    box_font(os.path.join(fonts, "zzbox.ttf"))
    # US international: the apostrophe key is a dead acute
    subprocess.run(["setxkbmap", "-display", d.display_name, "us", "-variant", "intl"], check=True)
    p = d.start()
    main = d.main_window(60)

    # the splash is a splash the window manager knows, not a window it may not see
    splash = wait_for(lambda: [w for w in d.client_windows() if "_NET_WM_WINDOW_TYPE_SPLASH" in atoms(d, w, "_NET_WM_WINDOW_TYPE")], 10)
    d.check(splash, "no window of the splash kind (windows: %s)" % d.titles())
    d.check(not splash[0].x.get_attributes().override_redirect, "the splash is kept from the window manager")
    d.key("shift")
    d.check(wait_for(lambda: not d.popups(100), 5), "the splash stays after a key")

    layers, navigator = d.find(r"^Layer Palette$"), d.find(r"^Navigator$")
    ours = [w for w in d.windows() if (prop(d, w, "_NET_WM_PID") or [0])[0] == p.pid]
    d.check(len(ours) == len(d.windows()), "windows without the program's process id: %s" % d.titles())
    host = socket.gethostname().encode()
    for w in ours:
        name = repr(w.title())
        cls = prop(d, w, "WM_CLASS", Xatom.STRING)
        d.check(cls is not None and cls.split(b"\0")[:2] == [b"lvex50", b"Lvex50"], "%s: WM_CLASS %r" % (name, cls))
        d.check(prop(d, w, "WM_CLIENT_MACHINE") == host, "%s: WM_CLIENT_MACHINE is not %r" % (name, host))
        d.check(prop(d, w, "_NET_WM_NAME", d.atom("UTF8_STRING")) is not None, "%s: no UTF-8 _NET_WM_NAME" % name)
        # one caption: the window manager draws none, the program draws its own
        extents = prop(d, w, "_NET_FRAME_EXTENTS", Xatom.CARDINAL)
        d.check(extents is not None and list(extents) == [0, 0, 0, 0], "%s: a frame of the window manager %r" % (name, extents))
        top = w.grab()[4:16, 8:-60]
        captions = ((top == (0, 0, 128)).all(axis=2) | (top == (128, 128, 128)).all(axis=2)).mean()
        d.check(captions > 0.5, "%s: no caption of its own at the top (%.0f %% caption colour)" % (name, captions * 100))

    # the program's icon resource, as an independent reader sees it
    v = prop(d, main, "_NET_WM_ICON", Xatom.CARDINAL)
    d.check(v is not None and len(v) > 2, "the main window has no _NET_WM_ICON")
    iw, ih = v[0], v[1]
    px = np.array(v[2:2 + iw * ih], dtype=np.uint64).reshape(ih, iw)
    got = np.dstack([(px >> 16) & 255, (px >> 8) & 255, px & 255, px >> 24]).astype(np.int32)
    ico = Image.open(ICON)
    ico.size = (iw, ih)
    ref = np.array(ico.convert("RGBA")).astype(np.int32)
    opaque = ref[:, :, 3] > 127
    d.check(((got[:, :, 3] > 127) == opaque).all(), "the icon's shape is not the icon resource's")
    d.check(np.abs(got[:, :, :3] - ref[:, :, :3])[opaque].max() <= 2, "the icon's colours are not the icon resource's")

    # kinds and owners: the main window a program, palettes utilities above it and not listed
    d.check(atoms(d, main, "_NET_WM_WINDOW_TYPE") == ["_NET_WM_WINDOW_TYPE_NORMAL"], "the main window's kind")
    d.check("_NET_WM_STATE_SKIP_TASKBAR" not in atoms(d, main, "_NET_WM_STATE"), "the main window is kept off the task bar")
    for w in (layers, navigator):
        d.check(atoms(d, w, "_NET_WM_WINDOW_TYPE") == ["_NET_WM_WINDOW_TYPE_UTILITY"], "%r is not a utility" % w.title())
        d.check(list(prop(d, w, "WM_TRANSIENT_FOR") or []) == [main.id], "%r is not transient for the main window" % w.title())
        d.check("_NET_WM_STATE_SKIP_TASKBAR" in atoms(d, w, "_NET_WM_STATE"), "%r is listed on the task bar" % w.title())

    # minimised by its own box and by the window manager: the palettes go with it and come back
    x, y, width, _ = main.rect()
    for how, minimise in (("its minimise box", lambda: d.click(x + width - 50, y + 12)),
                          ("the window manager", lambda: d.xdo("windowminimize", str(main.id)))):
        minimise()
        d.check(wait_for(lambda: [wm_state(d, w) for w in (main, layers, navigator)] == [3, 3, 3], 5),
                "minimised by %s, the windows' states are %r" % (how, [wm_state(d, w) for w in (main, layers, navigator)]))
        d.xdo("windowactivate", str(main.id))
        d.check(wait_for(lambda: [wm_state(d, w) for w in (main, layers, navigator)] == [1, 1, 1], 5),
                "restored after %s, the windows' states are %r" % (how, [wm_state(d, w) for w in (main, layers, navigator)]))
        # the keys go to the main window, not to a palette given back with it
        time.sleep(1)

        def keys_to_main():
            f = d.xd.get_input_focus().focus
            a = d.active_window()
            return not isinstance(f, int) and f.id == main.id and a is not None and a.id == main.id
        d.check(wait_for(keys_to_main, 5), "restored after %s, the active window is %r" % (how, d.active_window() and d.active_window().title()))
    d.check(wait_for(lambda: layers.mapped() and navigator.mapped(), 5), "the palettes did not come back")

    # maximised by its own box and by a double click on its caption, below a panel: it fills the
    # work area and its palettes stay above it; restored, it has its place back, palettes above
    panel = top_panel(d, 30)
    normal = main.rect()
    work = (0, 30, SCREEN[0], SCREEN[1] - 30)

    def maximised():
        return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= set(atoms(d, main, "_NET_WM_STATE"))

    def palettes_shown():
        def whole(w):
            wx, wy, ww, wh = w.rect()
            return ww > 0 and d.visible(w)[wy:wy + wh, wx:wx + ww].all()
        return whole(layers) and whole(navigator)

    def box():
        mx, my, mw, _ = main.rect()
        d.click(mx + mw - 28, my + 12)

    def caption():
        mx, my, _, _ = main.rect()
        d.xdo("mousemove", str(mx + 300), str(my + 10), "click", "--repeat", "2", "1")
    for how, toggle in (("its maximise box", box), ("a double click on its caption", caption)):
        toggle()
        d.check(wait_for(lambda: maximised() and main.rect() == work, 5),
                "maximised by %s, the main window stands at %r (work area %r), state %r"
                % (how, main.rect(), work, atoms(d, main, "_NET_WM_STATE")))
        d.check(wait_for(palettes_shown, 5), "maximised by %s, the main window hides its palettes" % how)
        toggle()
        d.check(wait_for(lambda: not maximised() and main.rect() == normal, 5),
                "restored by %s, the main window stands at %r, not %r, state %r"
                % (how, main.rect(), normal, atoms(d, main, "_NET_WM_STATE")))
        d.check(wait_for(palettes_shown, 5), "restored by %s, the main window hides its palettes" % how)
    # maximised, then minimised by the window manager: given back, it is maximised again
    box()
    d.check(wait_for(lambda: maximised() and main.rect() == work, 5), "the maximise box did not maximise")
    d.xdo("windowminimize", str(main.id))
    # minimised for the program too: its palettes went with it
    d.check(wait_for(lambda: [wm_state(d, w) for w in (main, layers, navigator)] == [3, 3, 3], 5),
            "the maximised main window was not minimised")
    d.xdo("windowactivate", str(main.id))
    d.check(wait_for(lambda: wm_state(d, main) == 1 and maximised() and main.rect() == work, 5),
            "a maximised main window minimised and given back stands at %r (work area %r), state %r"
            % (main.rect(), work, atoms(d, main, "_NET_WM_STATE")))
    d.check(wait_for(palettes_shown, 5), "given back maximised, the main window hides its palettes")
    box()
    d.check(wait_for(lambda: not maximised() and main.rect() == normal, 5),
            "restored from there, the main window stands at %r, not %r" % (main.rect(), normal))
    panel.destroy()
    d.xd.flush()

    # the art text's dialog: a dialog of the main window; the installed font is offered and drawn
    d.key("ctrl+n")  # a new white picture, its size asked first
    d.check(wait_for(lambda: d.windows(r"^New image$"), 10), "File > New asked nothing")
    time.sleep(0.3)
    d.type("640")  # the width is selected
    d.key("Tab")
    d.key("ctrl+a")
    d.type("480")
    d.key("Return")
    d.check(wait_for(lambda: (main.grab()[450:600, 60:300] == 255).all(axis=2).mean() > 0.9, 10), "no new picture")
    d.menu("s", "t", "Return")
    time.sleep(0.3)
    d.click(main.rect()[0] + 120, main.rect()[1] + 560)
    text = d.find(r"^Text$", 10)
    d.check(atoms(d, text, "_NET_WM_WINDOW_TYPE") == ["_NET_WM_WINDOW_TYPE_DIALOG"], "the Text dialog's kind")
    d.check(list(prop(d, text, "WM_TRANSIENT_FOR") or []) == [main.id], "the Text dialog is not transient for the main window")
    time.sleep(0.3)
    d.key("alt+f", "ctrl+a")
    d.type(FAMILY)
    tx, ty, tw, th = text.rect()
    d.click(tx + 60, ty + th - 24)  # the text field along the bottom
    d.type("HHH")
    d.check(wait_for(lambda: solid_block(text.grab()), 5),
            "the preview does not draw in %r, the font in the user's font folder" % FAMILY)
    text.close_box()
    d.check(d.gone(r"^Text$", 5), "the Text dialog's close box did not close it")

    # a dead key and a letter through the input method: the name the program saves under
    d.menu("f", "a")
    d.find(r"^Save As$", 10)
    time.sleep(0.3)
    d.type(os.path.join(d.work, "caf"))
    d.key("dead_acute", "e")
    d.type(".bmp")
    d.key("Return")
    d.find(r"BMP.*Options", 10)
    d.key("Return")
    saved = os.path.join(d.work, "caf\u00e9.bmp")
    d.check(wait_for(lambda: os.path.exists(saved), 10), "no caf\u00e9.bmp; the folder holds %r" % os.listdir(d.work))
    info = subprocess.run(["identify", "-format", "%m %w %h", saved], capture_output=True, text=True)
    d.check(info.stdout.startswith("BMP") and info.stdout.endswith(" 640 480"), "identify does not read the saved file as BMP: %r" % info.stdout)

    # a palette's close box closes it
    navigator.close_box()
    d.check(wait_for(lambda: not navigator.mapped(), 5), "the Navigator's close box did not close it")
    d.check(p.alive(), "the program ended")



@contextlib.contextmanager
def an_xterm(d, geometry):
    """An xterm on the desktop while the block runs: its window."""
    term = subprocess.Popen(["xterm", "-geometry", geometry], env=d.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        other = wait_for(lambda: [c for c in d.windows() if c.title() and "xterm" in c.title().lower()], 10)
        d.check(other, "no xterm window appeared")
        yield other[0]
    finally:
        term.send_signal(signal.SIGTERM)
        term.wait(5)


@journey
def shortcuts_after_alt_tab_to_another_program(d):
    """Alt+Tab to an xterm and back, twice: Ctrl+N still opens File > New (the Alt released while
    the xterm had the keyboard is not held on)."""
    p = d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    with an_xterm(d, "60x8+300+300") as xterm:
        main.activate()
        for turn in ("before", "after the first return", "after the second return"):
            if turn != "before":
                for to in (xterm, main):
                    d.key("alt+Tab")
                    d.check(wait_for(lambda: (d.active_window() or main).id == to.id, 5),
                            "Alt+Tab did not go to %r (active: %r)" % (to.title(), d.active_window() and d.active_window().title()))
            time.sleep(0.3)
            d.key("ctrl+n")
            d.check(wait_for(lambda: d.windows(r"^New image$"), 5), "Ctrl+N %s from the xterm opens nothing" % turn)
            d.key("Escape")
            d.check(d.gone(r"^New image$", 5), "the New image dialog stays after Escape")
    d.check(p.alive(), "the program ended")


def hand_over_sockets(d):
    """The program's hand-over sockets in the journey's runtime folder."""
    return sorted(n for n in os.listdir(d.env["XDG_RUNTIME_DIR"]) if n.endswith(".sock"))


def ini_value(path, key):
    """A "key=value" line's value in the settings file, or None."""
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.strip().startswith(key + "="):
                return line.strip().split("=", 1)[1]
    return None


def ends_with_the_display(d, p, what):
    """The X server killed under the program: it ends, with a failure status, and takes its
    hand-over socket with it (a later start on that display is a first start)."""
    d.check(wait_for(lambda: hand_over_sockets(d), 10), "no hand-over socket in the runtime folder")
    d.xvfb.kill()
    d.xvfb.wait(10)
    code = p.wait_exit(30)
    d.check(code is not None, "with %s the program runs on after its X display went away" % what)
    d.check(code > 0, "with %s the program ended with status %r when its X display went away" % (what, code))
    d.check(not hand_over_sockets(d), "the hand-over socket stays after the program ended: %r" % hand_over_sockets(d))


@journey
def the_display_going_away_with_a_dialog_open(d):
    """Image > Image Size open (its modal loop runs) when the X server goes away."""
    path = d.fixture("green.png", "-size", "320x240", "xc:green")
    p = d.start(path)
    d.main_window(60)
    dismiss_splash(d)
    d.menu("i", "s")
    d.check(d.find(r"^Image Size$", 20), "Image > Image Size opened no dialog")
    ends_with_the_display(d, p, "the Image Size dialog open")


@journey
def the_display_going_away_with_a_menu_open(d):
    p = d.start()
    d.main_window(60)
    dismiss_splash(d)
    d.menu("f")
    ends_with_the_display(d, p, "the File menu open")


@journey
def the_terminal_going_away(d):
    """SIGHUP (the terminal the program was started from closed) closes the program as the
    system's request to end does: status 0, the settings written, the hand-over socket gone."""
    p = d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    d.check(wait_for(lambda: hand_over_sockets(d), 10), "no hand-over socket in the runtime folder")
    # the main window maximised by its own box: the settings written at the close remember it
    x, y, w, h = main.frame_rect()
    d.click(x + w - 35, y + 12)
    d.check(wait_for(lambda: main.rect()[2] == SCREEN[0], 10), "the maximise box left the main window at %r" % (main.rect(),))
    os.kill(p.pid, signal.SIGHUP)
    code = p.wait_exit(30)
    d.check(code == 0, "SIGHUP ended the program with status %r" % code)
    d.check(ini_value(p.ini, "FrameMaximized") == "1", "the settings were not written at the close")
    d.check(not hand_over_sockets(d), "the hand-over socket stays after the program ended: %r" % hand_over_sockets(d))



@journey
def the_minimise_box_without_a_window_manager(d):
    """On a desktop where no window manager runs, nothing takes a window to an icon: the main
    window's and a palette's minimise boxes leave each as it was, the main window with its bars
    and the palette with its contents, instead of laid out as minimised windows on the screen."""
    bare = Desktop(d.name + "-bare", wm=False)
    try:
        pic = d.fixture("p.png", "-size", "300x200", "-seed", "5", "plasma:fractal", "-depth", "8")
        p = bare.start(pic)
        main = bare.main_window(60)
        dismiss_splash(bare)
        layers = bare.find(r"^Layer Palette$", 30)
        time.sleep(1)
        for w, what in ((layers, "the Layer Palette"), (main, "the main window")):
            x, y, width, _ = w.rect()
            before = w.grab()[22:]  # below the caption, which the click makes the active one
            # the program's own caption: its minimise box left of the maximise and close boxes
            bare.click(x + width - 50, y + 10)
            time.sleep(1.5)
            after = w.grab()[22:]
            changed = float(np.any(after.astype(int) != before.astype(int), axis=2).mean()) if after.shape == before.shape else 1.0
            d.check(w.mapped() and changed < 0.05,
                    "%s's minimise box with no window manager left it changed in %.0f %% of its area" %
                    (what, 100 * changed))
        d.check(p.alive(), "the program ended")
    finally:
        bare.close()


def size_hints(d, w):
    """The least and the most size a window's WM_NORMAL_HINTS give, as xprop reads them:
    {"minimum": (width, height), "maximum": ...}, for those given."""
    out = subprocess.run(["xprop", "-display", d.display_name, "-id", str(w.id), "WM_NORMAL_HINTS"],
                         capture_output=True, text=True).stdout
    return {m.group(1): (int(m.group(2)), int(m.group(3)))
            for m in re.finditer(r"program specified (minimum|maximum) size: (\d+) by (\d+)", out)}


SIZING = {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}


@journey
def windows_without_a_sizing_border_keep_their_size(d):
    """Image > Image Size and the Color Fill tool window have no sizing border: the window
    manager is told their one size, offers neither sizing nor maximising, and a size another
    client asks of it for them (larger, then smaller) leaves them as they were; the main window,
    sized the same way right after, takes its new size."""
    path = d.fixture("green.png", "-size", "320x240", "xc:green")
    p = d.start(path)
    main = d.main_window(60)
    dismiss_splash(d)
    mx, my, mw, mh = main.rect()
    d.check(SIZING <= set(atoms(d, main, "_NET_WM_ALLOWED_ACTIONS")),
            "the window manager offers the main window only %r" % atoms(d, main, "_NET_WM_ALLOWED_ACTIONS"))
    opened = (("Image Size", r"^Image Size$", lambda: d.menu("i", "s")),
              ("Color Fill", r"^Color Fill\s*$", lambda: d.menu("t", *(["Down"] * 4), "Return", "Return")))
    sizes = [(mw - 100, mh - 80), (mw, mh)]
    for what, title, open_it in opened:
        open_it()
        w = d.find(title, 20)
        d.check(wait_for(lambda: w.rect()[2] > 0, 5), "%s has no size" % what)
        _, _, cx, cy = w.rect()
        hints = size_hints(d, w)
        d.check(hints.get("minimum") == (cx, cy) and hints.get("maximum") == (cx, cy),
                "%s at %d x %d: its size hints say %r" % (what, cx, cy, hints))
        allowed = wait_for(lambda: atoms(d, w, "_NET_WM_ALLOWED_ACTIONS"), 5) or []
        d.check(allowed and not SIZING & set(allowed),
                "the window manager offers %s %r" % (what, sorted(SIZING & set(allowed)) or allowed))
        for ask in ((cx + 200, cy + 160), (max(cx - 200, 20), max(cy - 270, 20))):
            d.xdo("windowsize", str(w.id), *map(str, ask))
            # the main window sized next: once it has its size the manager has dealt with both
            want = sizes.pop(0)
            sizes.append(want)
            d.xdo("windowsize", str(main.id), *map(str, want))
            d.check(wait_for(lambda: main.rect()[2:] == want, 10),
                    "the main window asked for %d x %d stands at %r" % (want + (main.rect(),)))
            d.check(w.rect()[2:] == (cx, cy), "%s asked for %d x %d went from %d x %d to %r"
                    % ((what,) + ask + (cx, cy, w.rect()[2:])))
        w.close_box()
        d.check(d.gone(title, 10), "%s's close box did not close it" % what)
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
