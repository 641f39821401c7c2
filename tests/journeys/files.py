"""Where the file dialogs start, the bar layout's sections, and the web page: a picture opened
by its full path from a folder elsewhere, the program closed, moved to another folder and
started again; File > Open starts where the picture came from, the layout comes along, and the
page exported as HTML is read with Python's own html.parser. The File menu's recent files tell a
picture of the start folder from one of the same name elsewhere."""
import configparser
import html.parser
import os
import shutil
import time

import numpy as np

from lvjourney import dismiss_splash, journey, load_rgb, open_typed, run, shows, wait_for

STANDARD_BAR = "59392"
# the layout an earlier run left under the settings file's absolute path: the standard bar hidden
OLD_LAYOUT = """
[/old/place/lvex50.INI-Bar0]
ID=59392
Visible=0
Dock=59419
Row=0
Pos=0
[/old/place/lvex50.INI-Summary]
Bars=1
"""
# slice files named doc name, underscore, two-digit number; no page background
WEB_SETTINGS = """
[save_for_web]
bk_color=0
fnaming1=1
fnaming2=12
fnaming3=3
"""


def sections(ini):
    c = configparser.RawConfigParser(strict=False, interpolation=None)
    c.optionxform = str
    with open(ini, encoding="latin-1") as f:
        c.read_string(f.read())
    return c


def close_program(d, p):
    d.main_window().activate()
    d.menu("f", "Up", "Return")  # Exit, the menu's last item
    d.check(p.wait_exit(30) == 0, "the program did not end with status 0")


def check_layout(d, ini, when):
    c = sections(ini)
    old = [s for s in c.sections() if s.startswith("/")]
    d.check(not old, "%s: sections named after an absolute path remain: %s" % (when, old))
    bars = [s for s in c.sections() if s.startswith("lvex50.INI-Bar") and c.get(s, "ID", fallback="") == STANDARD_BAR]
    d.check(bars, "%s: no bar state of the standard bar under the settings file's name (%s)" % (when, c.sections()))
    d.check(c.get(bars[0], "Visible") == "0", "%s: the standard bar's hidden state was lost" % when)


class Tags(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.bodies, self.titles, self.images = 0, 0, []

    def handle_starttag(self, tag, attrs):
        self.bodies += tag == "body"
        self.titles += tag == "title"
        if tag == "img":
            src = dict(attrs).get("src") or ""
            if not src.endswith("spacer.gif"):
                self.images.append(src)


@journey
def folders_layout_and_web_page(d):
    pics = os.path.join(d.work, "pictures", "holiday")
    os.makedirs(pics)
    photo = os.path.join(pics, "photo.png")
    shutil.copy(d.fixture("source.png", "-size", "160x120", "-seed", "4", "plasma:fractal", "-depth", "8"), photo)
    pic = load_rgb(photo)

    # first start: the picture opened by its full path while the dialog shows another folder
    first = d.program_folder()
    with open(os.path.join(first, "lvex50.INI"), "a", encoding="latin-1") as f:
        f.write(OLD_LAYOUT + WEB_SETTINGS)
    p = d.start(folder=first)
    d.main_window(60)
    dismiss_splash(d)
    open_typed(d, photo)
    d.check(shows(d, pic, timeout=20), "the picture opened by its full path is not shown")
    close_program(d, p)
    ini = os.path.join(first, "lvex50.INI")
    got = sections(ini).get("FILES", "DEFAULTOPENDIR", fallback=None)
    d.check(got and os.path.realpath(got) == os.path.realpath(pics),
            "[FILES] DEFAULTOPENDIR is %r, not the folder the picture came from" % got)
    check_layout(d, ini, "after the first start")

    # the program moved: another folder with the same settings file
    moved = d.program_folder()
    shutil.copy(ini, os.path.join(moved, "lvex50.INI"))
    q = d.start(folder=moved)
    d.main_window(60)
    dismiss_splash(d)
    # File > Open starts in the picture's folder: its bare name opens it
    open_typed(d, "photo.png")
    d.check(not d.windows(r"^Open$"), "the bare name was not found: the dialog did not start in %s" % pics)
    d.check(shows(d, pic, timeout=20), "the picture opened by its bare name is not shown")

    # File > Export > As HTML into a folder of its own
    out = os.path.join(d.work, "site")
    os.makedirs(out)
    page = os.path.join(out, "page.htm")
    d.menu("f", "x", "Return", "h")
    d.find(r"^Save As$", 10)
    time.sleep(0.4)
    d.type(page)
    d.key("Return")
    d.check(wait_for(lambda: os.path.exists(page) and os.path.exists(os.path.join(out, "photo_01.gif")), 20),
            "the page and its image were not written (folder: %s)" % sorted(os.listdir(out)))
    t = Tags()
    with open(page, encoding="latin-1") as f:
        t.feed(f.read())
    d.check(t.bodies == 1, "the page has %d BODY tags" % t.bodies)
    d.check(t.titles == 1, "the page has %d TITLE elements" % t.titles)
    d.check(t.images == ["photo_01.gif"], "the page shows %s, not the image's file photo_01.gif" % t.images)
    close_program(d, q)
    ini = os.path.join(moved, "lvex50.INI")
    got = sections(ini).get("FILES", "DEFAULTSAVEDIR", fallback=None)
    d.check(got and os.path.realpath(got) == os.path.realpath(out),
            "[FILES] DEFAULTSAVEDIR is %r, not the folder the page went to" % got)
    check_layout(d, ini, "after the moved program's start")



def menu_sections(a, dark=64):
    """The sections of a menu's picture between its separator lines (rows mostly of the grey of
    their etching), each a list of its rows of text: (top, bottom, rightmost inked column) of
    each run of rows with near-black pixels. The menu's frame is left out."""
    a = a[3:-3, 3:-3]
    inked = np.all(a < dark, axis=2)
    etched = np.mean(np.all(a == 128, axis=2), axis=1) > 0.8
    sections = [[]]
    top = None
    for y in range(len(a) + 1):
        ink = y < len(a) and inked[y].any()
        if ink and top is None:
            top = y
        if not ink and top is not None:
            sections[-1].append((top, y - 1, int(np.nonzero(inked[top:y].any(axis=0))[0].max())))
            top = None
        if y < len(a) and etched[y] and sections[-1]:
            sections.append([])
    return sections


@journey
def recent_files_show_where_they_lie(d):
    """Two pictures of one name with letters beyond ASCII, one in the folder the program started
    in, one six folders down: the File menu lists the first by its name alone and the second by
    its path shortened around "...", so the two entries read differently (the second longer),
    not as the same name twice."""
    name = "\u041e\u0442\u043f\u0443\u0441\u043a-\u043f\u043b\u044f\u0436.png"
    here = d.fixture(name, "-size", "40x30", "xc:red")
    deep = os.path.join(d.work, "a", "b", "c", "d", "e", "f")
    os.makedirs(deep)
    there = os.path.join(deep, name)
    shutil.copy(here, there)
    p = d.start(here)
    main = d.main_window(60)
    dismiss_splash(d)
    d.check(wait_for(lambda: d.windows(r"\.png"), 20), "the first picture does not open (%s)" % d.titles())
    second = d.start(there)  # hands the picture to the running program and ends
    d.check(second.wait_exit(30) is not None, "the second start did not hand its picture over")
    d.check(d.at_rest(), "the program does not come to rest")
    time.sleep(1)
    main.activate()
    d.menu("f")
    time.sleep(0.5)
    menu = d.menus()[-1]
    x, y, w, h = menu.rect()
    sections = menu_sections(d.grab()[y:y + h, x:x + w])
    # New to Import from File, Print and Marks, then the recent files (the newest first)
    d.check(len(sections) >= 3 and len(sections[2]) == 2,
            "the File menu's third section does not show the two recent files (%r)" % (sections,))
    newer, older = sections[2]
    d.check(newer[2] - older[2] >= 20,
            "the entry of the picture six folders down (ends at %d) does not read longer than the one "
            "of the start folder (ends at %d): both show the name alone" % (newer[2], older[2]))
    d.key("Escape")
    d.check(p.alive(), "the program ended")

if __name__ == "__main__":
    run(__file__)
