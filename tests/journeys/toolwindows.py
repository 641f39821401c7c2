"""Tool windows: two effects' windows open side by side (the drawing pin pressed keeps the first
when the second opens); the newest one's caption is drawn active, the other's inactive. Closing
the active one with its close box hands activation to the main window, and the other tool
window becomes the active tool window again: its caption is drawn active. Another program's
window deactivates the main window (its caption drawn inactive); the window manager's activation
of the tool window then takes the same road as a click: keys go to it (Escape closes it). After a
palette had the focus, Alt+letter opens the main menus. A tool window or a palette minimised
by its own box goes alone, the main window and the other palettes stay; while it is, the desktop
lists it (no skip-taskbar state), so openbox's Alt+Tab finds it and gives it back, and the View
menu's command brings a minimised palette back at the first choice; given back, it shows whole,
also after a window laid over it goes, and leaves the desktop's lists again."""
import os
import time

from Xlib import X

from lvjourney import find_picture, journey, load_rgb, run, start_shown, wait_for


def caption_active(w):
    """Whether the window's own caption is drawn in the active colour (navy), read on a strip
    of the caption right of the title and left of the buttons."""
    x, y, width, _ = w.rect()
    if width < 140:
        return None
    a = w.d.grab((x, y, width, 16))  # the caption alone: polled, so kept small
    if a.size == 0:
        return None
    strip = a[4:14, width // 2:width - 70].reshape(-1, 3).astype(int)
    navy = (strip[:, 2] > strip[:, 0] + 60) & (strip[:, 2] > strip[:, 1] + 60)
    return bool(navy.mean() > 0.8)


@journey
def closing_the_active_tool_window_makes_the_other_active(d):
    path = d.fixture("photo.png", "-seed", "3", "-size", "320x240", "plasma:fractal", "-depth", "8")
    folder = d.program_folder()
    with open(os.path.join(folder, "lvex50.INI"), "a") as f:
        f.write("\n[PinState]\nDrawingPinPressed=1\n")
    d.start(path, folder=folder)
    main = d.main_window(60)
    photo = load_rgb(path)
    # (the picture shows at the top left once the program is ready for the menus)
    d.check(wait_for(lambda: find_picture(d.grab((0, 0, 800, 600)), photo[:, :100]), 60),
            "the picture did not show")

    opened = {}
    for key, title in (("w", "Warp"), ("b", "Rubber")):
        main.activate()
        d.menu("t", "d", key)
        opened[title] = d.find("^%s$" % title, 30)
        d.check(opened[title], "%s: its window did not come up (windows: %s)" % (title, d.titles()))
    warp, rubber = opened["Warp"], opened["Rubber"]
    d.check(warp.mapped(), "the pin did not keep Warp's window when Rubber's opened")
    d.check(wait_for(lambda: caption_active(rubber) and caption_active(warp) is False, 10),
            "the newest tool window's caption is not the only one drawn active")

    rubber.close_box()
    d.check(d.gone("^Rubber$", 10), "Rubber's window did not close")
    d.check(wait_for(lambda: caption_active(warp), 10),
            "after the active tool window closed, the other's caption is not drawn active")
    d.check(wait_for(lambda: (d.active_window() or main).id == main.id, 10),
            "the main window is not the active one after the tool window closed")
    d.check(warp.mapped(), "Warp's window went with Rubber's")

    # another program's window takes the keyboard: the main window's caption goes inactive
    other = d.root.create_window(1300, 1000, 200, 120, 0, X.CopyFromParent)
    other.set_wm_name("another program")
    other.map()
    d.xd.sync()
    d.xdo("windowactivate", "--sync", str(other.id))
    d.check(wait_for(lambda: caption_active(main) is False, 5),
            "the main window's caption stays active while another program has the keyboard")
    # the window manager gives the keyboard back to the tool window: Escape goes to it and closes it
    warp.activate()
    d.key("Escape")
    d.check(d.gone("^Warp$", 5), "Escape after the window manager activated Warp's window did not close it")
    # a palette clicked (its caption), then Alt+letter: the main menus
    layers = d.find(r"^Layer Palette$", 5)
    if layers:
        layers.click(60, 8)
        d.check(wait_for(lambda: caption_active(layers), 5), "the click did not activate the palette")
        d.menu("t")
        d.key("Escape")
    other.destroy()
    d.xd.sync()


def wm_state(w):
    """The window manager's state of the window: 1 normal, 3 iconic, None without one."""
    try:
        p = w.x.get_full_property(w.d.atom("WM_STATE"), X.AnyPropertyType)
    except Exception:
        return None
    return p.value[0] if p and len(p.value) else None


def skips_taskbar(w):
    """Whether the window asks to be left out of task bars (_NET_WM_STATE_SKIP_TASKBAR)."""
    try:
        p = w.x.get_full_property(w.d.atom("_NET_WM_STATE"), X.AnyPropertyType)
    except Exception:
        return None
    return bool(p) and w.d.atom("_NET_WM_STATE_SKIP_TASKBAR") in p.value


def alt_tab(d):
    """openbox's window switching: Tab with Alt held, the choice taken when Alt goes up."""
    d.xdo("keydown", "alt")
    time.sleep(0.3)
    d.xdo("key", "Tab")
    time.sleep(0.5)
    d.xdo("keyup", "alt")


def covered_and_uncovered(d, w):
    """A window of another program laid over the window and taken away again."""
    x, y, width, height = w.rect()
    c = d.root.create_window(x, y, width, height, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent,
                             override_redirect=True, background_pixel=0)
    c.map()
    d.xd.sync()
    time.sleep(0.4)
    c.destroy()
    d.xd.sync()


@journey
def a_minimised_tool_window_or_palette_goes_and_comes_back_alone(d):
    path = d.fixture("photo.png", "-seed", "5", "-size", "320x240", "plasma:fractal", "-depth", "8")
    p, main, _ = start_shown(d, path, load_rgb(path))
    layers, navigator = d.find(r"^Layer Palette$", 10), d.find(r"^Navigator$", 10)
    main.activate()
    d.menu("t", "p", "Return")
    blur = d.find(r"^Gaussian Blur\s*$", 30)
    d.check(blur, "Gaussian Blur's window did not come up (windows: %s)" % d.titles())
    time.sleep(1.0)
    def view_layer_palette():  # View > Layer Palette: the sixth item up from the menu's first
        main.activate()
        d.menu("v", *(["Up"] * 6))
        d.key("Return")

    for w, others, box, give_back in ((blur, (main, layers, navigator), 48, lambda: alt_tab(d)),
                                      (layers, (main, navigator, blur), None, view_layer_palette)):
        name = w.title().strip()
        width = w.rect()[2]
        shown = w.grab()[24:]  # below the caption, which is drawn active or not
        w.click(width - box if box else 305, 10)  # the minimise box of its caption
        d.check(wait_for(lambda: wm_state(w) == 3, 5), "%s's minimise box left it in state %r" % (name, wm_state(w)))
        time.sleep(0.5)
        d.check(all(o.mapped() and wm_state(o) == 1 for o in others),
                "%s minimised took other windows with it: %r" % (name, [(o.title(), wm_state(o)) for o in others]))
        d.check(p.alive(), "the program ended")
        d.check(wait_for(lambda: skips_taskbar(w) is False, 5),
                "%s minimised is kept out of the desktop's task bar, where a user would find it" % name)

        def whole():
            g = w.grab()[24:]
            return g.shape == shown.shape and (abs(g.astype(int) - shown).max(axis=2) > 30).mean() < 0.02  # a focus frame may come
        give_back()
        d.check(wait_for(lambda: w.mapped() and wm_state(w) == 1, 5), "%s did not come back (state %r)" % (name, wm_state(w)))
        d.check(wait_for(lambda: skips_taskbar(w), 5), "%s came back and stays in the desktop's task bar" % name)
        d.check(wait_for(whole, 5), "%s came back without what it showed" % name)
        covered_and_uncovered(d, w)
        d.check(wait_for(lambda: w.mapped() and whole(), 5),
                "%s, covered and uncovered after it came back, is %s" % (name, "drawn wrong" if w.mapped() else "gone"))
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
