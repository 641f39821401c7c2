"""Macros as a user records and plays them: the Macros window open at start records a rotation,
a flip and a brightness change made by hand; the macro is saved by name, played on a second copy
of the picture, and both results saved as PNG are the same pixels (read with PIL). A step
recorded and then given up (File > New, the text not saved) leaves the saved macro as it was;
played with no image open the macro stops at its first line without a message; after a restart
the macro is there by its name and gives the same picture again. A selection made before an
effect applied from its window is recorded before the effect, and Alt+H in the Macros window
chooses its Help! at once. A Pattern fill applied before a
pattern was chosen asks for the file as it runs and is recorded with that file (a run cancelled in
the file dialog with nothing), and the macro fills a copy alike. A macro saving a sequence's frames
under a name of letters beyond ASCII names them by whole letters."""
import os
import re
import shutil
import subprocess
import time

import numpy as np

from lvjourney import clipboard_text, digest, dismiss_splash, journey, load_rgb, open_typed, run, shows, wait_for

MACRO = "turned"
STATEMENTS = ["Rotate(9000);", "FlipImage(1,0);", "BrightnessContrast(50,"]


def main_title(d):
    return d.main_window().title()


def titled(d, pattern, timeout=30):
    """Waits until the main window's title (the active image, its size) matches."""
    return wait_for(lambda: re.search(pattern, main_title(d)), timeout, 0.2)


def at_rest(d):
    """No command running (the main window with no image open is titled as the progress
    indicator is)."""
    d.at_rest(besides=(d.main_window().id,))


def to_main(d):
    at_rest(d)
    d.main_window().activate()


def to_macros(d):
    at_rest(d)
    w = d.find(r"^Macros$", 10)
    w.activate()
    return w


def macros_menu(d, *keys):
    to_macros(d)
    d.menu(*keys)


def pick(d, caption, name):
    """The macro picker (the "Gadget" dialog over the Macroses folder): the name typed, OK."""
    d.find(r"^%s$" % caption, 10)
    time.sleep(0.3)
    d.type(name)
    d.key("Return")
    d.check(d.gone(r"^%s$" % caption, 10), "the %s picker stays after %r" % (caption, name))


def open_picture(d, path, size):
    to_main(d)
    open_typed(d, path)
    name = os.path.basename(path).replace(".", r"\.")
    d.check(titled(d, r"- %s \(%s\)" % (name, size)), "%s did not open (title %r)" % (path, main_title(d)))


def save_picture(d, path):
    """File > Save As to a PNG; the file is whole once the image's title names it."""
    to_main(d)
    d.menu("f", "a")
    d.find(r"^Save As$", 10)
    time.sleep(0.4)
    d.type(path)
    d.key("Return")
    name = os.path.basename(path).replace(".", r"\.")
    d.check(titled(d, r"- %s \(" % name), "the picture was not saved as %s (title %r)" % (path, main_title(d)))
    d.check(os.path.exists(path), "%s was not written" % path)


def play(d, name, until, result):
    """Macros window > File > Load and Run; waits for the title the run leads to and for the
    picture it ends with (`result`, a saved file) to show."""
    macros_menu(d, "f", "r")
    pick(d, "Load and Run", name)
    d.check(titled(d, until, 60), "playing %r did not change the picture (title %r)" % (name, main_title(d)))
    d.check(shows(d, load_rgb(result), timeout=60), "playing %r does not end with the picture made by hand" % name)
    at_rest(d)


def same_pixels(d, a, b, what):
    pa, pb = load_rgb(a), load_rgb(b)
    d.check(pa.shape == pb.shape, "%s: %s is %s, %s is %s" % (what, a, pa.shape, b, pb.shape))
    diff = np.argwhere(np.any(pa != pb, axis=2))
    d.check(diff.size == 0, "%s: %d pixels differ, the first at (x, y) = %s" %
            (what, len(diff), tuple(diff[0][::-1]) if diff.size else None))


def selected_first_line(w):
    """The Macros window's edit shows a selection (the highlight's navy) on its first text line."""
    a = w.grab()
    if a.size == 0:
        return False
    band = a[43:53, 6:60].reshape(-1, 3).astype(int)  # below caption and menu bar: the first line
    navy = (band[:, 2] > 96) & (band[:, 0] < 64) & (band[:, 1] < 64)
    return bool(navy.mean() > 0.3)


@journey
def record_save_and_replay(d):
    folder = d.program_folder()
    macros = os.path.join(folder, "Macroses")
    photo = d.fixture("photo.png", "-size", "160x120", "-seed", "5", "plasma:fractal", "-depth", "8")
    copy = os.path.join(d.work, "copy.png")
    shutil.copy(photo, copy)
    byhand, replayed, again = (os.path.join(d.work, n) for n in ("byhand.png", "replayed.png", "again.png"))

    p = d.start(photo, folder=folder)
    d.main_window(60)
    d.check(shows(d, load_rgb(photo), timeout=30), "the picture did not open")
    dismiss_splash(d)
    d.find(r"^Macros$", 20)  # open at start, recording

    # by hand: Image > Rotate > 90 CW, Flip Horizontal, Adjust > Brightness/Contrast at 50 %
    to_main(d)
    d.menu("i", "r", "c")
    d.check(titled(d, r"- photo\.png\* \(120x160\)"), "Rotate 90 CW did not turn the picture")
    to_main(d)
    d.menu("i", "r", "h")
    turned = np.ascontiguousarray(np.rot90(load_rgb(photo), -1)[:, ::-1])
    at = shows(d, turned, timeout=20)
    d.check(at, "the picture turned clockwise and flipped does not show")
    to_main(d)
    d.menu("i", "a", "Return")
    bc = d.find(r"^Brightness/Contrast$", 20)
    bc.activate()
    d.key("alt+b", "5", "0", "Tab")
    # the window shows the brighter picture as the value is typed. Escape while the run goes
    # on would stop it
    x, y = at[:2]
    h, w = turned.shape[:2]
    d.check(wait_for(lambda: not np.array_equal(d.grab((x, y, w, h)), turned), 30, 0.2),
            "Brightness 50 % typed does not show on the picture")
    last = [None]

    def steady():  # the adjusted picture drawn whole: alike for a second, no run going on
        a, last[0] = last[0], d.grab((x, y, w, h))
        return a is not None and np.array_equal(a, last[0]) and d.at_rest(0)
    d.check(d.at_rest() and wait_for(steady, 30, 1.0), "the picture shown does not stand still")
    previewed = last[0]
    bc.activate()
    d.key("Return")
    # Apply: the progress window's owner, the main window, is active when it goes, and the
    # picture is the one Apply (not the preview of a second one over it)
    d.check(wait_for(lambda: (lambda a: a is not None and a.title().startswith("Lumivex 5.0 PRO - "))(d.active_window()),
                     30, 0.1), "after Apply the main window is not the active one")
    at_rest(d)
    time.sleep(1)
    d.check(np.array_equal(d.grab((x, y, w, h)), previewed), "after Apply the picture is not the previewed one")
    bc.activate()
    d.key("Escape")
    d.check(d.gone(r"^Brightness/Contrast$", 10), "the Brightness/Contrast window stays after Escape")
    d.check(wait_for(lambda: np.array_equal(d.grab((x, y, w, h)), previewed), 10, 0.2),
            "the picture applied is not the previewed one")
    save_picture(d, byhand)
    d.check(load_rgb(byhand).astype(int).sum() > turned.astype(int).sum(), "the saved picture is not brighter")

    # the recording saved by name: the statements in the order made, a zero byte last
    macros_menu(d, "f", "a")
    pick(d, "Save As", MACRO)
    cmd = os.path.join(macros, MACRO + ".cmd")
    d.check(wait_for(lambda: os.path.exists(cmd), 10), "the macro was not saved (Macroses: %s)" %
            (os.listdir(macros) if os.path.isdir(macros) else "missing"))
    d.check(os.path.realpath(cmd).startswith(os.path.realpath(folder) + os.sep),
            "the macro went to %s, outside the journey's program folder" % os.path.realpath(cmd))
    with open(cmd, "rb") as f:
        data = f.read()
    d.check(data.endswith(b"\0"), "the saved macro does not end with a zero byte")
    text = data[:-1].decode("latin-1")
    order = [text.find(s) for s in STATEMENTS]
    d.check(all(i >= 0 for i in order) and order == sorted(order),
            "the saved macro does not hold %s in that order:\n%s" % (STATEMENTS, text))
    saved = digest(cmd)

    # played on a second copy of the picture: the same pixels as by hand
    open_picture(d, copy, "160x120")
    play(d, MACRO, r"- copy\.png\* \(120x160\)", byhand)
    save_picture(d, replayed)
    same_pixels(d, byhand, replayed, "the macro played on a copy")

    # a step recorded, then given up: File > New asks, No drops it; the saved macro stays
    to_main(d)
    d.menu("i", "r", "v")
    d.check(titled(d, r"- replayed\.png\* "), "Flip Vertical did not change the picture")
    macros_menu(d, "f", "n")
    ask = d.find(r"^Lumivex$", 10)
    ask.activate()
    d.key("n")
    d.check(d.gone(r"^Lumivex$", 10), "the question about the changed macro stays after No")
    d.check(digest(cmd) == saved, "giving up the recording changed the saved macro")
    # nothing left to save: the close box closes the window without a question
    d.find(r"^Macros$", 5).close_box()
    d.check(d.gone(r"^Macros$", 10), "the Macros window did not close (windows: %s)" % d.titles())
    d.check(not d.windows(r"^Lumivex$"), "closing the emptied Macros window asked a question")
    to_main(d)
    d.menu("v", "m")  # View > Macros Window
    w = d.find(r"^Macros$", 10)
    # the new window has the keyboard (so the window manager's activation of the main window
    # afterwards reaches the program, and the keys then go to the main window)
    d.check(wait_for(lambda: getattr(d.active_window(), "id", None) == w.id, 10),
            "the Macros window opened from the View menu did not get the focus")

    # played with no image open: the first line fails; no message, nothing else opens
    for _ in range(2):
        to_main(d)
        d.menu("f", "c")
        time.sleep(0.5)
        if d.windows(r"^Lumivex$"):  # the flipped copy: not saved
            d.find(r"^Lumivex$").activate()
            d.key("n")
    d.check(titled(d, r"^Lumivex 5\.0 PRO$", 20), "the images did not close (title %r)" % main_title(d))
    before = set(d.titles())
    macros_menu(d, "f", "r")
    pick(d, "Load and Run", MACRO)
    w = d.find(r"^Macros$", 10)
    d.check(wait_for(lambda: selected_first_line(w), 10),
            "playing with no image open did not select the failing first line")
    time.sleep(0.5)
    d.check(set(d.titles()) == before, "playing with no image open brought up %s" % (set(d.titles()) - before))
    d.check(p.alive(), "the program ended playing a macro with no image open")

    to_main(d)
    d.menu("f", "Up", "Return")  # Exit
    d.check(p.wait_exit(60) == 0, "the program did not end with status 0")

    # started again: the macro is there by its name and plays the same
    q = d.start(copy, folder=folder)
    d.main_window(60)
    d.check(shows(d, load_rgb(photo), timeout=30), "the picture did not open after the restart")
    dismiss_splash(d)
    play(d, MACRO, r"- copy\.png\* \(120x160\)", byhand)
    save_picture(d, again)
    same_pixels(d, byhand, again, "the macro played after a restart")
    d.check(q.alive(), "the program ended")


@journey
def a_selection_recorded_before_an_effect(d):
    """A rectangle selected, then Sharpening applied from its window (a previewed effect): the
    recording holds the rectangle before the effect's statement."""
    photo = d.fixture("photo.png", "-size", "160x120", "-seed", "5", "plasma:fractal", "-depth", "8")
    d.start(photo)
    d.main_window(60)
    at = shows(d, load_rgb(photo), timeout=30)
    d.check(at, "the picture did not open")
    dismiss_splash(d)
    d.find(r"^Macros$", 20)  # open at start, recording
    to_main(d)
    d.menu("s", "Return")  # Selection > Rectangle
    time.sleep(0.3)
    d.drag(at[0] + 20, at[1] + 15, at[0] + 100, at[1] + 80)
    to_main(d)
    d.menu("t", "p", "r")  # Tools > Processings > Sharpening
    w = d.find(r"^Sharpening$", 20)
    d.check(w, "Tools > Processings > Sharpening opened no window")
    at_rest(d)
    w.activate()
    d.key("Return")  # Apply
    d.check(titled(d, r"- photo\.png\* \("), "Apply did not change the picture")
    at_rest(d)
    w.activate()
    d.key("Escape")
    d.check(d.gone(r"^Sharpening$", 10), "the Sharpening window stays after Escape")
    to_macros(d)
    d.key("ctrl+a", "ctrl+c")
    text = [""]
    d.check(wait_for(lambda: text.__setitem__(0, clipboard_text(d)) or "Sharpening(" in text[0], 10),
            "the Macros window's text copied holds no Sharpening:\n%s" % text[0])
    rect, sharp = text[0].find("AddRect("), text[0].find("Sharpening(")
    d.check(0 <= rect < sharp, "the recording holds no rectangle before the Sharpening:\n%s" % text[0])

    # Help! is a command on the Macros window's bar itself: Alt+H chooses it at once, as its
    # click does (no help file ships, so a box says that help could not be started)
    before = set(w.id for w in d.windows(r"^Lumivex$"))
    to_macros(d)
    time.sleep(0.3)
    d.key("alt+h")
    box = wait_for(lambda: [w for w in d.windows(r"^Lumivex$") if w.id not in before], 10)
    d.check(box, "Alt+H in the Macros window brought up no box (%s)" % d.titles())
    box[0].activate()
    d.key("Return")
    d.check(d.gone(r"^Lumivex$", 5), "the box after Alt+H in the Macros window stays after Return")


def macro_text(d):
    """The Macros window's whole text, copied to the clipboard."""
    to_macros(d)
    d.key("ctrl+a", "ctrl+c")
    text = [None]
    wait_for(lambda: text.__setitem__(0, clipboard_text(d)) or text[0] is not None, 10)
    return text[0] or ""


@journey
def a_pattern_asked_for_on_apply_is_recorded(d):
    """Tools > Fill area > Pattern applied before a pattern was chosen: the run asks for the file
    (the Open dialog). Cancelled there, the picture stays and nothing is recorded; given the file,
    the layer is filled with it and the Macros window records the fill with that file (it wrote
    Pattern(0,"") as Apply was pressed, and the macro stopped at that line). The macro saved and
    played on a copy of the picture fills it alike (PNG read with PIL)."""
    folder = d.program_folder()
    photo = d.fixture("photo.png", "-size", "120x90", "-seed", "5", "plasma:fractal", "-depth", "8")
    copy = os.path.join(d.work, "copy.png")
    shutil.copy(photo, copy)
    os.makedirs(os.path.join(d.work, "pat dir"))
    motif = d.fixture("pat dir/motif 1.png", "-size", "16x12", "gradient:red-blue", "-depth", "8")
    byhand, replayed = (os.path.join(d.work, n) for n in ("byhand.png", "replayed.png"))

    d.start(photo, folder=folder)
    d.main_window(60)
    d.check(shows(d, load_rgb(photo), timeout=30), "the picture did not open")
    dismiss_splash(d)
    d.find(r"^Macros$", 20)  # open at start, recording

    to_main(d)
    d.menu("t", *(["Down"] * 4), "Return", "p")  # Tools > Fill area > Pattern
    w = d.find(r"^Pattern Fill\s*$", 20)
    d.check(w, "Tools > Fill area > Pattern opened no window")
    d.xdo("windowmove", str(w.id), "900", "900")  # off the picture
    wait_for(lambda: w.rect()[1] > 800, 5)
    at_rest(d)

    def apply_and_answer(path):
        """Apply; the Open dialog it brings up answered with the path, or cancelled (None)."""
        w.activate()
        d.check(wait_for(lambda: getattr(d.active_window(), "id", None) == w.id, 5), "Pattern Fill does not come forward")
        d.key("Return")  # Apply
        d.check(d.find(r"^Open$", 20), "Apply with no pattern chosen opened no Open dialog")
        time.sleep(0.4)
        if path:
            d.type(path)
        d.key("Return" if path else "Escape")
        d.check(d.gone(r"^Open$", 10), "the Open dialog stays after %s" % (path or "Escape"))
        at_rest(d)

    apply_and_answer(None)
    time.sleep(0.5)
    d.check(titled(d, r"- photo\.png \("), "the cancelled fill marked the picture changed (%r)" % main_title(d))
    text = macro_text(d)
    d.check("Pattern(" not in text, "the fill cancelled in the Open dialog was recorded:\n%s" % text)

    apply_and_answer(motif)
    d.check(titled(d, r"- photo\.png\* \("), "the fill did not mark the picture changed (%r)" % main_title(d))
    save_picture(d, byhand)
    filled = load_rgb(byhand)
    d.check(not np.array_equal(filled, load_rgb(photo)), "the pattern fill left the picture as it was")
    text = macro_text(d)
    statement = 'Pattern(0,"%s");' % motif
    d.check(text.count("Pattern(") == 1 and statement in text,
            "the Macros window does not hold the fill once as %s:\n%s" % (statement, text))

    macros_menu(d, "f", "a")
    pick(d, "Save As", "patterned")
    d.check(wait_for(lambda: os.path.exists(os.path.join(folder, "Macroses", "patterned.cmd")), 10),
            "the macro was not saved")
    open_picture(d, copy, "120x90")
    play(d, "patterned", r"- copy\.png\* \(120x90\)", byhand)
    save_picture(d, replayed)
    same_pixels(d, byhand, replayed, "the macro played on a copy")


@journey
def frames_named_with_letters_beyond_ascii(d):
    """A macro that saves frames of a sequence under a base name of letters beyond ASCII
    ("Grüße", cut to its first five letters, "Fränkenstein"): the frames' names are those
    letters whole, numbered, each file a bitmap (read by ImageMagick)."""
    photo = d.fixture("photo.png", "-size", "80x60", "-seed", "3", "plasma:fractal", "-depth", "8")
    out = os.path.join(d.work, "frames")
    os.makedirs(out)
    folder = d.program_folder()
    script = 'BeginDIBSeq("%s/Grüße");\r\nAddToDIBSeq();\r\nAddToDIBSeq();\r\nEndDIBSeq();\r\n' \
             'BeginDIBSeq("%s/Fränkenstein");\r\nAddToDIBSeq();\r\nEndDIBSeq();\r\n' % (out, out)
    os.makedirs(os.path.join(folder, "Macroses"), exist_ok=True)
    with open(os.path.join(folder, "Macroses", "frames.cmd"), "wb") as f:
        f.write(script.encode("utf-8") + b"\0")
    d.start(photo, folder=folder)
    d.main_window(60)
    d.check(shows(d, load_rgb(photo), timeout=30), "the picture did not open")
    dismiss_splash(d)
    d.find(r"^Macros$", 20)
    macros_menu(d, "f", "r")
    pick(d, "Load and Run", "frames")
    want = ["Fränk001.DIB", "Grüße001.DIB", "Grüße002.DIB"]
    names = []
    d.check(wait_for(lambda: names.__setitem__(slice(None), sorted(os.listdir(os.fsencode(out)))) or
                     len(names) == len(want), 30), "the macro wrote %r" % names)
    d.check(names == [n.encode("utf-8") for n in want], "the frames are named %r, not %r" % (names, want))
    for n in want:
        kind = subprocess.run(["identify", "-format", "%m %wx%h", os.path.join(out, n)], capture_output=True,
                              text=True).stdout
        d.check(re.fullmatch(r"BMP\d? 80x60", kind), "%s is %r to ImageMagick" % (n, kind))


if __name__ == "__main__":
    run(__file__)
