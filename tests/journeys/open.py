"""Opening a picture three ways, and what the window shows of it at several zooms; a picture handed
over again comes to the front with its status; the Browse palette shows unreadable layered files
as crosses and its menu turns saving the thumbnails off and on; a picture of a
few pixels opens in a window whose caption still shows its title and boxes; an empty ".LVD" asks
for a new image; File > Open opens every name chosen; files dragged from another program and
dropped on the main window open; a file whose name is no UTF-8 is listed and opens, from the Browse
palette, the list or typed as it shows, and is edited in the name box a character at a time; the
list follows the user's language; a removed folder gives way to the nearest one above it; a folder
typed with a pattern is gone to and filtered."""
import os
import re
import shutil
import subprocess
import time

import numpy as np

from lvjourney import dismiss_splash, drag_files, journey, load_rgb, locate, open_typed, run, shows, shows_zoomed_out, wait_for


def photo(d, name="photo.png", seed=5):
    return d.fixture(name, "-size", "640x480", "-seed", str(seed), "plasma:fractal", "-depth", "8")


def open_dialog_in(d, folder, pattern=None):
    """Ctrl+O, the folder typed into the name box and Return (into the folder), then the pattern
    typed and Return when one is given: the Open dialog, waiting there."""
    d.key("ctrl+o")
    dlg = d.find(r"^Open$", 10)
    time.sleep(0.4)
    d.type(folder)
    d.key("Return")  # into the folder
    time.sleep(0.5)
    if pattern:
        d.type(pattern)
        d.key("Return")
        time.sleep(0.5)
    return dlg

@journey
def command_line_and_zoom(d):
    path = photo(d)
    pic = load_rgb(path)
    d.start(path)
    d.main_window(60)
    dismiss_splash(d)
    d.palettes_aside()
    at = shows(d, pic)
    d.check(at and at[2] == 0, "the picture is not shown 1:1 at 100 %% (found %r)" % (at,))

    # zoom out twice (67 %, 50 %), twice more (33 %, 25 %), then back to 100 % and in twice (150 %, 200 %)
    def zoom(*keys):
        for k in keys:
            d.key(k)
            time.sleep(0.3)

    zoom("minus", "minus")
    d.check(shows_zoomed_out(d, pic, 2), "at 50 % the window does not show the picture within a level")
    zoom("minus", "minus")
    d.check(shows_zoomed_out(d, pic, 4), "at 25 % the window does not show the picture within a level")
    zoom("ctrl+1")
    at = shows(d, pic)
    d.check(at and at[2] == 0, "back at 100 %% the picture is not shown 1:1 (found %r)" % (at,))
    # at 200 % the window shows a part of the doubled picture where the whole one was
    zoom("plus", "plus")
    x, y = at[:2]
    doubled = np.repeat(np.repeat(pic, 2, axis=0), 2, axis=1)

    def part_shown():
        part = d.grab((x + 160, y + 120, 320, 240))
        return locate(doubled, part, 0)
    d.check(wait_for(part_shown, 10, step=0.25), "at 200 % the window does not show the picture's pixels doubled")



@journey
def hand_over_and_file_open(d):
    first, second = photo(d, "first.png", 5), photo(d, "second.png", 9)
    p = d.start()
    d.main_window(60)
    dismiss_splash(d)
    # a second lvex50 hands its picture to the running one and ends
    q = d.start(first, folder=p.folder)
    d.check(q.wait_exit(30) == 0, "the second lvex50 did not end with status 0 after handing over")
    at = shows(d, load_rgb(first))
    d.check(at and at[2] == 0, "the handed-over picture is not shown 1:1")

    # File > Open: a folder mistyped, the dialog's "Path does not exist" answered, the name
    # typed again over the one that was wrong (the keys back in the name box, its text selected)
    d.key("ctrl+o")
    dialog = d.find(r"^Open", 10)
    time.sleep(0.5)
    d.type(os.path.join(os.path.dirname(second) + "x", os.path.basename(second)))
    d.key("Return")
    box = wait_for(lambda: [w for w in d.windows(r"^Open") if w.id != dialog.id], 10)
    d.check(box, "no message for a folder that is not there")
    box[-1].activate()
    d.key("Return")
    d.check(wait_for(lambda: len(d.windows(r"^Open")) == 1, 10), "the message stays after Return")
    time.sleep(0.3)
    d.type(second)
    d.key("Return")
    d.check(d.gone(r"^Open", 10), "the Open dialog stays open: the name typed again did not reach its name box")
    at = shows(d, load_rgb(second))
    d.check(at and at[2] == 0, "the picture opened by File > Open is not shown 1:1")
    # a name that is not there: the dialog takes it (it asks for no existing file) and the
    # program says it could not open it
    d.key("ctrl+o")
    d.find(r"^Open", 10)
    time.sleep(0.5)
    d.type(second + "x")
    d.key("Return")
    d.check(d.gone(r"^Open", 10), "the Open dialog stays with a name that is not there")
    box = wait_for(lambda: [w for w in d.windows(r"^Lumivex$") if w.rect()[2] < 800], 20)  # "... was not found."
    d.check(box, "no message for a file name that is not there (windows: %s)" % d.titles())
    box[-1].activate()
    d.key("Return")
    d.check(p.alive(), "the program ended")


CAPTION = (0, 0, 128)  # an active window's caption


@journey
def a_picture_handed_over_again_shows_its_status(d):
    """A picture already open, handed over again by a second start, comes to the front with the
    status bar's text for it at once: the bar does not change when the mouse moves afterwards."""
    a = d.fixture("a.png", "-size", "400x300", "-seed", "5", "plasma:fractal", "-depth", "8")
    b = d.fixture("b.png", "-size", "200x100", "-seed", "7", "plasma:fractal", "-colorspace", "Gray", "-depth", "8")
    p = d.start(a)
    main = d.main_window(60)
    dismiss_splash(d)
    d.check(wait_for(lambda: "a.png" in main.title(), 20), "a.png is not shown: %r" % main.title())
    for path, name in ((b, "b.png"), (a, "a.png")):  # a.png the second time: open already
        q = d.start(path, folder=p.folder)
        d.check(q.wait_exit(30) == 0, "the second lvex50 did not hand %s over" % name)
        d.check(wait_for(lambda: name in main.title(), 20), "%s is not the active image: %r" % (name, main.title()))
        time.sleep(1.5)
    mx, my, mw, mh = main.rect()
    bar = (mx, my + mh - 24, mw, 24)
    before = d.grab(bar)
    d.move(mx + 500, my + 8)  # over the menu bar: the idle passes run
    time.sleep(0.3)
    d.move(mx + 520, my + 10)
    time.sleep(1.5)
    d.check(np.array_equal(before, d.grab(bar)),
            "the status bar changed when the mouse moved: it still described b.png after a.png came to the front")
    d.check(p.alive(), "the program ended")


@journey
def the_browse_palette_over_unreadable_layered_files(d):
    """File > Open in a folder of layered files the program cannot read (an empty one, a folder
    named like one, one cut after 8 bytes), then Browse: the palette shows them as crosses and the
    program, with its picture, stays."""
    pic = d.fixture("base.png", "-size", "200x150", "-seed", "5", "plasma:fractal", "-depth", "8")
    folder = os.path.join(d.work, "odd")
    os.makedirs(os.path.join(folder, "folder.lvd"))
    open(os.path.join(folder, "empty.lvd"), "wb").close()
    open(os.path.join(folder, "short.psd"), "wb").write(b"8BPS\0\1\0\0")
    p = d.start(pic)
    d.main_window(60)
    dismiss_splash(d)
    d.check(shows(d, load_rgb(pic)), "the picture is not shown")
    d.key("ctrl+o")
    d.find(r"^Open$", 10)
    time.sleep(0.4)
    d.type(folder + "/")
    d.key("Return")  # into the folder: its documents (*.LVD) listed
    time.sleep(0.5)
    d.key("alt+b")  # Browse...
    d.check(wait_for(lambda: d.windows(r"^Graphic files in folder "), 10) or not p.alive(),
            "Browse opened no palette")
    time.sleep(1)
    d.check(p.alive(), "the program ended when the Browse palette met the unreadable files")
    d.check(d.windows(r"^Graphic files in folder "), "the Browse palette is gone")


def browse_setting(ini, key):
    """A key of the settings file's "Browse" section as written there (None when absent)."""
    section = None
    with open(ini, encoding="latin-1") as f:
        for line in f:
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1].lower()
            elif section == "browse" and line.split("=", 1)[0].strip().lower() == key.lower():
                return line.split("=", 1)[1].strip()
    return None


@journey
def the_browse_palettes_menu_turns_saving_the_thumbnails_off_and_on(d):
    """A right click on a thumbnail of the Browse palette shows its menu, and "Save Data Base On
    Exit" is chosen by its letter: the Open dialog cancelled, the palette goes without writing
    its thumbnails to the cache file and the settings keep saving off; chosen again at the next
    Browse it turns saving on, and the cache file is written."""
    folder = os.path.join(d.work, "menu")
    os.makedirs(folder)
    for name, colour in (("a.png", "#d02020"), ("b.png", "#2020d0")):
        subprocess.run(["convert", "-size", "60x40", "xc:" + colour, os.path.join(folder, name)], check=True)
    cache = os.path.join(d.env["XDG_CACHE_HOME"], "lumivex", "LVBRWS.TMP")
    p = d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    main.activate()

    def browse_and_choose(letter):
        d.key("ctrl+o")
        dlg = d.find(r"^Open$", 10)
        time.sleep(0.4)
        d.type(folder)
        d.key("Return")  # into the folder
        time.sleep(0.5)
        d.type("*.png")
        d.key("Return")
        time.sleep(0.5)
        d.key("alt+b")  # Browse...
        d.check(wait_for(lambda: d.windows(r"^Graphic files in folder "), 10), "Browse opened no palette")
        time.sleep(1)
        palette = d.windows(r"^Graphic files in folder ")[0]
        shown = len(d.menus())
        palette.click(70, 60, button=3)  # the first thumbnail
        d.check(wait_for(lambda: len(d.menus()) > shown, 10), "a right click on a thumbnail showed no menu")
        time.sleep(0.3)
        d.key(letter)
        d.check(wait_for(lambda: len(d.menus()) == shown, 5),
                "the palette's menu stays open: its item of the letter %r cannot be chosen" % letter)
        dlg.activate()
        d.key("Escape")
        d.check(d.gone(r"^Open$", 15), "the Open dialog stays")
        d.check(d.gone(r"^Graphic files in folder ", 10), "the Browse palette stays without its dialog")

    browse_and_choose("s")
    d.check(wait_for(lambda: browse_setting(p.ini, "SAVEDB") == "0", 10),
            "saving the thumbnails is still on after the menu's item turned it off: SAVEDB=%r"
            % browse_setting(p.ini, "SAVEDB"))
    d.check(not os.path.exists(cache), "the thumbnails were written to the cache file with saving off")
    browse_and_choose("s")
    d.check(wait_for(lambda: browse_setting(p.ini, "SAVEDB") == "1", 10),
            "saving the thumbnails is not on again: SAVEDB=%r" % browse_setting(p.ini, "SAVEDB"))
    d.check(wait_for(lambda: os.path.exists(cache), 10), "saving on, the thumbnails were not written to the cache file")
    d.check(p.alive(), "the program ended")


@journey
def tiny_picture(d):
    """A 3 x 2 picture opens in a window no smaller than the least one that shows its caption's
    title and boxes: the caption is as wide as that window's, with the title's white letters in
    it, above the picture with the view's background beside it."""
    colour = (201, 17, 163)
    path = d.fixture("tiny.png", "-size", "3x2", "xc:#C911A3", "-depth", "8")
    d.start(path)
    main = d.main_window(60)
    dismiss_splash(d)
    d.palettes_aside()

    def picture():  # in the main window, not in the Navigator's thumbnail
        ys, xs = np.nonzero(np.all(d.grab() == colour, axis=2) & d.visible(main))
        if not len(xs) or (xs.max() - xs.min(), ys.max() - ys.min()) != (2, 1):
            return None
        return int(xs.min()), int(ys.min())
    at = wait_for(picture, 20, step=0.25)
    d.check(at, "the 3 x 2 picture does not show once, whole")
    x, y = at
    a = d.grab()
    band = np.all(a[max(0, y - 30):y] == CAPTION, axis=2)
    cols = band.any(axis=0)
    left = right = x
    while left > 0 and cols[left - 1]:
        left -= 1
    while right + 1 < cols.size and cols[right + 1]:
        right += 1
    width = right - left + 1 if cols[x] else 0
    d.check(width >= 100, "the caption above the picture is %d pixels wide, too narrow for its title and boxes" % width)
    title = np.all(a[max(0, y - 30):y, left:left + 40] == (255, 255, 255), axis=2)
    d.check(title.any(), "the caption above the picture shows no title")
    beside = a[y:y + 2, max(left, x - 20):x]
    d.check(beside.size and not np.all(beside == colour, axis=2).any(),
            "the view beside the picture is not its background")


@journey
def an_empty_lvd_asks_for_a_new_image(d):
    """An empty ".LVD" given on the command line asks for a new image's size and opens that
    image under the file's name; Save writes the layered file there."""
    path = os.path.join(d.work, "empty.lvd")
    open(path, "wb").close()
    p = d.start(path)
    d.check(wait_for(lambda: d.windows(r"^New image$"), 60), "starting on an empty .LVD asked nothing (windows: %s)"
            % d.titles())
    time.sleep(0.3)
    d.type("200")  # the width is selected
    d.key("Tab")
    d.key("ctrl+a")
    d.type("100")
    d.key("Return")
    main = d.main_window(30)
    d.check(wait_for(lambda: re.search(r"empty\.lvd\*? \(200x100\)", main.title()), 15),
            "the new image is not shown under the file's name: %r" % main.title())
    dismiss_splash(d)
    main.activate()
    d.key("ctrl+s")
    d.check(wait_for(lambda: os.path.getsize(path) > 0, 15), "Save wrote nothing to the .LVD")
    time.sleep(0.5)
    with open(path, "rb") as f:
        d.check(f.read(4) in (b"LV40", b"8BPS"), "the saved file is not a layered one")
    d.check(p.alive(), "the program ended")


@journey
def several_names_at_once(d):
    """File > Open with two names of a folder typed, each in quotes: both open, each in its
    window, in the order given."""
    folder = os.path.join(d.work, "several")
    os.makedirs(folder)
    colours = {"red.png": "#d02020", "green.png": "#20a020", "blue.png": "#2020d0"}
    for name, colour in colours.items():
        subprocess.run(["convert", "-size", "60x40", "xc:" + colour, os.path.join(folder, name)], check=True)
    p = d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    main.activate()
    open_dialog_in(d, folder)
    d.type('"red.png" "blue.png"')
    d.key("Return")
    d.check(d.gone(r"^Open$", 15), "the Open dialog stays with two names typed")
    d.check(wait_for(lambda: "blue.png" in main.title(), 20), "blue.png, the last name, is not the active image: %r"
            % main.title())
    d.check(shows(d, load_rgb(os.path.join(folder, "blue.png")), timeout=20), "blue.png is not shown")
    d.key("ctrl+F4")
    d.check(wait_for(lambda: "red.png" in main.title(), 20), "red.png was not opened too: %r" % main.title())
    d.check(shows(d, load_rgb(os.path.join(folder, "red.png")), timeout=20), "red.png is not shown")
    d.check(p.alive(), "the program ended")


@journey
def a_name_that_is_no_utf8_is_listed_and_opens(d):
    """A file whose name is Latin-1 bytes, no UTF-8 (as old archives and sticks carry them), is in
    File > Open's list and in the Browse palette: a double click on its thumbnail opens it, so
    does a double click on it in the list, and its name typed as it shows ("Müller.png") opens
    the same file, no file of that name in UTF-8 being there."""
    folder = os.path.join(d.work, "latin1")
    os.makedirs(folder)
    path = os.path.join(os.fsencode(folder), b"M\xfcller.png")
    subprocess.run(["convert", "-size", "60x40", "xc:#20a020", "png:-"], check=True, stdout=open(path, "wb"))
    picture = load_rgb(open(path, "rb"))
    p = d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    main.activate()

    def opened(how):
        d.check(wait_for(lambda: "ller.png" in main.title(), 20), "%s opened nothing: %r" % (how, main.title()))
        d.check(shows(d, picture, timeout=20), "%s did not show M\xfcller.png" % how)
        d.key("ctrl+F4")
        d.check(wait_for(lambda: "ller.png" not in main.title(), 20), "the picture did not close: %r" % main.title())

    open_dialog_in(d, folder)
    d.type("*.png")
    d.key("Return")  # the type first offered is the program's own documents
    time.sleep(0.5)
    d.key("alt+b")  # Browse...
    d.check(wait_for(lambda: d.windows(r"^Graphic files in folder "), 10), "Browse opened no palette")
    time.sleep(1)
    x, y, _, _ = d.windows(r"^Graphic files in folder ")[0].rect()
    d.move(x + 70, y + 70)  # the first thumbnail
    d.xdo("click", "--repeat", "2", "1")
    d.check(d.gone(r"^Open$", 15), "the Browse palette has no thumbnail first (the name that is no UTF-8 is left out)")
    opened("the thumbnail")
    d.key("ctrl+o")
    dlg = d.find(r"^Open$", 10)
    time.sleep(0.4)
    d.type("*.png")
    d.key("Return")
    time.sleep(0.5)
    x, y, _, _ = dlg.rect()
    d.move(x + 24, y + 68)  # the list's first item
    d.xdo("click", "--repeat", "2", "1")
    d.check(d.gone(r"^Open$", 15), "the list has no file at its top (the name that is no UTF-8 is left out)")
    opened("a double click in the list")
    open_typed(d, "M\u00fcller.png")  # the folder is the dialog's again
    opened("the name typed as shown")
    d.check(sorted(os.listdir(os.fsencode(folder))) == [b"M\xfcller.png"], "files came beside M\xfcller.png: %r"
            % os.listdir(os.fsencode(folder)))
    d.check(p.alive(), "the program ended")


@journey
def names_are_listed_in_the_users_language(d):
    """Under a German language (LANG=de_DE.UTF-8) File > Open lists "\u00e4pfel.png" before
    "Birne.png" and "zebra.png", as the language sorts, not after "zebra" by its bytes: a double
    click on the list's first item opens the red \u00e4pfel."""
    folder = os.path.join(d.work, "obst")
    os.makedirs(folder)
    colours = {"zebra.png": "#20a020", "\u00e4pfel.png": "#c02020", "Birne.png": "#2020c0"}
    for name, colour in colours.items():
        subprocess.run(["convert", "-size", "60x40", "xc:" + colour, os.path.join(folder, name)], check=True)
    red = load_rgb(open(os.path.join(folder, "\u00e4pfel.png"), "rb"))
    p = d.start(env={"LANG": "de_DE.UTF-8", "LC_ALL": "", "LC_COLLATE": ""})
    main = d.main_window(60)
    dismiss_splash(d)
    main.activate()
    dlg = open_dialog_in(d, folder, "*.png")
    x, y, _, _ = dlg.rect()
    d.move(x + 24, y + 68)  # the list's first item
    d.xdo("click", "--repeat", "2", "1")
    d.check(d.gone(r"^Open$", 15), "the list's first item opened nothing")
    d.check(wait_for(lambda: "pfel.png" in main.title(), 20), "the first item is not \u00e4pfel.png: %r" % main.title())
    d.check(shows(d, red, timeout=20), "the red \u00e4pfel is not shown")
    d.check(p.alive(), "the program ended")


@journey
def a_name_that_is_no_utf8_edited_in_the_name_box(d):
    """A file named with a Latin-1 byte after a letter ("Nr\xba5.png", as an old archive names it)
    chosen in File > Open's list: in the name box, End, five Left and a Backspace take away the
    "\xba" alone, so Return opens "Nr5.png" beside it (the caret and Backspace did not take the
    byte as part of the "r" before it)."""
    folder = os.path.join(d.work, "latin1")
    os.makedirs(folder)
    for name, colour in ((b"Nr\xba5.png", "#c02020"), (b"Nr5.png", "#20a020")):
        subprocess.run(["convert", "-size", "60x40", "xc:" + colour, "png:-"], check=True,
                       stdout=open(os.path.join(os.fsencode(folder), name), "wb"))
    green = load_rgb(open(os.path.join(folder, "Nr5.png"), "rb"))
    p = d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    main.activate()
    dlg = open_dialog_in(d, folder, "*.png")
    x, y, _, _ = dlg.rect()
    d.click(x + 24, y + 68)  # the list's first item, Nr5.png
    time.sleep(0.3)
    d.key("Down")  # the second, Nr\xba5.png
    time.sleep(0.5)
    d.key("alt+n")  # the name box
    d.key("End", "Left", "Left", "Left", "Left", "Left", "BackSpace", "Return")
    d.check(d.gone(r"^Open$", 15), "Return opened nothing (the name box held another name)")
    d.check(wait_for(lambda: "Nr5.png" in main.title(), 20), "Nr5.png did not open: %r" % main.title())
    d.check(shows(d, green, timeout=20), "the green Nr5.png is not shown")
    d.check(p.alive(), "the program ended")


@journey
def the_open_dialog_after_its_folder_was_removed(d):
    """A picture opened from a folder that is then removed (by another program): the next
    File > Open starts in the nearest folder above it that is still there, where a name typed
    alone opens the picture beside, not at the root of the disk."""
    top = os.path.join(d.work, "pictures")
    gone = os.path.join(top, "gone")
    os.makedirs(gone)
    subprocess.run(["convert", "-size", "60x40", "xc:#c02020", os.path.join(gone, "g.png")], check=True)
    subprocess.run(["convert", "-size", "60x40", "xc:#20a020", os.path.join(top, "beside.png")], check=True)
    green = load_rgb(open(os.path.join(top, "beside.png"), "rb"))
    p = d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    main.activate()
    open_typed(d, os.path.join(gone, "g.png"))
    d.check(wait_for(lambda: "g.png" in main.title(), 20), "g.png did not open: %r" % main.title())
    shutil.rmtree(gone)
    open_typed(d, "beside.png")
    d.check(wait_for(lambda: "beside.png" in main.title(), 20),
            "beside.png typed alone did not open from the folder above the removed one: %r" % main.title())
    d.check(shows(d, green, timeout=20), "the green beside.png is not shown")
    d.check(p.alive(), "the program ended")


def png_and_tiff(d):
    """A folder "typed/pics" of a red PNG and a blue TIFF in the work folder."""
    folder = os.path.join(d.work, "typed", "pics")
    os.makedirs(folder)
    subprocess.run(["convert", "-size", "60x40", "xc:#d02020", os.path.join(folder, "a.png")], check=True)
    subprocess.run(["convert", "-size", "60x40", "xc:#2020d0", os.path.join(folder, "b.tif")], check=True)
    return folder


def started(d):
    p = d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    main.activate()
    return p, main


def open_first_listed(d, dlg, main, why):
    """A double click on the Open dialog's first item, which must be b.tif, the only TIFF."""
    x, y, _, _ = dlg.rect()
    d.move(x + 24, y + 68)  # the list's first item
    d.xdo("click", "--repeat", "2", "1")
    d.check(d.gone(r"^Open$", 15), why)
    d.check(wait_for(lambda: "b.tif" in main.title(), 20), "b.tif, the only TIFF, was not opened: %r" % main.title())


@journey
def a_typed_pattern_filters_the_folder_gone_to(d):
    """A pattern typed into File > Open's name box goes on filtering the list in the folder the
    user goes to next: "*.tif", then into a folder of a PNG and a TIFF, lists only the TIFF,
    and a double click on the first item opens it."""
    folder = png_and_tiff(d)
    p, main = started(d)
    dlg = open_dialog_in(d, os.path.dirname(folder), "*.tif")  # the pattern filters the list
    d.key("End", "shift+Home")
    d.type("pics")
    d.key("Return")  # into the folder
    time.sleep(0.5)
    open_first_listed(d, dlg, main, "the list of the folder gone to has no file at its top (the pattern was lost)")
    d.check(p.alive(), "the program ended")


@journey
def a_folder_typed_with_a_pattern(d):
    """A folder and a pattern typed together into File > Open's name box ("…/pics/*.tif") take
    the dialog into that folder, listing only the TIFF, which a double click on the first item
    opens."""
    folder = png_and_tiff(d)
    p, main = started(d)
    dlg = open_dialog_in(d, os.path.join(folder, "*.tif"))
    d.check(dlg.mapped() and not d.windows(r"^Lumivex$"), "the Open dialog closed on the folder with its pattern")
    open_first_listed(d, dlg, main, "the list has no file at its top (the folder was not gone to)")
    d.check(p.alive(), "the program ended")


@journey
def files_dropped_from_another_program(d):
    """Files a file manager drags (XDND, text/uri-list) and drops on the main window open, each
    in its window, in the list's order; escapes in the names are decoded, other hosts and
    schemes left. A palette, and the main window while a dialog holds it, refuse the drag."""
    folder = os.path.join(d.work, "dropped")
    os.makedirs(folder)
    red, blue = os.path.join(folder, "a b \u00e9.png"), os.path.join(folder, "blue.png")
    for path, colour in ((red, "#d02020"), (blue, "#2020d0")):
        subprocess.run(["convert", "-size", "60x40", "xc:" + colour, path], check=True)
    p = d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    x, y, w, h = main.rect()
    uris = ("# dragged\r\nfile://%s\r\nhttp://example.com/blue.png\r\nfile://elsewhere.example%s\r\n"
            "file://localhost%s\r\n" % (folder + "/a%20b%20%C3%A9.png", blue, blue)).encode()

    layers = d.find(r"^Layer Palette$", 10)
    d.check(layers, "no Layer Palette")
    lx, ly, lw, lh = layers.rect()
    got = drag_files(d, layers, lx + lw // 2, ly + lh // 2, uris)
    d.check(got == (False, False), "the Layer Palette accepted a drop of files: %r" % (got,))

    main.activate()
    d.key("ctrl+o")
    d.check(d.find(r"^Open$", 10), "Ctrl+O showed no Open dialog")
    got = drag_files(d, main, x + w // 2, y + h // 2, uris)
    d.check(got == (False, False), "the main window took a drop while the Open dialog held it: %r" % (got,))
    d.key("Escape")
    d.check(d.gone(r"^Open$", 10), "Escape left the Open dialog")

    got = drag_files(d, main, x + w // 2, y + h // 2, uris)
    d.check(got == (True, True), "the drop on the main window was not taken: %r" % (got,))
    d.check(wait_for(lambda: "blue.png" in main.title(), 20), "blue.png, the last file, is not the active image: %r"
            % main.title())
    d.check(shows(d, load_rgb(blue), timeout=20), "blue.png is not shown")
    d.key("ctrl+F4")
    d.check(wait_for(lambda: "a b \u00e9.png" in main.title(), 20), "the escaped name was not opened: %r" % main.title())
    d.check(shows(d, load_rgb(red), timeout=20), "the escaped name's picture is not shown")
    d.key("ctrl+F4")
    d.check(wait_for(lambda: not re.search(r"\.png", main.title()), 20),
            "a third window was opened (the other host's file?): %r" % main.title())
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
