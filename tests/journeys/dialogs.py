"""Effect windows and name fields as a new user meets them: each effect's window is captioned
with the effect's name, replaces the one opened before, closes with Escape and with its close
box and keeps the settings file's values; the Curves window's tool buttons show their
pictures, the Calculator's error box its icon; Ctrl+A in a field selects what is there, so a typed path replaces it and Return
opens it, and what a field selects is the selection other programs paste with the middle button,
which pastes theirs into a field; another program's Latin-1 text pastes into a name field with
its accented letters; a name in a folder that is not there is refused aloud;
the New image, Open and Monitor gamma dialogs come up centred over the main window, and Tab from one of its fields to
the next selects it, so the size typed is the size made, and Ctrl+Z takes back a whole edit of a
field, not its last character; the Open dialog's type list scrolls
with the wheel and its scroll bar and stays down, and Info on a TGA file shows the information
in a box of its own. In the Preferences sheet Alt and an underlined letter acts on the page's
control. A busy program takes a Return typed
into an effect's window and its close box pressed right after in the order they came. The
Select color window opened from the New image dialog gives the keys back to the dialog. The
angle dials of Rotate and Drop Shadow point the way the picture turns and the shadow falls. The
Numeric Transform dialog's group frames stop at the check boxes that title them. In the
Preferences a colour swatch reached with Tab opens with Space, and Tab takes OK before Cancel.
The Color/dither options dialog's Result box shows its verdict's icon. The About box shows the
program's icon. Help that cannot start (no help file ships) says so: F1 in the main window, the
Monitor gamma and Open with Lumivex dialogs' Help, F1 on a submenu of File, the Macros window's
Help! and F1 on a control of the Preferences. A right click in an edit field (Image Size's
Width) opens the field's own menu: Select All and Copy put its text on the clipboard, Paste puts
another program's number in, and the height follows."""
import os
import re
import signal
import subprocess
import time

import numpy as np

from lvjourney import clipboard_text, dismiss_splash, find_picture, journey, load_rgb, run, start_shown, wait_for


def ini_value(path, section, key):
    """A key of the settings file as written there (None when absent)."""
    current = None
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.strip()
            m = re.match(r"^\[(.*)\]$", line)
            if m:
                current = m.group(1).lower()
            elif current == section.lower() and "=" in line:
                k, v = line.split("=", 1)
                if k.strip().lower() == key.lower():
                    return v.strip()
    return None


def white_field(a, min_width=25, min_height=8):
    """The centre (x, y) of the topmost white field at least min_width wide whose right end is
    white for min_height rows: an edit field (its text at the left) among labels, check boxes
    and the buttons' white edges."""
    white = np.all(a == 255, axis=2)
    for y in range(white.shape[0] - min_height):
        row = white[y]
        x = 0
        while x < row.size:
            if not row[x]:
                x += 1
                continue
            end = x
            while end < row.size and row[end]:
                end += 1
            if end - x >= min_width and white[y:y + min_height, end - 6:end].all():
                return ((x + end) // 2, y + min_height // 2)
            x = end
    return None


def shown(d, w, before, timeout=10):
    """The new window `w` as it shows once painted and standing still. Until the program paints
    it, a mapped window shows what was on the screen there (`before`, a grab of the screen from
    before it opened), which may hold another dialog's white fields."""
    last = [None]

    def ready():
        a = w.grab()
        x, y, width, height = w.rect()
        ok = (last[0] is not None and np.array_equal(a, last[0]) and
              not np.array_equal(a, before[y:y + height, x:x + width]))
        last[0] = a
        return ok
    d.check(wait_for(ready, timeout, step=0.2), "the %s window is not painted" % w.title())
    return last[0]


def to_main(d, main):
    """A click on the empty workspace: the keys go to the main window."""
    x, y, w, h = main.rect()
    d.click(x + w * 2 // 3, y + h * 4 // 5)


def menu_from_main(d, main, *path):
    to_main(d, main)
    d.menu(*path)


def centred_over(d, main, dlg, what):
    """A modal dialog comes up centred over the main window, not on its menus in a corner."""
    (mx, my, mw, mh), (x, y, w, h) = main.frame_rect(), dlg.frame_rect()
    d.check(abs((x + w // 2) - (mx + mw // 2)) <= 6 and abs((y + h // 2) - (my + mh // 2)) <= 6,
            "%s is at %s, not centred over the main window at %s" % (what, (x, y, w, h), (mx, my, mw, mh)))


@journey
def effect_windows_and_name_fields(d):
    pic = d.fixture("colours.png", "-size", "160x120", "-depth", "8", "-define", "png:color-type=2",
                    "gradient:red-blue")
    other = d.fixture("other.png", "-size", "90x60", "-depth", "8", "-define", "png:color-type=2",
                      "xc:#00C000")
    folder = d.program_folder()
    ini = os.path.join(folder, "lvex50.INI")
    with open(ini, "a", encoding="latin-1") as f:
        f.write("\n[Blur_IIR]\nradius=100\nhor=1\nver=1\n")
    d.start(pic, folder=folder)
    main = d.main_window(60)
    if wait_for(lambda: d.popups(100), 5):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)

    # each effect's window bears its name; the next effect's window takes its place
    menu_from_main(d, main, "t", "p", "Return")
    d.find(r"^Gaussian Blur$")
    menu_from_main(d, main, "i", "a", "b")
    bc = d.find(r"^Brightness/Contrast$")
    d.check(d.gone(r"^Gaussian Blur$", 5), "the Gaussian Blur window stays beside Brightness/Contrast")
    d.check(wait_for(lambda: ini_value(ini, "Blur_IIR", "radius") == "100", 5),
            "the Gaussian Blur closed with radius=%r, not the settings file's 100"
            % ini_value(ini, "Blur_IIR", "radius"))

    # Escape closes a tool window
    bc.activate()
    d.key("Escape")
    d.check(d.gone(r"^Brightness/Contrast$", 5), "Escape leaves the Brightness/Contrast window open")

    # so does the close box at the right end of its caption
    menu_from_main(d, main, "i", "a", "h")
    hs = d.find(r"^Hue/Saturation$")
    x, y, w, h = hs.rect()
    d.click(x + w - 13, y + 12)
    d.check(d.gone(r"^Hue/Saturation$", 5), "a click on the close box leaves the Hue/Saturation window open")

    # the Curves window's tool buttons (pipettes, histograms, arrows, at its right beside the
    # curve) show their pictures below a style list one row high, not blank faces
    before = d.grab()
    menu_from_main(d, main, "i", "a", "c", "Return")
    curves = d.find(r"^Curves$")
    a = shown(d, curves, before)
    h, w = a.shape[:2]
    column = a[int(h * 0.12):int(h * 0.6), int(w * 0.81):]
    ink = int(np.all(column < 40, axis=2).sum())
    d.check(ink >= 600, "the Curves window's tool buttons are blank (%d dark pixels beside the curve)" % ink)
    curves.activate()
    d.key("Escape")
    d.check(d.gone(r"^Curves$", 5), "Escape leaves the Curves window open")

    # the Calculator started with nothing picked: its error box shows the program's icon
    menu_from_main(d, main, "t", "c")
    calc = d.find(r"^Calculator$")
    time.sleep(0.5)
    calc.activate()
    before = d.grab()
    d.key("alt+s")
    err = d.find(r"^Calculator Error$")
    a = shown(d, err, before).astype(int)
    icon = a[28:84, 8:72]  # below the caption, left of the text
    coloured = int((np.abs(icon[..., 0] - icon[..., 1]) + np.abs(icon[..., 1] - icon[..., 2]) > 60).sum())
    d.check(coloured >= 100, "the Calculator's error box shows no icon (%d coloured pixels at its left)" % coloured)
    err.activate()
    d.key("Return")
    d.check(d.gone(r"^Calculator Error$", 5), "Return leaves the Calculator's error box open")
    calc.activate()
    d.key("Escape")
    d.check(d.gone(r"^Calculator$", 5), "Escape leaves the Calculator window open")

    # Filter Size: Ctrl+A takes the whole field, the value typed is what the window leaves
    before = d.grab()
    menu_from_main(d, main, "t", "p", "Return")
    blur = d.find(r"^Gaussian Blur$")
    bx, by, _, _ = blur.rect()
    field = white_field(shown(d, blur, before))
    d.check(field, "no Filter Size field in the Gaussian Blur window")
    # the window active first, as a user sees it before clicking into it: the click is then
    # the field's, not one that only brings the window forward
    blur.activate()
    d.click(bx + field[0], by + field[1])
    d.key("ctrl+a")
    d.type("25")
    d.key("Escape")
    d.check(d.gone(r"^Gaussian Blur$", 5), "Escape leaves the Gaussian Blur window open")
    d.check(wait_for(lambda: ini_value(ini, "Blur_IIR", "radius") == "250", 5),
            "Filter Size 25 after Ctrl+A left radius=%r" % ini_value(ini, "Blur_IIR", "radius"))
    # opened again, it starts from what it left
    menu_from_main(d, main, "t", "p", "Return")
    blur = d.find(r"^Gaussian Blur$")
    blur.activate()
    written = os.stat(ini).st_mtime_ns
    d.key("Escape")
    d.check(d.gone(r"^Gaussian Blur$", 5), "Escape leaves the second Gaussian Blur window open")
    wait_for(lambda: os.stat(ini).st_mtime_ns != written, 3)  # written as it closes
    d.check(ini_value(ini, "Blur_IIR", "radius") == "250",
            "the Gaussian Blur opened again left radius=%r, not the 250 it started from"
            % ini_value(ini, "Blur_IIR", "radius"))

    # the field's text selected is the selection another program pastes with the middle button
    # (xclip reads it); another program's selection is pasted where the middle button clicks
    def primary():
        r = subprocess.run(["xclip", "-o", "-selection", "primary"], env=d.env, capture_output=True, timeout=20)
        return r.stdout.decode("latin-1") if r.returncode == 0 else ""

    menu_from_main(d, main, "t", "p", "Return")
    blur = d.find(r"^Gaussian Blur$")
    blur.activate()
    bx, by, _, _ = blur.rect()
    d.click(bx + field[0], by + field[1])
    d.key("ctrl+a")
    d.check(wait_for(lambda: primary() == "25.0", 5),
            "Ctrl+A in Filter Size left the selection another program reads %r, not its 25.0" % primary())
    theirs = os.path.join(d.work, "primary.txt")
    with open(theirs, "w") as f:
        f.write("3")
    holder = subprocess.Popen(["xclip", "-quiet", "-selection", "primary", "-i", theirs], env=d.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        d.check(wait_for(lambda: primary() == "3", 10), "xclip does not hold the PRIMARY selection")
        d.key("BackSpace")  # the window writes an emptied field as 0.0
        # the middle button at the field's left end, before the 0.0: 30.0
        white = np.all(blur.grab()[field[1] - 4] == 255, axis=1)  # the field's top row, above the text
        left = field[0]
        while left > 0 and white[left - 1]:
            left -= 1
        d.click(bx + left + 2, by + field[1], button=2)
        d.key("Escape")
        d.check(d.gone(r"^Gaussian Blur$", 5), "Escape leaves the third Gaussian Blur window open")
        d.check(wait_for(lambda: ini_value(ini, "Blur_IIR", "radius") == "300", 5),
                "a middle click before the 0.0 of Filter Size with 3 selected elsewhere left radius=%r"
                % ini_value(ini, "Blur_IIR", "radius"))
    finally:
        holder.kill()
        holder.wait()

    # the Open dialog's name field: a name typed, Ctrl+A, a path typed over it, Return opens it
    to_main(d, main)
    d.key("ctrl+o")
    d.find(r"^Open$")
    d.type("nothing.png")
    d.key("ctrl+a")
    d.type(other)
    d.key("Return")
    d.check(d.gone(r"^Open$", 5), "Return on a path typed over the name left the Open dialog open (%s)"
            % d.titles())
    # as long as the other journeys wait for a picture opened: a loaded machine takes its time
    d.check(wait_for(lambda: np.all(d.grab() == (0, 0xC0, 0), axis=2).sum() >= 80 * 50, 20),
            "the picture opened does not show")

    # a name in a folder that is not there: the dialog says so and stays
    to_main(d, main)
    d.key("ctrl+o")
    centred_over(d, main, d.find(r"^Open$"), "the Open dialog")
    d.type("/no/such/folder/x.png")
    d.key("Return")
    d.check(wait_for(lambda: len(d.windows(r"^Open$")) >= 2, 5), "Return on a missing folder said nothing")
    d.key("Return")
    d.check(wait_for(lambda: len(d.windows(r"^Open$")) == 1, 5), "the message stays after Return")
    d.key("Escape")
    d.check(d.gone(r"^Open$", 5), "the Open dialog stays after Escape")

    # the Open dialog's type list, dropped: the wheel and its scroll bar's up arrow move it and
    # it stays down (a press on the bar closed it, the wheel went by it); Info on a TGA file
    # then shows the file's information in a box of its own, the dialog keeps its title
    tga = d.fixture("info.tga", "-size", "64x48", "xc:#3060C0")
    to_main(d, main)
    d.key("ctrl+o")
    dlg = d.find(r"^Open$")
    time.sleep(0.4)
    d.type(os.path.dirname(tga) + "/")
    d.key("Return")  # to the folder of the TGA
    time.sleep(0.5)
    d.key("alt+t", "F4")
    dropped = wait_for(lambda: [w for w in d.menus(40) if w.rect()[1] > dlg.rect()[1]], 5)
    d.check(dropped, "F4 on Files of type drops no list")
    types = dropped[0]
    x, y, w, h = types.rect()

    def bar():  # the list's scroll bar: the thumb moves with the list, the pointer leaves it be
        return d.grab((x + w - 17, y + 1, 16, h - 2))

    def moved(before, what):
        d.check(wait_for(lambda: types.mapped() and not np.array_equal(bar(), before), 5),
                "the dropped type list %s after %s" % ("did not scroll" if types.mapped() else "closed", what))
        return bar()

    at = bar()
    d.move(x + w - 9, y + h // 2)
    d.xdo("click", "5")  # the wheel turned down a notch
    at = moved(at, "the wheel")
    d.click(x + w - 9, y + 9)
    moved(at, "a click on its scroll bar's up arrow")
    d.key("Escape")
    d.check(wait_for(lambda: not types.mapped(), 5), "Escape leaves the type list down")
    d.key("alt+t", "Home", "t")  # "tgacodec Files (*.TGA)", the first type after it that starts with t
    time.sleep(0.5)
    dx, dy = dlg.rect()[:2]
    d.click(dx + 40, dy + 69)  # the first file listed: info.tga
    time.sleep(0.3)
    d.click(dx + 155, dy + 341)  # Info
    d.check(wait_for(lambda: d.windows(r"^Image Info$"), 5), "Info on a TGA file shows no information box (%s)"
            % d.titles())
    d.check(d.windows(r"^Open$"), "the Open dialog lost its title to the information (%s)" % d.titles())
    box = d.find(r"^Image Info$").grab()
    # both lines, the format's and the size's: two runs of rows with dark text right of the
    # icon, between the caption and the button
    h, w = box.shape[:2]
    dark = (box[20:int(h * 0.6), int(w * 0.3):int(w * 0.97)] < 64).all(axis=2).any(axis=1)
    lines = np.count_nonzero(dark[1:] & ~dark[:-1]) + int(dark[0])
    d.check(lines == 2, "the information box shows %d lines of text, not the two" % lines)
    d.key("Return")
    d.check(d.gone(r"^Image Info$", 5), "Return leaves the information box open")
    d.key("Escape")
    d.check(d.gone(r"^Open$", 5), "the Open dialog stays after Escape")

    # a module's own dialog box (Options > Monitor Gamma...) comes up centred as well
    to_main(d, main)
    d.menu("o", "t", "Return")  # Moni&tor Gamma... (Save &Tools On Desktop shares the key)
    centred_over(d, main, d.find(r"^Monitor gamma$"), "the Monitor gamma dialog")
    d.key("Escape")
    d.check(d.gone(r"^Monitor gamma$", 5), "the Monitor gamma dialog stays after Escape")

    # New image: the width typed, Tab, the height typed over the one shown (which the dialog
    # writes again as the width field is left), Return
    to_main(d, main)
    d.key("ctrl+n")
    centred_over(d, main, d.find(r"^New image$"), "the New image dialog")
    d.type("150")
    d.key("Tab")
    d.type("200")
    d.key("Return")
    d.check(d.gone(r"^New image$", 5), "Return left the New image dialog open")
    d.check(wait_for(lambda: "(150x200)" in main.title(), 10),
            "the new image is not 150 x 200 (the main window says %r)" % main.title())

    # the height typed, then rubbed out with Backspace: Ctrl+Z brings all of it back at once
    to_main(d, main)
    d.key("ctrl+n")
    d.find(r"^New image$")
    d.type("120")
    d.key("Tab")
    d.type("240")
    d.key("BackSpace", "BackSpace", "BackSpace", "ctrl+z", "Return")
    d.check(d.gone(r"^New image$", 5), "Return left the second New image dialog open")
    d.check(wait_for(lambda: "(120x240)" in main.title(), 10),
            "Ctrl+Z after three Backspaces did not bring the height 240 back: the main window says %r"
            % main.title())


def focused_field_text(d):
    """What the focused field shows, as its text copied to the clipboard reads."""
    d.key("Home", "shift+End", "ctrl+c")
    got = []
    wait_for(lambda: got.append(clipboard_text(d)) or got[-1], 5)
    return got[-1]


@journey
def another_programs_latin1_text_pastes_as_its_letters(d):
    """Another program's text offered only as STRING (Latin-1 bytes) pastes into the Open
    dialog's name field with its accented letters, not with replacement marks."""
    d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    theirs = os.path.join(d.work, "latin1.txt")
    with open(theirs, "wb") as f:
        f.write("caf\u00e9 na\u00efve".encode("latin-1"))
    holder = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "STRING", "-i", theirs],
                              env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        d.check(wait_for(lambda: clipboard_text(d) == "caf\u00e9 na\u00efve", 10), "xclip does not hold the CLIPBOARD")
        main.activate()
        time.sleep(0.3)
        d.key("ctrl+o")
        d.find(r"^Open$", 10)
        time.sleep(0.4)
        d.key("ctrl+v")
        # the field's text copied: read once the copy took the clipboard from xclip (which
        # then ends), so that what is read is the program's
        d.key("Home", "shift+End", "ctrl+c")
        d.check(wait_for(lambda: holder.poll() is not None, 10), "Ctrl+C in the name field left xclip the CLIPBOARD")
        got = []
        wait_for(lambda: got.append(clipboard_text(d).encode("latin-1").decode("utf-8", "replace")) or got[-1], 5)
        d.check(got[-1] == "caf\u00e9 na\u00efve",
                "another program's Latin-1 text \"caf\u00e9 na\u00efve\" pasted into the name field as %r" % got[-1])
        d.key("Escape")
        d.check(d.gone(r"^Open$", 5), "the Open dialog stays after Escape")
    finally:
        holder.kill()
        holder.wait()


@journey
def a_refused_resolution_gives_way_to_the_one_in_use(d):
    """In the New image dialog a custom resolution of 0 cannot be used: once the field is left
    it shows the resolution in use again, across and down."""
    d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    main.activate()
    time.sleep(0.3)
    d.key("ctrl+n")
    d.find(r"^New image$", 10)
    time.sleep(0.5)
    d.key("alt+u")  # Custom
    for label, key in (("Horizontal", "alt+h"), ("Vertical", "alt+v")):
        d.key(key)
        time.sleep(0.2)
        held = focused_field_text(d)
        d.check(held.isdigit() and int(held) > 0, "the %s resolution shows %r" % (label, held))
        d.key("Home", "shift+End")
        d.type("0")
        d.key("Tab")
        time.sleep(0.3)
        d.key(key)
        time.sleep(0.2)
        shown = focused_field_text(d)
        d.check(shown == held, "after 0 typed and the field left the %s resolution shows %r, not %r in use"
                % (label, shown, held))
    d.key("Escape")
    d.check(d.gone(r"^New image$", 5), "the New image dialog stays after Escape")


@journey
def preferences_access_keys(d):
    """In the Preferences sheet Alt and a control's underlined letter acts on it, as in any
    dialog: Alt+C ticks "Copy/Cut active layer only", Alt+E picks "Empty Clipboard When Exit";
    OK keeps both, and the program writes them at its end."""
    p = d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    ini = p.ini
    d.check(ini_value(ini, "LoadOptions", "Copy/CutActiveLayerOnly") in (None, "0")
            and ini_value(ini, "LoadOptions", "EmptyClipboardOnExit") in (None, "0"),
            "the shipped settings already tick the two choices")
    main.activate()
    d.key("ctrl+k")
    d.find(r"^Preferences$", 10)
    time.sleep(0.6)  # the sheet takes the keyboard focus
    d.key("alt+c")
    d.key("alt+e")
    d.key("Return")
    d.check(d.gone(r"^Preferences$", 5), "Return left the Preferences open")
    main.close_box()
    for _ in range(4):
        if p.wait_exit(3) is not None:
            break
        for w in d.windows(r"^Lumivex$"):
            w.activate()
            d.key("n")
    d.check(p.wait_exit(30) == 0, "the program did not end with status 0 when its window closed")
    held = [ini_value(ini, "LoadOptions", k) for k in ("Copy/CutActiveLayerOnly", "EmptyClipboardOnExit")]
    d.check(held == ["1", "1"], "after Alt+C, Alt+E and OK the settings file holds %r for the two choices" % (held,))


@journey
def return_then_the_close_box_while_busy(d):
    """Return in the Gaussian Blur window applies the blur; its close box pressed right after
    comes second. The program is held stopped while the two come, as a busy program leaves them
    waiting: the close box must not overtake the Return and close the window unapplied. (While
    the blur runs, its window is disabled, and a close box pressed meanwhile does nothing, as a
    click on a disabled window: the window then closes by its close box pressed again.)"""
    path = d.fixture("photo.png", "-seed", "5", "-size", "320x240", "plasma:fractal", "-depth", "8")
    p = d.start(path)
    main = d.main_window(60)
    photo = load_rgb(path)
    at = wait_for(lambda: find_picture(d.grab((0, 0, 800, 600)), photo[:, :100]), 60)
    d.check(at, "the picture did not show")
    before = d.grab()
    menu_from_main(d, main, "t", "p", "Return")
    blur = d.find(r"^Gaussian Blur$")
    shown(d, blur, before)
    blur.activate()
    time.sleep(0.5)  # the activation taken
    os.kill(p.pid, signal.SIGSTOP)
    try:
        d.key("Return")
        blur.close_box()
        time.sleep(0.3)
    finally:
        os.kill(p.pid, signal.SIGCONT)
    x, y = at
    d.check(wait_for(lambda: not find_picture(d.grab((x, y, 320, 240)), photo[:, :100]), 10),
            "the picture is not blurred: the close box went before the Return typed first")
    for _ in range(3):
        if d.gone(r"^Gaussian Blur$", 2):
            break
        blur.close_box()
    d.check(d.gone(r"^Gaussian Blur$", 5), "the Gaussian Blur window stays after its close box")
    d.check(p.alive(), "the program ended")



@journey
def the_colour_window_of_a_modal_dialog_gives_the_keys_back_to_it(d):
    """File > New's background swatch opens the Select color window, which takes the dialog keys
    while the New image dialog runs under it: Tab to a field, a value typed, Tab to the next,
    Escape for Close, and the swatch shows the colour. Closed, it leaves the New image dialog active with
    the keys: Alt+F opens no menu of the main window under it, and Escape closes the dialog."""
    d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    main.activate()
    time.sleep(0.3)
    d.key("ctrl+n")
    box = d.find(r"^New image$", 10)
    time.sleep(0.5)
    x, y, _, _ = box.rect()
    d.click(x + 292, y + 163)  # the background colour's swatch
    d.find(r"^Select color$", 10)
    time.sleep(0.5)
    for k in ("Tab", "0", "Tab", "0", "Tab"):  # to Red, 0, to Green, 0
        d.type(k) if k == "0" else d.key(k)
        time.sleep(0.2)
    d.key("Escape")  # Close
    d.check(d.gone(r"^Select color$", 10), "Escape did nothing in the Select color window")
    swatch = d.grab((x + 286, y + 158, 12, 10)).reshape(-1, 3)
    d.check((swatch == (0, 0, 255)).all(axis=1).mean() > 0.9,
            "the background swatch is not the blue typed in the Select color window (%s)"
            % (swatch[len(swatch) // 2],))
    d.check(wait_for(lambda: (d.active_window() or main).id == box.id, 5),
            "after the Select color window closed the active window is %r, not the New image dialog"
            % (d.active_window() and d.active_window().title()))
    shown = len(d.menus())
    d.key("alt+f")
    time.sleep(0.5)
    d.check(len(d.menus()) == shown, "Alt+F opened the main window's File menu under the New image dialog")
    d.key("Escape")
    time.sleep(0.3)
    if len(d.menus()) > shown:
        d.key("Escape")
    d.check(d.gone(r"^New image$", 10), "the New image dialog stays after Escape")


@journey
def a_range_warning_holds_its_dialog(d):
    """An angle of 500 typed into Layer > Drop Shadow brings its range warning over the dialog,
    which the warning holds: a click on the dialog's Cancel does nothing until the warning is
    answered; then Escape closes the dialog and no warning is left behind."""
    pic = d.fixture("p.png", "-size", "200x150", "-seed", "5", "plasma:fractal", "-depth", "8")
    p, main, _ = start_shown(d, pic, load_rgb(pic))
    d.menu("l", "h")  # Drop Shadow...
    dlg = d.find(r"^Drop Shadow$", 10)
    time.sleep(0.5)
    d.key("alt+a", "End", "shift+Home")
    d.type("500")
    d.check(wait_for(lambda: d.windows(r"^Lumivex$"), 10), "no warning for an angle of 500")
    x, y, _, _ = dlg.rect()
    d.click(x + 121, y + 213)  # the dialog's Cancel
    time.sleep(0.8)
    d.check(d.windows(r"^Drop Shadow$"), "Cancel of the dialog under its warning closed the dialog")
    d.check(d.windows(r"^Lumivex$"), "the warning went with a click on the dialog under it")
    d.windows(r"^Lumivex$")[-1].activate()
    d.key("Return")
    d.check(d.gone(r"^Lumivex$", 10), "the warning stays after Return")
    time.sleep(0.3)
    d.key("Escape")
    d.check(d.gone(r"^Drop Shadow$", 10), "Escape did not close the Drop Shadow dialog")
    d.check(not d.windows(r"^Lumivex$"), "a warning is left behind")
    d.check(p.alive(), "the program ended")


DIAL_HAND = (0, 0, 160)  # the hand of an angle dial


def dial_hand(dlg):
    """The hand of the dialog's angle dial: its middle and its width and height on the screen."""
    a = dlg.grab()
    ys, xs = np.nonzero(np.all(a == DIAL_HAND, axis=2))
    return (float(xs.mean()), float(ys.mean()), int(np.ptp(xs)), int(np.ptp(ys))) if len(xs) else None


@journey
def the_angle_dials_point_the_way_things_turn(d):
    """The angle dials read as a compass, the way the picture goes: Image > Rotate > Rotate
    Numeric with 90 degrees clockwise points the dial's hand to the right, counterclockwise to the
    left; in Layer > Drop Shadow an angle of 0 points it up, where the shadow falls, and 90 to the
    right. The spin buttons beside Drop Shadow's fields step them."""
    pic = d.fixture("p.png", "-size", "200x150", "-seed", "5", "plasma:fractal", "-depth", "8")
    p, main, _ = start_shown(d, pic, load_rgb(pic))
    d.menu("i", "r", "n")  # Rotate Numeric...
    dlg = d.find(r"^Rotate$", 10)
    time.sleep(0.5)
    d.key("ctrl+a")
    d.type("90")
    hands = {}
    d.check(wait_for(lambda: hands.setdefault("cw", dial_hand(dlg)), 5), "the Rotate dialog shows no dial")
    d.key("alt+u")  # Counterclockwise
    d.check(wait_for(lambda: dial_hand(dlg) != hands["cw"] and hands.setdefault("ccw", dial_hand(dlg)), 5),
            "the dial stays as it was after Counterclockwise")
    (cx, _, w, h), (ccx, _, _, _) = hands["cw"], hands["ccw"]
    d.check(w > 4 * max(h, 1) and cx > ccx + w // 2,
            "the dial's hand for 90 degrees clockwise is not to the right of the one for counterclockwise: %r, %r"
            % (hands["cw"], hands["ccw"]))
    d.key("Escape")
    d.check(d.gone(r"^Rotate$", 10), "Escape did not close the Rotate dialog")
    d.menu("l", "h")  # Drop Shadow...
    dlg = d.find(r"^Drop Shadow$", 10)
    time.sleep(0.5)
    for angle in ("0", "90", "180", "270"):
        d.key("alt+a", "End", "shift+Home")
        d.type(angle)
        time.sleep(0.5)
        hands[angle] = dial_hand(dlg)
    d.check(hands["0"][3] > 4 * max(hands["0"][2], 1) and hands["0"][1] < hands["180"][1] - hands["0"][3] // 2,
            "the Drop Shadow dial's hand for 0 does not point up: %r (180: %r)" % (hands["0"], hands["180"]))
    d.check(hands["90"][2] > 4 * max(hands["90"][3], 1) and hands["90"][0] > hands["270"][0] + hands["90"][2] // 2,
            "the Drop Shadow dial's hand for 90 does not point right: %r (270: %r)" % (hands["90"], hands["270"]))
    # the Distance field's spin buttons step it: twice up changes it, twice down gives it back
    x, y, _, _ = dlg.rect()
    field = lambda: d.grab((x + 130, y + 60, 28, 12))
    before = field()
    for _ in range(2):
        d.click(x + 169, y + 60)  # the upper arrow
        time.sleep(0.2)
    d.check(wait_for(lambda: not np.array_equal(field(), before), 5), "the Distance spin's upper arrow did nothing")
    for _ in range(2):
        d.click(x + 169, y + 67)  # the lower arrow
        time.sleep(0.2)
    d.check(wait_for(lambda: np.array_equal(field(), before), 5),
            "the Distance spin's lower arrow did not step the field back")
    d.key("Escape")
    d.check(d.gone(r"^Drop Shadow$", 10), "Escape did not close the Drop Shadow dialog")
    d.check(p.alive(), "the program ended")


@journey
def space_opens_the_focused_colour_swatch(d):
    """Options > Preferences > Guides and Grid: Tab from the guides' two lists reaches the
    guide colour's swatch, and Space there opens the Select color window, as a click does."""
    d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    main.activate()
    time.sleep(0.3)
    d.menu("o", "p", "u")
    d.find(r"^Preferences$", 10)
    time.sleep(0.6)  # the sheet takes the keyboard focus
    d.key("Tab")
    time.sleep(0.2)
    d.key("Tab")  # the guides' style list, then the swatch
    time.sleep(0.2)
    d.key("space")
    d.check(wait_for(lambda: d.windows(r"^Select color$"), 10),
            "Space on the guide colour's swatch opened no Select color window (windows: %s)" % (d.titles(),))
    d.key("Escape")
    d.check(d.gone(r"^Select color$", 10), "Escape did not close the Select color window")

@journey
def tab_from_the_last_preference_reaches_ok_first(d):
    """In the Preferences sheet Tab goes along the buttons as they stand, OK before Cancel: on
    the Guides and Grid page a new number of subdivisions, Tab to the page tabs, Tab and Space
    press OK, and the program writes the number at its end."""
    p = d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    ini = p.ini
    main.activate()
    time.sleep(0.3)
    d.menu("o", "p", "u")
    d.find(r"^Preferences$", 10)
    time.sleep(0.6)  # the sheet takes the keyboard focus, on the guides' colour list
    # the guides' style list and swatch, the grid's two lists and swatch, the spacing and its
    # unit, then Subdivisions
    for _ in range(8):
        d.key("Tab")
        time.sleep(0.15)
    d.key("End", "shift+Home")
    d.type("7")
    for _ in range(2):  # the page tabs, then the first button
        d.key("Tab")
        time.sleep(0.2)
    d.key("space")
    d.check(d.gone(r"^Preferences$", 5), "Space after Tab left the Preferences open")
    main.close_box()
    for _ in range(4):
        if p.wait_exit(3) is not None:
            break
        for w in d.windows(r"^Lumivex$"):
            w.activate()
            d.key("n")
    d.check(p.wait_exit(30) == 0, "the program did not end with status 0 when its window closed")
    held = ini_value(ini, "Grid", "subdiv")
    d.check(held == "7", "after 7 typed, Tab, Tab and Space the settings file holds %r subdivisions: "
            "Tab went to Cancel before OK" % (held,))

SHADOW = (128, 128, 128)  # the frame line of a group box


@journey
def the_colour_options_result_shows_its_verdict_icon(d):
    """View > Color/Dither Options...: the Result box shows the verdict's icon left of its text."""
    pic = d.fixture("rgb.png", "-size", "160x120", "-depth", "8", "-define", "png:color-type=2",
                    "gradient:red-blue")
    d.start(pic)
    main = d.main_window(60)
    dismiss_splash(d)
    d.check(wait_for(lambda: d.windows(r"rgb\.png"), 20), "the picture's window does not open (%s)" % d.titles())
    before = d.grab()
    menu_from_main(d, main, "v", *(("Down",) * 13), "Return")
    dlg = d.find(r"^Color/dither options$")
    a = shown(d, dlg, before).astype(int)
    h, w = a.shape[:2]
    # the icon's place: inside the Result box's left edge, left of the verdict's text
    icon = a[int(h * 0.62):int(h * 0.8), int(w * 0.05):int(w * 0.155)]
    coloured = int((np.abs(icon[..., 0] - icon[..., 1]) + np.abs(icon[..., 1] - icon[..., 2]) > 60).sum())
    d.check(coloured >= 100, "the Result box shows no icon (%d coloured pixels left of its text)" % coloured)
    dlg.activate()
    d.key("Escape")
    d.check(d.gone(r"^Color/dither options$", 5), "Escape leaves the Color/dither options dialog open")


def lines_through_text(a, min_length=150):
    """The frame lines of the dialog's group boxes (runs of the shadow colour at least
    min_length wide, inside the window's own frame) that have text (black) on them or just
    above or below: a line drawn through a caption. Answers the lines found and those through
    text, as (row, left, right)."""
    grey = np.all(a == SHADOW, axis=2)
    grey[:, :6] = grey[:, -6:] = grey[-6:] = False  # the window's frame
    black = np.all(a == 0, axis=2)
    lines, through = [], []
    for y in range(grey.shape[0]):
        row = grey[y]
        x = 0
        while x < row.size:
            if not row[x]:
                x += 1
                continue
            end = x
            while end < row.size and row[end]:
                end += 1
            if end - x >= min_length:
                lines.append((y, x, end))
                if black[max(0, y - 4):y + 5, x:end].any():
                    through.append((y, x, end))
            x = end
    return lines, through


@journey
def the_numeric_transform_groups_keep_their_titles_clear(d):
    """Layer > Transform > Numeric Transform: each of the four groups is titled by its check box
    (Position, Scale, Skew, Rotate) on the group's top edge; the frame's line stops at the check
    box as at a caption, and does not run through the words."""
    pic = d.fixture("p.png", "-size", "160x120", "-seed", "3", "plasma:fractal", "-depth", "8")
    p, main, _ = start_shown(d, pic, load_rgb(pic))
    before = d.grab()
    d.menu("l", "t", "n")
    dlg = d.find(r"^Numeric Transform$", 10)
    a = shown(d, dlg, before)
    lines, through = lines_through_text(a)
    d.check(len(lines) >= 2, "the Numeric Transform dialog shows no group frames: %r" % (lines,))
    d.check(not through, "group frame lines run through the check boxes' captions at %r" % (through,))
    d.key("Escape")
    d.check(d.gone(r"^Numeric Transform$", 10), "Escape did not close the Numeric Transform dialog")
    d.check(p.alive(), "the program ended")


def coloured_pixels(a):
    """How many pixels of an RGB array are clearly coloured (an icon's, not grey text or faces)."""
    a = a.astype(int)
    return int((np.abs(a[..., 0] - a[..., 1]) + np.abs(a[..., 1] - a[..., 2]) > 60).sum())


@journey
def the_about_box_shows_the_program_icon(d):
    """Help > About...: the About box shows the program's icon at its top left, beside the
    product's name."""
    d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    before = d.grab()
    menu_from_main(d, main, "h", "a")
    about = d.find(r"^About Lumivex$")
    a = shown(d, about, before)
    icon = a[26:80, 4:56]  # below the caption, left of the texts
    got = coloured_pixels(icon)
    d.check(got >= 100, "the About box shows no icon (%d coloured pixels at its top left)" % got)
    about.activate()
    d.key("Return")
    d.check(d.gone(r"^About Lumivex$", 5), "Return leaves the About box open")


def help_box(d, before, what):
    """The box that says help could not be started: it comes up, shows its exclamation icon
    beside its text (not an empty box) and goes with Return."""
    box = d.find(r"^Lumivex$", 10)
    a = shown(d, box, before)
    got = coloured_pixels(a)
    d.check(got >= 100, "%s: the box that came up is empty (%d coloured pixels)" % (what, got))
    box.activate()
    d.key("Return")
    d.check(d.gone(r"^Lumivex$", 5), "%s: the box stays after Return" % what)


def help_button_says_so(d, main, keys, title, what):
    """The dialog the menu keys open: its Help (Alt+H) says help could not start, and Escape
    closes the dialog."""
    menu_from_main(d, main, *keys)
    dlg = d.find(r"^%s$" % title, 10)
    time.sleep(0.5)
    dlg.activate()
    before = d.grab()
    d.key("alt+h")
    help_box(d, before, "Help in the %s dialog" % what)
    dlg.activate()
    d.key("Escape")
    d.check(d.gone(r"^%s$" % title, 5), "Escape leaves the %s dialog open" % what)


@journey
def help_that_cannot_start_says_so(d):
    """No help file ships: F1 in the main window, Help in the Monitor Gamma dialog, F1 on the
    File menu's Export submenu, Help in the Open with Lumivex dialog and the Macros window's Help!
    each say that help could not be started, in a box with its icon; none passes in silence or
    shows an empty box."""
    pic = d.fixture("rgb.png", "-size", "80x60", "-depth", "8", "-define", "png:color-type=2",
                    "gradient:red-blue")
    p = d.start(pic)
    main = d.main_window(60)
    dismiss_splash(d)
    d.check(wait_for(lambda: d.windows(r"rgb\.png"), 20), "the picture's window does not open (%s)" % d.titles())

    # F1 in the main window
    to_main(d, main)
    time.sleep(0.3)
    before = d.grab()
    d.key("F1")
    help_box(d, before, "F1 in the main window")

    # Options > Monitor Gamma... > Help
    # (Moni&tor Gamma...: Save &Tools On Desktop shares the key)
    help_button_says_so(d, main, ("o", "t", "Return"), "Monitor gamma", "Monitor Gamma")

    # F1 on File > Export (a submenu)
    to_main(d, main)
    time.sleep(0.3)
    before = d.grab()
    d.menu("f", *(("Down",) * 7))
    time.sleep(0.3)
    d.key("F1")
    help_box(d, before, "F1 on File > Export")
    for _ in range(2):
        d.key("Escape")
        time.sleep(0.2)

    # Options > Associated File Types... > Help
    help_button_says_so(d, main, ("o", "a"), "Open with Lumivex", "Open with Lumivex")

    # the Macros window's Help!
    macros = d.find(r"^Macros$", 10)
    macros.activate()
    time.sleep(0.3)
    before = d.grab()
    macros.click(157, 25)  # "Help!", the last entry of its menu bar
    help_box(d, before, "Help! in the Macros window")
    d.check(p.alive(), "the program ended")


@journey
def f1_on_a_preference_says_help_cannot_start(d):
    """F1 on a control of the Preferences sheet asks for that control's pop-up help, on the
    General page and on the Slices page alike; no help file ships, so each time a box says that
    help could not be started, and the sheet stays."""
    p = d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    to_main(d, main)
    d.key("ctrl+k")
    sheet = d.find(r"^Preferences$", 10)
    time.sleep(0.6)  # the sheet takes the keyboard focus
    # General: the focus on "Copy/Cut active layer only" (ticked; the sheet is cancelled)
    # Slices (three pages on): the focus on "Show slice numbers"
    for page, keys, what in ((0, ("alt+c",), "General"), (3, ("ctrl+Tab",) * 3 + ("alt+n",), "Slices")):
        for k in keys:
            d.key(k)
            time.sleep(0.3)
        before = d.grab()
        d.key("F1")
        help_box(d, before, "F1 on a control of the Preferences' %s page" % what)
        d.check(bool(d.windows(r"^Preferences$")), "the Preferences went with the help box (%s)" % what)
        sheet.activate()
        time.sleep(0.3)
    d.key("Escape")
    d.check(d.gone(r"^Preferences$", 5), "Escape leaves the Preferences open")
    d.check(p.alive(), "the program ended")


@journey
def a_letter_two_labels_share_reaches_each_field(d):
    """Image Size underlines W in both "Width:" labels, over the pixels and over the print size:
    from the resolution, Alt+W reaches the pixel width, and again the print width, where 2 inches
    at 50 dots an inch make the picture 100 pixels wide (typed into the pixel width, 2 would
    make it 2)."""
    pic = d.fixture("shape.png", "-size", "200x150", "-seed", "7", "plasma:fractal", "-depth", "8")
    p, main, at = start_shown(d, pic, load_rgb(pic))
    main.activate()
    d.menu("i", "s")
    d.find(r"^Image Size$", 10).activate()
    time.sleep(0.3)
    d.key("alt+o", "ctrl+a")
    d.type("50")
    d.key("Tab", "alt+w", "alt+w", "ctrl+a")
    d.type("2")
    d.key("Return")
    d.check(d.gone(r"^Image Size$", 10), "the Image Size dialog stays after Return")
    d.check(wait_for(lambda: "(100x75)" in main.title(), 15),
            "2 inches typed after Alt+W twice made the picture %r, not 100 x 75" % main.title())
    d.check(p.alive(), "the program ended")


@journey
def an_edit_fields_menu_copies_and_pastes(d):
    """A right click in Image Size's Width opens the field's menu: Select All and Copy, chosen
    by their letters, put the width on the clipboard as another program (xclip) reads it; then
    another program's 100 chosen from the menu with Select All and Paste is the new width, and
    the height follows it (200 x 150 becomes 100 x 75)."""
    pic = d.fixture("field_menu.png", "-size", "200x150", "-seed", "5", "plasma:fractal", "-depth", "8")
    p, main, at = start_shown(d, pic, load_rgb(pic))
    main.activate()
    before = d.grab()
    d.menu("i", "s")
    dlg = d.find(r"^Image Size$", 10)
    spot = white_field(shown(d, dlg, before))
    d.check(spot, "no edit field shows in the Image Size dialog")
    x, y, _, _ = dlg.rect()

    def choose(letter, what):
        menus = len(d.menus())
        d.click(x + spot[0], y + spot[1], button=3)
        d.check(wait_for(lambda: len(d.menus()) > menus, 10),
                "a right click in the Width field opened no menu (%s)" % d.menu_lost(menus))
        d.key(letter)
        d.check(wait_for(lambda: len(d.menus()) == menus, 10), "%s left the field's menu open" % what)

    choose("a", "Select All")
    choose("c", "Copy")
    d.check(wait_for(lambda: clipboard_text(d) == "200", 10),
            "Select All and Copy from the Width field's menu left %r on the clipboard, not 200" % clipboard_text(d))

    theirs = os.path.join(d.work, "width.txt")
    with open(theirs, "w") as f:
        f.write("100")
    holder = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i", theirs],
                              env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        d.check(wait_for(lambda: clipboard_text(d) == "100", 10), "xclip does not hold the CLIPBOARD")
        choose("a", "Select All")
        choose("p", "Paste")
        d.key("Return")
        d.check(d.gone(r"^Image Size$", 10), "the Image Size dialog stays after Return")
        d.check(wait_for(lambda: "(100x75)" in main.title(), 15),
                "100 pasted from the Width field's menu made the picture %r, not 100 x 75" % main.title())
    finally:
        holder.kill()
        holder.wait()
    d.check(p.alive(), "the program ended")

if __name__ == "__main__":
    run(__file__)
