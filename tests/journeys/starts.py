"""Starting with what is there: no settings file, a copy already running on this display or on
another (a name handed over from another folder; a second start with no name refused), a picture
that cannot be read, a path too long refused (not cut to another name; handed over, told as
at a first start), names holding double quotes taken whole, several names each opened, a large
picture on the command line, a main window left maximised by its own box or by the window
manager, and a picture on the command line of a program started maximised at the zoom the
maximised window gives it, a screen of 8 bits with a colour palette; a main window saved on a
larger screen is
brought whole onto a smaller one, and the windows onto a screen made smaller while the program
runs; the dropper reads the part of a screen made larger."""
import os
import signal
import subprocess
import time

import numpy as np

from PIL import Image

from lvjourney import SCREEN, Desktop, dismiss_splash, journey, load_rgb, painted, run, start_shown, wait_for
from lvjourney import shows as picture_at

SHARED = ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME")


def end(p):
    """Ends a program at once, keeping its output for the journey's checks."""
    if p.alive():
        os.killpg(p.pid, signal.SIGKILL)
        p.proc.wait(10)


@journey
def without_settings_file(d):
    p = d.start(ini=False)
    main = d.main_window(60)
    d.check(wait_for(lambda: painted(main.grab(), 8), 5), "the main window shows only its background")
    d.check(p.alive(), "the program ended without a settings file")
    with open(p.ini) as f:
        text = f.read()
    d.check("[TOOLS]" in text and "TOOLNUMBER=" in text, "the settings file made at start names no tool modules")

    # a settings file without tool modules: the start fails and says so, with a failure status
    folder = d.program_folder()
    with open(os.path.join(folder, "lvex50.INI"), "w") as f:
        f.write("[FORE]\nR=0\n")
    before = {w.id for w in d.windows()}
    q = d.start(folder=folder)
    # the reason shows in a box too: answered, the program ends
    box = wait_for(lambda: q.proc.poll() is not None or [w for w in d.windows() if w.id not in before], 60)
    if isinstance(box, list):
        box[-1].activate()
        d.key("Return")
    code = q.wait_exit(30)
    d.check(code not in (None, 0), "a start without tool modules ended with status %r" % code)
    d.check("TOOLNUMBER" in q.output(), "a failed start said nothing on the terminal: %r" % q.output())


def text_lines(a):
    """The lines of dark text in a grabbed area: bands of rows that hold dark pixels."""
    dark = (a.max(axis=2) < 100).any(axis=1)
    return int(np.count_nonzero(dark[1:] & ~dark[:-1]) + dark[0])


@journey
def unreadable_picture_at_a_long_path(d):
    # a file the program cannot read, in folders with long names: the error box names the whole
    # path, broken over the lines of its text where it is wider than the text (not cut off at
    # the edge), and once answered the start ends with a failure status
    folder = os.path.join(d.work, "a-folder-with-a-rather-long-name-for-pictures",
                          "another-folder-whose-name-has-many-words", "and-one-more")
    os.makedirs(folder)
    path = os.path.join(folder, "not-really-a-picture.png")
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 8)
    p = d.start(path)
    boxes = wait_for(lambda: [w for w in d.windows(r"^Lumivex") if 0 < w.rect()[2] < 800] or not p.alive(), 60)
    d.check(isinstance(boxes, list), "no error box for a file that cannot be read")
    box = boxes[-1]
    # the message: the box's upper half, right of its icon ("ERROR:", "Can't open file", the
    # path in three lines at least), once painted: a loaded machine maps the box before its text
    lines = [0]

    def message_lines():
        x, y, w, h = box.rect()
        lines[0] = text_lines(box.grab()[int(h * 0.15):int(h * 0.6), int(w * 0.25):int(w * 0.97)])
        return lines[0] >= 5
    wait_for(message_lines, 10)
    d.check(lines[0] >= 5, "the error box's message shows %d lines: the path is cut off" % lines[0])
    box.activate()
    d.key("Return")
    code = p.wait_exit(30)
    d.check(code not in (None, 0), "a start with an unreadable picture ended with status %r" % code)
    d.check("request failed" in p.output(), "the failed start said nothing on the terminal: %r" % p.output())


@journey
def a_jpeg_claiming_a_huge_size_is_refused(d):
    """A small JPEG whose header claims 20000 x 20000 pixels, handed to the running program: it
    says it cannot open the file at once (no gigabyte of grey decoded), and the picture open
    before stays."""
    pic = d.fixture("open.png", "-size", "200x150", "-seed", "5", "plasma:fractal", "-depth", "8")
    small = d.fixture("small.jpg", "-size", "320x240", "-seed", "3", "plasma:fractal", "-quality", "90")
    data = bytearray(open(small, "rb").read())
    sof = data.find(b"\xff\xc0")
    d.check(sof > 0, "the JPEG has no baseline frame header")
    data[sof + 5:sof + 9] = (20000).to_bytes(2, "big") * 2  # height, width
    huge = os.path.join(d.work, "huge.jpg")
    open(huge, "wb").write(bytes(data))
    p = d.start(pic)
    d.main_window(60)
    dismiss_splash(d)
    px = load_rgb(pic)
    d.check(picture_at(d, px), "the picture is not shown")
    q = d.start(huge, folder=p.folder)
    # a message, its text in lines (the reading's progress window has none)
    def message(w):
        x, y, wd, h = w.rect()
        return 0 < wd < 800 and text_lines(w.grab()[int(h * 0.15):int(h * 0.6), int(wd * 0.25):int(wd * 0.97)]) >= 2
    boxes = wait_for(lambda: [w for w in d.windows(r"^Lumivex") if message(w)], 15)
    d.check(boxes, "no message within 15 s for a JPEG that claims 20000 x 20000 pixels")
    boxes[-1].activate()
    d.key("Return")  # OK of the message (a progress window would stay)
    d.check(wait_for(lambda: not [w for w in d.windows(r"^Lumivex") if 0 < w.rect()[2] < 800], 10),
            "the window stays after Return: it is no message but the reading of the huge picture")
    q.wait_exit(30)
    d.check(p.alive(), "the program ended")
    main = d.main_window(10)
    d.check("huge.jpg" not in main.title(), "the huge picture was opened: %r" % main.title())
    d.check(picture_at(d, px, timeout=10), "the picture open before is not shown after the refusal")


@journey
def a_path_too_long_is_refused_not_cut(d):
    """A picture named by a path longer than the 259 characters the program takes: the error box
    tells of a bad path; the picture whose name the first 259 characters happen to be is not
    opened in its place."""
    folder = os.path.join(d.work, "f" * 60, "g" * 60)
    os.makedirs(folder)
    stem = os.path.join(folder, "")
    cut = stem + "p" * (259 - len(stem) - 4) + ".png"  # exactly 259 characters
    d.check(len(cut) == 259 and len(os.path.basename(cut)) < 250, "the work folder's path is too long for the case")
    subprocess.run(["convert", "-size", "64x48", "xc:red", cut], check=True)
    subprocess.run(["convert", "-size", "64x48", "xc:blue", cut + "-2.png"], check=True)
    p = d.start(cut + "-2.png")
    boxes = wait_for(lambda: [w for w in d.windows(r"^Lumivex 5\.0 PRO$") if 0 < w.rect()[3] < 300] or not p.alive(), 60)
    d.check(isinstance(boxes, list), "no error box for a path too long (the program ended: %r)" % p.proc.poll())
    d.check(not shows(d, (255, 0, 0)), "the picture of the path's first 259 characters was opened instead")
    boxes[-1].activate()
    d.key("Return")
    time.sleep(1)
    d.check(not shows(d, (255, 0, 0)), "the picture of the path's first 259 characters was opened instead")


def shows(desktop, colour):
    """The desktop shows a picture of one colour (the 64 x 48 fixtures, most of one at least)."""
    return (desktop.grab() == np.array(colour, np.uint8)).all(axis=2).sum() > 2500


@journey
def hand_over_only_on_the_same_display(d):
    red, blue, green = (255, 0, 0), (0, 0, 255), (0, 255, 0)
    first = d.fixture("first.png", "-size", "64x48", "xc:red")
    second = d.fixture("second.png", "-size", "64x48", "xc:blue")
    third = d.fixture("third.png", "-size", "64x48", "xc:green")
    p = d.start(first)
    d.main_window(60)
    d.check(wait_for(lambda: shows(d, red), 30), "the first picture is not shown")
    shared = {k: d.env[k] for k in SHARED}

    # another display, the same user: a copy of its own there
    other = Desktop(d.name + "-other")
    try:
        q = other.start(second, env=shared)
        d.check(wait_for(lambda: shows(other, blue), 60), "the picture is not shown on the other display")
        d.check(q.alive(), "the copy on the other display ended (status %r)" % q.proc.poll())
        d.check(not shows(d, blue), "the picture started on the other display came to this one")
        end(q)
    finally:
        other.close()

    # headless: a copy of its own too
    h = d.start(third, env={"LV_HEADLESS": "1"})
    time.sleep(5)
    d.check(h.alive(), "the headless copy ended (status %r): it handed its picture over" % h.proc.poll())
    d.check(not shows(d, green), "the headless copy's picture came to this display")
    end(h)

    # this display: handed over, and the second copy ends well
    r = d.start(second)
    d.check(r.wait_exit(30) == 0, "the hand-over ended with status %r" % r.proc.poll())
    d.check(wait_for(lambda: shows(d, blue), 10), "the running copy did not open the handed-over picture")
    d.check(p.alive(), "the running copy ended")

    # a name in another folder, given as it is there: the picture of that folder, not the one of
    # the same name in the running copy's folder
    elsewhere = os.path.join(d.work, "elsewhere")
    os.makedirs(elsewhere)
    subprocess.run(["convert", "-size", "64x48", "xc:#00ff00", os.path.join(elsewhere, "first.png")], check=True)
    r = d.start("first.png", cwd=elsewhere)
    d.check(r.wait_exit(30) == 0, "the hand-over ended with status %r" % r.proc.poll())
    d.check(wait_for(lambda: shows(d, green), 10),
            "the running copy did not open the picture named in the other folder (windows: %s)" % d.titles())
    d.check(p.alive(), "the running copy ended")

    # a named pipe nothing writes to, handed over: refused with the error box, and the program
    # goes on (it waited in the pipe's open for a writer, its windows frozen)
    pipe = os.path.join(d.work, "pipe.png")
    os.mkfifo(pipe)
    r = d.start(pipe)
    d.check(r.wait_exit(30) == 0, "the hand-over of a pipe ended with status %r" % r.proc.poll())
    box = wait_for(lambda: [w for w in d.windows(r"^Lumivex 5\.0 PRO$") if w.rect()[2] < 800], 30)
    d.check(box, "no error box for the pipe handed over (windows: %s)" % d.titles())
    box[-1].activate()
    d.key("Return")
    d.check(wait_for(lambda: not [w for w in d.windows(r"^Lumivex 5\.0 PRO$") if w.rect()[2] < 800], 10),
            "the error box stays after Return")
    d.check(p.alive(), "the running copy ended")


@journey
def names_with_double_quotes_are_taken_whole(d):
    """A name holding double quotes names that file and no other: red".png beside red.png opens
    the cyan picture of that name, at a first start and handed over to the running copy."""
    red, cyan, yellow = (255, 0, 0), (0, 255, 255), (255, 255, 0)
    d.fixture("red.png", "-size", "64x48", "xc:red")
    d.fixture('red".png', "-size", "64x48", "xc:cyan")
    d.fixture('say "hi".png', "-size", "64x48", "xc:yellow")
    p = d.start('red".png')
    main = d.main_window(60)
    d.check(wait_for(lambda: shows(d, cyan), 30), 'the picture named red".png is not shown (windows: %s)' % d.titles())
    d.check(not shows(d, red), 'red.png was opened for red".png')
    d.check('red".png' in main.title(), "the main window names another picture: %r" % main.title())
    r = d.start('say "hi".png')
    d.check(r.wait_exit(30) == 0, "the hand-over ended with status %r" % r.proc.poll())
    d.check(wait_for(lambda: shows(d, yellow), 10),
            'the running copy did not open say "hi".png (windows: %s)' % d.titles())
    d.check('say "hi".png' in main.title(), "the main window names another picture: %r" % main.title())
    d.check(p.alive(), "the running copy ended")


def message_box(d, p, timeout=30):
    """A message box of the program (titled "Lumivex...", low; as wide as a long path needs),
    None when none came or the program ended first."""
    boxes = wait_for(lambda: [w for w in d.windows(r"^Lumivex") if 0 < w.rect()[3] < 300] or not p.alive(), timeout)
    return boxes[-1] if isinstance(boxes, list) else None


@journey
def every_picture_named_opens(d):
    """Several names on the command line, as a file manager passes them: each picture opens, in
    the order given, the last one active; a name that cannot be opened says so and the others
    open still. Handed over to the running copy the same."""
    colours = {"red.png": (255, 0, 0), "green.png": (0, 255, 0), "blue file é.png": (0, 0, 255),
               "yellow.png": (255, 255, 0), "magenta x.png": (255, 0, 255)}
    for name, c in colours.items():
        d.fixture(name, "-size", "200x150", "xc:#%02x%02x%02x" % c)
    p = d.start("red.png", "missing.png", "green.png", "blue file é.png")
    box = message_box(d, p)
    d.check(box, "no message for the name that cannot be opened (the program ended: %r)" % p.proc.poll())
    box.activate()
    d.key("Return")
    main = d.main_window(60)
    for name in ("red.png", "green.png", "blue file é.png"):
        d.check(wait_for(lambda: shows(d, colours[name]), 30), "%s is not shown (windows: %s)" % (name, d.titles()))
    d.check("blue file" in main.title(), "the last picture named is not the active one: %r" % main.title())
    d.check(p.alive(), "the program ended")

    r = d.start("yellow.png", "magenta x.png")
    d.check(r.wait_exit(30) == 0, "the hand-over ended with status %r" % r.proc.poll())
    for name in ("yellow.png", "magenta x.png"):
        d.check(wait_for(lambda: shows(d, colours[name]), 10),
                "the running copy did not open %s (windows: %s)" % (name, d.titles()))
    d.check(wait_for(lambda: "magenta x.png" in main.title(), 10),
            "the last picture handed over is not the active one: %r" % main.title())
    d.check(p.alive(), "the running copy ended")


@journey
def a_path_too_long_to_hand_over_is_told_as_at_a_first_start(d):
    """With a copy running, a path longer than the hand-over carries gets the message a first
    start gives for it (a bad path, named whole), not a refusal for the copy that runs; the
    running copy goes on with its picture."""
    red = (255, 0, 0)
    first = d.fixture("first.png", "-size", "64x48", "xc:red")
    p = d.start(first)
    d.main_window(60)
    d.check(wait_for(lambda: shows(d, red), 30), "the first picture is not shown")
    folder = os.path.join(d.work, "d" * 120, "e" * 120)
    os.makedirs(folder)
    path = os.path.join(folder, "yellow.png")
    subprocess.run(["convert", "-size", "64x48", "xc:yellow", path], check=True)
    q = d.start(path)
    box = message_box(d, q)
    d.check(box, "no message for a path too long (the second start ended: %r)" % q.proc.poll())
    lines = [0]

    def message_lines():  # the whole path, broken over lines
        x, y, w, h = box.rect()
        lines[0] = text_lines(box.grab()[int(h * 0.1):int(h * 0.7), int(w * 0.2):int(w * 0.97)])
        return lines[0] >= 3
    wait_for(message_lines, 10)
    box.activate()
    d.key("Return")
    q.wait_exit(30)
    d.check("another copy" not in q.output(), "the second start blamed the running copy: %r" % q.output())
    d.check(lines[0] >= 3, "the message shows %d lines: it does not name the path" % lines[0])
    d.check(p.alive() and shows(d, red), "the running copy ended or lost its picture")


@journey
def a_second_start_without_a_picture_is_refused(d):
    """A second start with nothing to hand over makes no second main window: it says why and
    ends, and the running copy goes on with its picture."""
    red = (255, 0, 0)
    first = d.fixture("first.png", "-size", "64x48", "xc:red")
    p = d.start(first)
    main = d.main_window(60)
    d.check(wait_for(lambda: shows(d, red), 30), "the first picture is not shown")
    q = d.start()
    box = wait_for(lambda: [w for w in d.windows(r"^Lumivex 5\.0 PRO$") if w.rect()[2] < 800], 30)
    d.check(box, "the second start said nothing (windows: %s)" % d.titles())
    box[-1].activate()
    d.key("Return")
    status = q.wait_exit(30)
    d.check(status not in (None, 0), "the second start ended with status %r" % status)
    mains = [w for w in d.windows(r"^Lumivex 5\.0 PRO") if w.rect()[2] >= 800]
    d.check([w.id for w in mains] == [main.id], "main windows after the second start: %s" % d.titles())
    d.check(p.alive() and shows(d, red), "the running copy ended or lost its picture")


def menu_opens(d, main):
    """A click on the main window's File menu opens it (then closed again)."""
    main.click(20, 26)
    shown = wait_for(lambda: d.menus(), 3)
    if shown:
        d.key("Escape")
        wait_for(lambda: not d.menus(), 3)
    return bool(shown)


@journey
def hand_over_while_a_dialog_is_up(d):
    """Pictures handed over by later starts while the Open dialog is up: they open behind it and
    the main window stays held by the dialog; a picture that cannot be read shows the running
    copy's error box, and the later start still ends, with no copy of its own."""
    red, blue = (255, 0, 0), (0, 0, 255)
    first = d.fixture("first.png", "-size", "200x150", "xc:red")
    second = d.fixture("second.png", "-size", "64x48", "xc:blue")
    broken = os.path.join(d.work, "broken.png")
    with open(broken, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 8)
    p = d.start(first)
    main = d.main_window(60)
    d.check(wait_for(lambda: shows(d, red), 30), "the first picture is not shown")
    main.activate()
    d.key("ctrl+o")
    dialog = d.find(r"^Open", 10)
    d.check(not menu_opens(d, main), "the main window took a click under the Open dialog")

    r = d.start(second)
    d.check(r.wait_exit(30) == 0, "the hand-over ended with status %r" % r.proc.poll())
    d.check(wait_for(lambda: shows(d, blue), 20), "the running copy did not open the handed-over picture")
    d.check(dialog.mapped(), "the Open dialog went")
    d.check(not menu_opens(d, main), "the main window takes clicks under the Open dialog after a hand-over")

    r = d.start(broken)
    box = wait_for(lambda: [w for w in d.windows(r"^Lumivex 5\.0 PRO$") if w.rect()[2] < 800], 30)
    d.check(box, "no error box for the handed-over file that cannot be read")
    d.check(r.wait_exit(30) == 0, "the hand-over of a file that cannot be read ended with status %r" % r.proc.poll())
    d.check(len(d.windows(r"^Layer Palette$")) == 1, "the later start went on as a copy of its own")
    box[-1].activate()
    d.key("Return")
    d.check(wait_for(lambda: not [w for w in d.windows(r"^Lumivex 5\.0 PRO$") if w.rect()[2] < 800], 10),
            "the error box stays after Return")
    d.check(dialog.mapped(), "the Open dialog went with the error box")
    d.check(not menu_opens(d, main), "the main window takes clicks under the Open dialog after an error box")

    dialog.activate()
    d.key("Escape")
    d.check(d.gone(r"^Open", 10), "the Open dialog stays after Escape")
    d.check(wait_for(lambda: menu_opens(d, main), 10), "the main window takes no clicks once the Open dialog went")
    d.check(p.alive(), "the running copy ended")


def uncovered(d, main):
    """The main window's pixels that no other window of the program lies over, whatever their
    stacking (palettes and tool windows come up above it while the picture is read)."""
    m = d.visible(main)
    for w in d.windows():
        if w.id == main.id:
            continue
        try:
            cx, cy, cw, ch = w.frame_rect()
        except Exception:
            continue
        m[max(cy, 0):max(cy + ch, 0), max(cx, 0):max(cx + cw, 0)] = False
    return m


def picture_like(a):
    """Pixels of the red-to-blue picture (green near 0, red + blue near 255)."""
    r, g, b = (a[..., k].astype(int) for k in range(3))
    return (g < 24) & (abs(r + b - 255) < 40)


@journey
def large_picture_drawn_whole(d):
    big = d.fixture("big.jpg", "-size", "4000x3000", "gradient:red-blue", "-quality", "90")
    starts, whole = 20, 0
    for k in range(starts):
        p = d.start(big)
        main = d.main_window(60)
        x, y, w, h = main.rect()

        def view():
            # the picture at its first zoom fills a large part of the main window: its box, and
            # the share of the box's uncovered pixels (palettes lie above it) that show it
            a = main.grab()
            vis = uncovered(d, main)[max(y, 0):max(y, 0) + a.shape[0], max(x, 0):max(x, 0) + a.shape[1]]
            like = picture_like(a)
            seen_like = like & vis
            if seen_like.sum() < 10000:
                return None
            # the picture's rows and columns: those with many of its pixels (toolbar pictures
            # in red and blue have a few)
            ys = np.nonzero(seen_like.sum(axis=1) > 300)[0]
            xs = np.nonzero(seen_like.sum(axis=0) > 300)[0]
            if not len(ys) or not len(xs):
                return None
            box = (slice(ys.min(), ys.max() + 1), slice(xs.min(), xs.max() + 1))
            seen = vis[box]
            return (ys.max() + 1 - ys.min(), xs.max() + 1 - xs.min(), like[box][seen].mean())

        def drawn():
            v = view()
            return v is not None and v[0] > 300 and v[1] > 400 and v[2] > 0.995

        if wait_for(drawn, 20, 0.25):
            whole += 1
        else:
            v = view()
            d.shot("start%d" % k)
            print("  start %d: %s" % (k, "nothing of the picture" if v is None else
                                      "%dx%d shown, %.1f %% of it the picture" % (v[1], v[0], 100 * v[2])))
        end(p)
    d.check(whole == starts, "the picture was drawn whole in %d starts of %d" % (whole, starts))


# colours an 8-bit palette screen holds: static colours of its palette and entries of its colour
# cube
PALETTE_COLOURS = [(192, 192, 192), (128, 0, 0), (0, 128, 128), (255, 251, 240), (166, 202, 240), (51, 102, 153),
                   (0, 204, 102), (102, 153, 255), (255, 0, 0), (0, 0, 255)]


@journey(depth=8)
def on_a_palette_screen(d):
    # a picture of bands in the palette's colours shows 1:1, and the program's own windows in
    # their colours, not black. The fast view shows a picture of many colours through the
    # 6 x 6 x 6 cube, a colour outside it in a fine pattern of the colours around it, and the
    # server's colormap, shared with other clients, has cells for most of the cube, the colours
    # it already held standing in for the rest: each band averages to its colour within half a
    # step of the cube
    a = np.zeros((96, 200, 3), np.uint8)
    for i, c in enumerate(PALETTE_COLOURS):
        a[:48, 20 * i:20 * i + 20] = c
        a[48:, 180 - 20 * i:200 - 20 * i] = c
    path = os.path.join(d.work, "bands.png")
    Image.fromarray(a).save(path)
    p = d.start(path)
    main = d.main_window(60)
    dismiss_splash(d)
    at = picture_at(d, a, tol=96)
    d.check(at, "the picture of bands is not shown 1:1")
    shown = d.grab().astype(int)
    means = []
    for i, c in enumerate(PALETTE_COLOURS):
        band = shown[at[1] + 4:at[1] + 44, at[0] + 20 * i + 2:at[0] + 20 * i + 18].reshape(-1, 3)
        means.append(tuple(int(v) for v in band.mean(axis=0).round()))
    for c, mean in zip(PALETTE_COLOURS, means):
        d.check(np.abs(np.array(mean) - c).max() <= 26, "the band of %r shows as %r on average" % (c, mean))
    d.check(wait_for(lambda: painted(main.grab(), 8), 5), "the main window shows only its background")
    d.check(p.alive(), "the program ended on a palette screen")


# colours across the whole palette, where the server's colormap, already holding other clients'
# colours, leaves too few cells for every entry
SWATCHES = [(204, 102, 51), (204, 204, 204), (255, 153, 0), (230, 230, 230), (204, 0, 0), (255, 204, 153)]


@journey(depth=8)
def a_palette_screen_shows_every_colour_near_and_says_so(d):
    a = np.zeros((80, 60 * len(SWATCHES), 3), np.uint8)
    for i, c in enumerate(SWATCHES):
        a[:, 60 * i:60 * i + 60] = c
    path = os.path.join(d.work, "sw.png")
    Image.fromarray(a).save(path)
    d.start(path)
    main = d.main_window(60)
    dismiss_splash(d)
    # each colour within a good part of a step of the palette's 6 x 6 x 6 cube (51)
    d.check(picture_at(d, a, tol=32), "the swatches %r do not show within 32 of their colours" % (SWATCHES,))

    # View > Color/Dither Options: true colour cannot show as it is on this screen, and the Result
    # box says so with the attention icon (yellow), not the one of options shown as they are (green)
    x, y, w, h = main.rect()
    d.click(x + w * 2 // 3, y + h * 4 // 5)
    d.menu("v", *(("Down",) * 13), "Return")
    dlg = d.find(r"^Color/dither options$", 10)

    def icon():
        b = dlg.grab().astype(int)
        bh, bw = b.shape[:2]
        part = b[int(bh * 0.62):int(bh * 0.8), int(bw * 0.05):int(bw * 0.155)]
        r, g, bl = part[..., 0], part[..., 1], part[..., 2]
        yellow = int(((r > 180) & (g > 120) & (g < r) & (bl < 80)).sum())
        green = int(((g > 120) & (r < 60) & (bl < 60)).sum())
        return yellow, green
    d.check(wait_for(lambda: icon()[0] >= 100, 10),
            "the Result box does not show the attention icon (yellow, green pixels: %r)" % (icon(),))
    d.check(icon()[1] < 20, "the Result box shows the icon of options shown as they are")
    dlg.activate()
    d.key("Escape")
    d.check(d.gone(r"^Color/dither options$", 5), "Escape leaves the Color/dither options dialog open")


def ini_flag(path, key):
    """A "key=value" line's value in the settings file, or None."""
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.strip().startswith(key + "="):
                return line.strip().split("=", 1)[1]
    return None


@journey
def maximised_at_exit(d):
    path = d.fixture("a.png", "-size", "600x450", "-seed", "3", "plasma:fractal", "-depth", "8")
    pic = load_rgb(path)
    p, main, at = start_shown(d, path, pic)
    d.check(at, "the picture is not shown at the first start")
    # the main window's own maximise box, then File > Exit
    x, y, w, h = main.frame_rect()
    d.click(x + w - 35, y + 12)
    d.check(wait_for(lambda: main.rect()[2] == 1600, 10), "the maximise box left the main window at %r" % (main.rect(),))
    d.menu("f", "Up", "Return")
    d.check(p.wait_exit(30) == 0, "File > Exit did not end the program with status 0")
    d.check(ini_flag(p.ini, "FrameMaximized") == "1", "the settings file does not remember the main window maximised")

    # started again maximised: the picture on the command line shows in its window
    q = d.start(path, folder=p.folder)
    main = d.main_window(60)
    d.check(wait_for(lambda: main.rect()[2:] == (1600, 1200), 20), "the main window is not maximised: %r" % (main.rect(),))
    at = picture_at(d, pic)
    d.check(at and at[2] == 0, "after starting maximised the picture is not shown 1:1 (found %r)" % (at,))
    # the restore box gives a smaller window
    x, y, w, h = main.frame_rect()
    d.click(x + w - 35, y + 12)
    d.check(wait_for(lambda: 0 < main.rect()[2] < 1600 and 0 < main.rect()[3] < 1200, 10),
            "the restore box left the main window at %r" % (main.rect(),))
    d.check(q.alive(), "the program ended")



def set_ini(path, section, **keys):
    """Keys of one section of a settings file set before the program starts."""
    for k, v in keys.items():
        subprocess.run(["crudini", "--set", path, section, k, str(v)], check=True)


@journey
def a_frame_saved_on_a_larger_screen_fits_a_smaller_one(d):
    """The main window's place and size saved on a larger screen, started on an 800 x 600 one:
    the whole window on the screen (its close box and status bar within reach), moved back
    first and made smaller only where it does not fit; the Navigator and the Layer Palette beside
    it on the screen too."""
    small = Desktop(d.name + "-small", screen=(800, 600))
    try:
        # saved left, top, width, height -> the main window's place and size
        cases = [((24, 24, 1550, 1150), (0, 0, 800, 600), "the first start's frame on 1600 x 1200"),
                 ((700, 500, 400, 300), (400, 300, 400, 300), "a frame in the larger screen's lower right part"),
                 ((-40, 300, 640, 480), (0, 120, 640, 480), "a frame left of the screen, reaching below it")]
        for (x, y, w, h), want, what in cases:
            folder = small.program_folder()
            set_ini(os.path.join(folder, "lvex50.INI"), "LoadOptions", FrameX=x, FrameY=y, FrameW=w, FrameH=h,
                    FrameMaximized=0)
            p = small.start(folder=folder)
            main = small.main_window(60)
            dismiss_splash(small)
            got = wait_for(lambda: main.frame_rect() == want and main.frame_rect(), 10)
            d.check(got, "%s: the main window lies at %r on the 800 x 600 screen, not at %r"
                    % (what, main.frame_rect(), want))
            # the Navigator and the Layer Palette below it, placed at the main window's right
            # edge, come onto the screen with it
            for title in (r"^Navigator$", r"^Layer"):
                nx, ny, nw, nh = small.find(title).frame_rect()
                d.check(nx >= 0 and ny >= 0 and nx + nw <= 800 and ny + nh <= 600,
                        "%s: the window %s lies at %r, past the screen" % (what, title, (nx, ny, nw, nh)))
            end(p)
    finally:
        small.close()


def resize_screen(d, width, height):
    """Gives the screen another size through RandR, as a display's settings do: the output's
    mode and the screen's size changed together (the screen made smaller after the mode, larger
    before it)."""
    from Xlib.ext import randr
    res = d.root.xrandr_get_screen_resources()
    crtc, out = res.crtcs[0], res.outputs[0]
    modes = [m.id for m in res.modes if (m.width, m.height) == (width, height)]
    if modes:
        mode = modes[0]
    else:
        name = "%dx%d" % (width, height)
        mode = d.root.xrandr_create_mode(dict(id=0, width=width, height=height, dot_clock=0, h_sync_start=width,
                                              h_sync_end=width, h_total=width, h_skew=0, v_sync_start=height,
                                              v_sync_end=height, v_total=height, name_length=len(name), flags=0),
                                         name).mode
        d.xd.xrandr_add_output_mode(out, mode)
    def crtc_mode():
        d.xd.xrandr_set_crtc_config(crtc, res.config_timestamp, 0, 0, mode, randr.Rotate_0, [out])
    def screen_size():
        d.root.xrandr_set_screen_size(width, height, width * 254 // 960, height * 254 // 960)
    smaller = width < d.screen[0] or height < d.screen[1]
    for step in ((crtc_mode, screen_size) if smaller else (screen_size, crtc_mode)):
        step()
    d.xd.sync()
    d.screen = (width, height)
    g = d.root.get_geometry()
    d.check((g.width, g.height) == (width, height), "the screen is %dx%d, not %dx%d" % (g.width, g.height, width, height))


@journey
def windows_come_onto_a_screen_made_smaller(d):
    """The screen made smaller while the program runs (1600 x 1200 to 1024 x 768, through RandR):
    the main window of the first start (1550 x 1150 at 24, 24) comes whole onto the new screen,
    moved first and made smaller only where it does not fit, its close box and status bar within
    reach, and so does a maximised one; the Navigator and the Layer Palette at its right edge come
    onto the screen with it."""
    pic = d.fixture("p.png", "-size", "300x200", "-seed", "5", "plasma:fractal", "-depth", "8")
    # maximised by the window manager after the start -> the main window before the change
    cases = [(False, (24, 24, 1550, 1150), "the first start's main window"),
             (True, (0, 0) + SCREEN, "the main window maximised")]
    for maximise, before, what in cases:
        folder = d.program_folder()
        set_ini(os.path.join(folder, "lvex50.INI"), "LoadOptions", FrameX=24, FrameY=24, FrameW=1550, FrameH=1150,
                FrameMaximized=0)
        p = d.start(pic, folder=folder)
        main = d.main_window(60)
        dismiss_splash(d)
        palettes = [d.find(title, 30) for title in (r"^Navigator$", r"^Layer Palette$")]
        if maximise:
            d.check(wait_for(lambda: main.frame_rect() == (24, 24, 1550, 1150), 10),
                    "the first start's main window lies at %r" % (main.frame_rect(),))
            ask_window_manager(d, main, True, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")
        d.check(wait_for(lambda: main.frame_rect() == before, 10),
                "%s lies at %r, not at %r" % (what, main.frame_rect(), before))
        try:
            resize_screen(d, 1024, 768)
            got = wait_for(lambda: main.frame_rect() == (0, 0, 1024, 768) and main.frame_rect(), 10)
            d.check(got, "%s lies at %r on the 1024 x 768 screen, not at (0, 0, 1024, 768)"
                    % (what, main.frame_rect()))
            for w in palettes:
                def on_screen():
                    x, y, width, height = w.frame_rect()
                    return x >= 0 and y >= 0 and x + width <= 1024 and y + height <= 768
                d.check(wait_for(on_screen, 10), "%s: the window %r lies at %r, past the 1024 x 768 screen"
                        % (what, w.title(), w.frame_rect()))
            d.check(p.alive(), "%s: the program ended" % what)
        finally:
            end(p)
            resize_screen(d, *SCREEN)


DROPPER, FORE_WELL = (23, 98), (19, 388)  # the Paint bar's first button, its foreground well


@journey
def the_dropper_reads_a_screen_made_larger(d):
    """The screen made larger while the program runs (1024 x 768 to 1600 x 1200): the Paint
    bar's dropper, dragged and let go over another program's window on the part the screen
    gained, takes that window's colour as the foreground."""
    colour = (30, 160, 90)
    resize_screen(d, 1024, 768)
    try:
        p = d.start()
        main = d.main_window(60)
        dismiss_splash(d)
        resize_screen(d, *SCREEN)
        time.sleep(1)  # the program hears of the new size
        other = d.root.create_window(1200, 900, 200, 150, 0, d.xd.screen().root_depth,
                                     background_pixel=(colour[0] << 16) | (colour[1] << 8) | colour[2],
                                     override_redirect=True)
        other.map()
        d.xd.sync()
        d.check(wait_for(lambda: tuple(int(v) for v in d.grab((1300, 975, 1, 1))[0, 0]) == colour, 10),
                "the other program's window does not show on the larger screen")
        mx, my, _, _ = main.rect()
        well = lambda: tuple(int(v) for v in d.grab((mx + FORE_WELL[0] + 2, my + FORE_WELL[1] + 2, 1, 1))[0, 0])
        d.check(well() != colour, "the foreground is already %r" % (colour,))
        d.click(mx + DROPPER[0], my + DROPPER[1])
        time.sleep(0.5)
        d.drag(1290, 970, 1300, 975)
        d.check(wait_for(lambda: well() == colour, 10),
                "the dropper let go at (1300, 975) gave the foreground %r, not %r" % (well(), colour))
        d.check(p.alive(), "the program ended")
        other.destroy()
        d.xd.sync()
    finally:
        resize_screen(d, *SCREEN)


@journey
def a_picture_that_fits_the_maximised_window_opens_at_full_size(d):
    """Started maximised with a smaller window remembered, a picture given on the command line
    that fits the maximised window (not the smaller one) shows 1:1, as File > Open of it shows."""
    path = d.fixture("mid.png", "-size", "1000x700", "-seed", "5", "plasma:fractal", "-depth", "8")
    pic = load_rgb(path)
    folder = d.program_folder()
    set_ini(os.path.join(folder, "lvex50.INI"), "LoadOptions", FrameX=24, FrameY=24, FrameW=800, FrameH=600,
            FrameMaximized=1)
    p = d.start(path, folder=folder)
    main = d.main_window(60)
    dismiss_splash(d)
    d.check(wait_for(lambda: main.rect()[2:] == (1600, 1200), 20), "the main window is not maximised: %r" % (main.rect(),))
    d.palettes_aside(main)
    at = wait_for(lambda: picture_at(d, pic, timeout=1), 20, 0.5)
    d.check(at and at[2] == 0, "started maximised, the picture that fits is not shown 1:1 (found %r)" % (at,))
    d.check(p.alive(), "the program ended")


def ask_window_manager(d, w, add, *states):
    """A pager's or task bar's request to the window manager: the states added to or taken from
    the window's _NET_WM_STATE."""
    from Xlib import X
    from Xlib.protocol import event
    atoms = [d.atom(s) for s in states] + [0] * (2 - len(states))
    ev = event.ClientMessage(window=w.x, client_type=d.atom("_NET_WM_STATE"),
                             data=(32, [1 if add else 0, atoms[0], atoms[1], 2, 0]))
    d.root.send_event(ev, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.xd.flush()


@journey
def maximised_by_the_window_manager(d):
    """Maximised by the window manager's own request (as a pager or a key of the manager asks),
    the main window is maximised for the program too: its box shows Restore's place, and the
    settings file remembers it maximised; given back by the manager, it is restored."""
    path = d.fixture("a.png", "-size", "600x450", "-seed", "3", "plasma:fractal", "-depth", "8")
    pic = load_rgb(path)
    p, main, at = start_shown(d, path, pic)
    d.check(at, "the picture is not shown")
    normal = main.rect()
    ask_window_manager(d, main, True, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")
    d.check(wait_for(lambda: main.rect()[2:] == (1600, 1200), 10), "the manager's maximise left the window at %r" % (main.rect(),))
    time.sleep(1)
    # the program's own restore box gives the window its size back (it knows it is maximised)
    x, y, w, h = main.frame_rect()
    d.click(x + w - 35, y + 12)
    d.check(wait_for(lambda: main.rect() == normal, 10),
            "the restore box after the manager's maximise left the window at %r, not %r" % (main.rect(), normal))
    ask_window_manager(d, main, True, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")
    d.check(wait_for(lambda: main.rect()[2:] == (1600, 1200), 10), "the second maximise left the window at %r" % (main.rect(),))
    time.sleep(1)
    d.menu("f", "Up", "Return")
    d.check(p.wait_exit(30) == 0, "File > Exit did not end the program with status 0")
    d.check(ini_flag(p.ini, "FrameMaximized") == "1",
            "the settings file does not remember the main window maximised (FrameMaximized=%r)" % ini_flag(p.ini, "FrameMaximized"))


if __name__ == "__main__":
    run(__file__)
