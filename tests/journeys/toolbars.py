"""The toolbars as a user meets them: each bar shows its buttons' own pictures, and resting the
pointer on a button brings up its own tip and puts its prompt in the status bar, also when the
pointer comes straight from another bar and after the window was sized; the customisation
sheet shows the same pictures, and while it is open a dragged button keeps its picture and
its bar marks where it would land; Escape leaves the bar as it was, a drop moves the button,
and the bar is drawn afterwards. A bar's saved state that cannot be restored is told in a box with
the program's error caption. The tools the settings file lists for the tools bar are on it from
the start, and the bar comes back as it was saved. After View > Large Buttons the keys still go
to the picture. The customisation sheet has its Close and Help buttons under its pages, and Close
ends it also after a reset the user declined. A button clicked while a menu is open, or while the
menu bar's item stays chosen after Esc, ends the menus and is pressed."""
import os
import re
import subprocess
import time

import numpy as np
from PIL import Image, ImageFont

from lvjourney import dismiss_splash, journey, load_rgb, locate, run, shows, start_shown, text_window, wait_for

RES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "shell", "res")
FACE = np.array([192, 192, 192], np.int16)

# (bar, resource ids large / small, image index, what the button is)
BUTTONS = [
    ("standard", (180, 254), 0, "New"),
    ("tools", (246, 257), 1, "Resize image"),
    ("standard", (180, 254), 9, "Zoom In/Out"),
    ("paint", (252, 253), 2, "Paint brush"),
    ("selection", (228, 256), 0, "Layer Moving"),
]


def cell(rid, index):
    """The button's picture as the bar draws it, cut to what is not face grey."""
    well = np.asarray(Image.open(os.path.join(RES, "bar%d.bmp" % rid)).convert("RGB"))
    w = well.shape[0] if well.shape[0] == 24 else 17
    pic = well[:, index * w:(index + 1) * w]
    drawn = np.any(pic.astype(np.int16) != FACE, axis=2)
    ys, xs = np.nonzero(drawn)
    return pic[ys.min():ys.max() + 1, xs.min():xs.max() + 1]


def find_button(d, ids, index, rect=None):
    """The button's centre on the screen (within `rect`): its picture enabled, or washed toward
    the face as a disabled button shows it; None when nothing there shows it."""
    ox, oy = rect[:2] if rect else (0, 0)
    screen = d.grab(rect)
    for rid in ids:
        pic = cell(rid, index)
        washed = ((pic.astype(np.int16) + FACE + 1) // 2).astype(np.uint8)
        for p in (pic, washed):
            at = locate(screen, p, 1)
            if at:
                return (ox + at[0] + p.shape[1] // 2, oy + at[1] + p.shape[0] // 2)
    return None


def text_width(text):
    """The width of a tip's text in the face the program draws its control texts with (its
    stand-in for the dialog face, 11 pixels high)."""
    path = subprocess.run(["fc-match", "-f", "%{file}", "Liberation Sans"], capture_output=True,
                          text=True, check=True).stdout
    return ImageFont.truetype(path, 11).getlength(text)


def dark_pixels(a):
    return int(np.count_nonzero(a.astype(np.int16).sum(axis=2) < 200))


@journey
def tips_and_prompts_on_every_bar(d):
    pic = d.fixture("small.png", "-size", "320x240", "gradient:navy-orange", "-depth", "8")
    d.start(pic)
    main = d.main_window(60)
    if d.popups(100):  # the splash
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    # the tools bar stands at the window's right edge under the palettes: the user narrows the
    # window (through the window manager) and moves the palettes aside
    d.xdo("windowsize", str(main.id), "1150", str(main.rect()[3]))
    wait_for(lambda: main.rect()[2] == 1150, 5)
    d.palettes_aside(main)
    mx, my, mw, mh = main.rect()
    # the status bar's message pane: the left part of the window's bottom line
    pane = (mx + 4, my + mh - 20, mw // 3, 16)
    places = {}
    for bar, ids, index, what in BUTTONS:
        at = wait_for(lambda: find_button(d, ids, index), 30, step=0.25)
        d.check(at, "the %s bar does not show the picture of its %s button" % (bar, what))
        places[what] = at

    # the idle text, as it shows once the pointer has passed over a bar and left it
    d.move(*places["New"])
    time.sleep(0.3)
    d.move(mx + mw // 2, my + mh // 2)
    time.sleep(1.5)
    idle = d.grab(pane)

    prompts = {}
    spare = {}
    last = None
    for bar, ids, index, what in BUTTONS:
        x, y = places[what]
        d.move(x, y)  # straight from the last button, as a hand moves
        time.sleep(0.05)
        d.move(x + 1, y)
        tip = wait_for(lambda: [w for w in d.popups(8) if w.rect()[3] < 60], 4, step=0.1)
        d.check(tip, "no tip came up over the %s bar's %s button" % (bar, what))
        # the tip maps before it paints, and the last button's tip may still be going: on a loaded
        # machine look a little longer for a tip with its text drawn
        def painted_tip():
            return [w for w in d.popups(8) if 0 < w.rect()[3] < 60 and dark_pixels(d.grab(w.rect())) >= 10]
        d.check(wait_for(painted_tip, 3, step=0.1), "the tip of %s shows no text" % what)
        time.sleep(1.2)  # longer than a bar takes to notice the pointer left it
        tip = [w for w in d.popups(8) if w.rect()[3] < 60]
        d.check(tip, "the tip of %s went while the pointer rests on it" % what)
        # the tip is as wide as its own text and the same margins as every other tip
        spare[what] = tip[0].rect()[2] - text_width(what)
        shown = d.grab(pane)
        d.check(not np.array_equal(shown, idle),
                "the status bar shows its idle text while the pointer rests on %s (came from %s)" % (what, last))
        prompts[what] = shown
        last = what
    d.check(max(spare.values()) - min(spare.values()) <= 4,
            "the tips are not as wide as their buttons' names (width beyond the text: %s)" % spare)
    # each button its own prompt
    names = list(prompts)
    for i, a in enumerate(names):
        for b in names[i + 1:]:
            d.check(not np.array_equal(prompts[a], prompts[b]), "%s and %s show the same prompt" % (a, b))

    # the pointer off the bars: the tip goes and the idle text comes back
    d.move(mx + mw // 2, my + mh // 2)
    d.check(wait_for(lambda: not [w for w in d.popups(8) if w.rect()[3] < 60], 4), "the tip stays up")
    d.check(wait_for(lambda: np.array_equal(d.grab(pane), idle), 4), "the idle text does not come back")

    # View > Customize Toolbars (the menu's last item): the Commands page shows the buttons of
    # its first category, File, with the bars' pictures
    d.menu("v", "Up", "Return")
    sheet = d.find("^Customize$", 15)
    for ids, index, what in (((180, 254), 0, "New"), ((180, 254), 12, "Print")):
        d.check(wait_for(lambda: find_button(d, ids, index, sheet.rect()), 5, step=0.25),
                "the customisation sheet does not show the picture of %s" % what)

    # with the sheet open a button is dragged: New toward Save, held there, then Escape
    bar = (mx, places["New"][1] - 20, mw // 2, 40)
    nx, ny = places["New"]
    sx, _ = wait_for(lambda: find_button(d, (180, 254), 2, bar), 5, step=0.25)
    d.move(nx, ny)
    time.sleep(0.1)
    d.xdo("mousedown", "1")
    for i in range(1, 9):
        d.move(nx + (sx + 5 - nx) * i // 8, ny)
        time.sleep(0.03)

    def marker():  # the insertion mark: a black stem right of Save
        strip = d.grab((sx, ny - 14, 20, 28))
        return np.any(np.all(strip == 0, axis=2).sum(axis=0) >= 14)
    d.check(wait_for(marker, 4, step=0.1), "no insertion mark shows while New is dragged over Save")
    d.check(find_button(d, (180, 254), 0, bar) == (nx, ny), "New does not show its picture while it is dragged")
    # Escape (the button still held: no key of xdotool's that lets it go) ends the drag, the
    # release drops nothing
    d.xdo("key", "Escape")
    d.xdo("mouseup", "1")

    def order():  # where the bar shows Open, Save and New now
        return [find_button(d, (180, 254), i, bar) for i in (1, 2, 0)]
    d.check(wait_for(lambda: order()[2] == (nx, ny) and order()[1] == (sx, ny), 5, step=0.25),
            "after Escape the bar does not show New and Save in their places: %s" % order())

    # a drop just right of Save moves New there: the bar shows Open, Save, New
    d.drag(nx, ny, sx + 5, ny)
    d.check(wait_for(lambda: None not in order() and order()[0][0] < order()[1][0] < order()[2][0], 5, step=0.25),
            "after the drop right of Save the bar does not show Open, Save, New in that order: %s" % order())


@journey
def the_zoom_band_shows_its_rectangle_in_the_status_bar(d):
    """With Zoom In/Out pressed, a band dragged over the picture shows its coordinates in the
    status bar's image pane while the button is held; at the release the picture is zoomed onto
    the band and the pane tells of the image again."""
    pic = d.fixture("small.png", "-size", "320x240", "gradient:navy-orange", "-depth", "8")
    d.start(pic)
    main = d.main_window(60)
    dismiss_splash(d)
    at = shows(d, load_rgb(pic))
    d.check(at, "the picture is not shown")
    x0, y0 = at[:2]
    mx, my, mw, mh = main.rect()

    def image_pane():
        return d.grab((mx + int(mw * 0.58), my + mh - 26, mw // 3, 20))
    button = find_button(d, (180, 254), 9, (mx, my, mw, 120))
    d.check(button, "no Zoom In/Out button on the standard bar")
    d.click(*button)
    time.sleep(0.3)
    before, title = image_pane(), main.title()
    d.xdo("mousemove", str(x0 + 40), str(y0 + 40))
    d.xdo("mousedown", "1")
    for i in range(1, 9):
        d.xdo("mousemove", str(x0 + 40 + 10 * i), str(y0 + 40 + 5 * i))
        time.sleep(0.03)
    d.check(wait_for(lambda: not np.array_equal(image_pane(), before), 5),
            "while the band is dragged the status bar's image pane does not show its coordinates")
    time.sleep(0.3)
    band = image_pane()
    d.xdo("mouseup", "1")
    d.check(wait_for(lambda: main.title() != title, 10), "the band did not zoom the picture (title %r)" % main.title())
    d.check(wait_for(lambda: not np.array_equal(image_pane(), band), 5),
            "after the release the image pane keeps the band's coordinates")
    d.key("Escape")


def under_the_tools_bar(d, main):
    """How far, in buttons, the tools bar shows pictures below its own last button (Slice): the
    window narrowed so that the bar at its right edge stands clear of the palettes, as in the
    journey above."""
    d.xdo("windowsize", str(main.id), "1150", str(main.rect()[3]))
    wait_for(lambda: main.rect()[2] == 1150, 5)
    d.palettes_aside(main)
    mx, my, mw, mh = main.rect()
    right = (mx + mw // 2, my, mw // 2, mh)
    first = wait_for(lambda: find_button(d, (246, 257), 0, right), 30, step=0.25)
    d.check(first, "the tools bar does not show its Save tools on desktop button")
    last = find_button(d, (246, 257), 3, right)
    d.check(last and abs(last[0] - first[0]) <= 1 and last[1] > first[1],
            "the tools bar's Slice button is not below its Save tools on desktop button: %s %s" % (first, last))
    pitch = (last[1] - first[1]) / 3
    # down the middle of the buttons from Slice's lower edge to above the status bar: the lowest
    # row that shows more than the bar's face is the end of the last button's picture
    x, top = first[0], int(last[1] + pitch / 2)
    strip = d.grab((x - 6, top, 13, my + mh - 40 - top))
    rows = np.nonzero(np.any(np.any(strip.astype(np.int16) != FACE, axis=2), axis=1))[0]
    return (rows[-1] + 1) / pitch if len(rows) else 0


@journey
def the_listed_tools_are_on_the_tools_bar_from_the_start(d):
    """The settings file lists tools for the tools bar ([DefTools]: Oil Paint, a separator, Crop):
    as soon as the window shows, the bar holds its own four buttons and then both tools' buttons,
    not Crop alone. The bar is saved at the close and comes back as it was at the next start,
    also when the list has been emptied meanwhile."""
    folder = d.program_folder()
    ini = os.path.join(folder, "lvex50.INI")
    with open(ini, "a", encoding="latin-1") as f:
        f.write("\n[DefTools]\ncount=3\ntool0=art_oilpaint\ntool1=sep\ntool2=Crop_Tool\n")
    p = d.start(folder=folder)
    main = d.main_window(60)
    dismiss_splash(d)
    # Oil Paint, the separator and Crop end more than a button and a half below Slice (Crop
    # alone after the separator ends within one button)
    extent = under_the_tools_bar(d, main)
    d.check(extent > 1.6, "the tools bar ends %.1f buttons under Slice: the listed tools are not all on it" % extent)

    main.close_box()
    d.check(p.wait_exit(30) == 0, "the program did not end cleanly at the close")
    with open(ini, encoding="latin-1") as f:
        text = f.read()
    emptied = re.sub(r"(\[DefTools\][^\[]*?)count=3", r"\g<1>count=0", text)
    d.check(emptied != text, "the settings file lost its tools bar list at the close")
    with open(ini, "w", encoding="latin-1") as f:
        f.write(emptied)
    d.start(folder=folder)
    main = d.main_window(60)
    dismiss_splash(d)
    again = under_the_tools_bar(d, main)
    d.check(abs(again - extent) < 0.2,
            "after a new start the tools bar ends %.1f buttons under Slice, not %.1f as it was saved" % (again, extent))


@journey
def a_bar_state_that_cannot_be_restored_is_told_under_the_programs_caption(d):
    p = d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    main.close_box()
    d.check(p.wait_exit(30) == 0, "the program did not end with status 0")
    state = os.path.join(p.folder, "lvex501.tbs")
    d.check(os.path.isfile(state), "the program left no state of the selection bar")
    with open(state, "r+b") as f:
        f.truncate(40)
    d.start(folder=p.folder)
    box = d.find(r"^Lumivex 5\.0 PRO Error$", 60)
    box.activate()
    d.key("Return")
    d.check(d.gone(r"^Lumivex 5\.0 PRO Error$", 10), "the message stays after Enter")
    main = d.main_window(60)
    d.check(main.mapped(), "the main window does not show after the message")


@journey
def after_large_buttons_the_keys_still_zoom_the_picture(d):
    """View > Large Buttons answered Yes builds the bars again with the other size of buttons;
    the keys then go where they went before the question, to the picture: plus zooms in after
    the switch to large buttons, minus zooms out after the switch back."""
    pic = d.fixture("plasma.png", "-size", "200x150", "-seed", "5", "plasma:fractal", "-depth", "8")
    p, main, at = start_shown(d, pic, load_rgb(pic))
    for key in ("plus", "minus"):
        title = main.title()
        d.menu("v", "l", "l", "Return")  # View > &Large Buttons, the second item of the key L
        d.find(r"^Lumivex$", 30)
        d.key("Return")
        d.check(d.gone(r"^Lumivex$", 10), "the question stays after Return")
        d.at_rest()
        d.key(key)
        d.check(wait_for(lambda: main.title() != title, 10),
                "after View > Large Buttons %s did not zoom the picture (title %r)" % (key, main.title()))


def buttons_under_the_pages(d, sheet):
    """The centres on the screen of the push buttons in the sheet's lowest row, left to right: a
    button's lower edge is a black line 40 to 150 pixels long (the sheet's own frame and the pages'
    are longer)."""
    x0, y0, w, h = sheet.rect()
    black = np.all(d.grab((x0, y0, w, h)) == 0, axis=2)
    for y in range(h - 1, h // 2, -1):
        edges = np.flatnonzero(np.diff(np.concatenate(([0], black[y].astype(np.int8), [0]))))
        runs = [(s, e - s) for s, e in zip(edges[::2], edges[1::2]) if 40 <= e - s <= 150]
        if runs:
            return [(x0 + s + n // 2, y0 + y - 10) for s, n in runs]
    return []


@journey
def the_customisation_sheet_ends_with_its_close_button(d):
    """View > Customize Toolbars: under the pages stand two buttons, Close and Help. On the Toolbars
    page Reset asks first; after No (the box's owner, the main window, is the active one then, so
    Escape no longer reaches the sheet) a click on Close ends the sheet."""
    d.start()
    d.main_window(60)
    dismiss_splash(d)
    d.menu("v", "Up", "Return")
    sheet = d.find("^Customize$", 15)
    row = wait_for(lambda: buttons_under_the_pages(d, sheet), 5, step=0.25)
    d.check(len(row or []) == 2, "the sheet does not show Close and Help under its pages: %s" % row)
    d.key("ctrl+Tab")  # the Toolbars page
    d.key("alt+r")
    d.find(r"^Lumivex 5\.0 PRO Error$", 10)
    d.key("n")
    d.check(d.gone(r"^Lumivex 5\.0 PRO Error$", 10), "the reset's question stays after No")
    d.check(d.windows("^Customize$"), "the sheet went with the reset's question")
    d.click(*buttons_under_the_pages(d, sheet)[0])
    d.check(d.gone("^Customize$", 10), "a click on Close leaves the sheet open")



@journey
def a_button_clicked_with_a_menu_open_is_pressed(d):
    """The Window menu opened, or opened and left with Esc (its title stays chosen on the bar): a
    click on the Paint bar's Text button ends the menus and chooses the tool, so that the next
    click on the picture opens the Text window."""
    pic = d.fixture("white.png", "-size", "400x300", "xc:white", "-type", "TrueColor", "-define", "png:color-type=2")
    p, main, (x0, y0) = start_shown(d, pic, load_rgb(pic))
    d.palettes_aside(main)
    for how, keys in (("open", ()), ("left with Esc", ("Escape",))):
        d.menu("w")
        d.key(*keys)
        time.sleep(0.3)
        text = text_window(d, main, (x0 + 20, y0 + 30), (700, 150))  # fails when no Text window opens
        d.check(text.mapped(), "with the Window menu %s, the Text button did not choose the tool" % how)
        text.close_box()
        d.check(d.gone(r"^Text$", 10), "the Text window stays after its close box")
        d.key("Escape")
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
