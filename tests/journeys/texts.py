"""Text layers as a user meets them: the Paint bar's Text button and a click place a text; two
typed lines at 36 points are drawn on the image; Right alignment moves the shorter line right;
Apply closes the Text window and the text stays; Undo takes the typing back and then the layer,
Redo brings both back; the picture saved as ".LVD" and ".PSD" (the PSD's text layer read by
psd-tools: its name is the text, its kind a type layer, its box below the click); each file
opened again and its text layer edited by a double click on its row in the Layer Palette;
letters and 0 typed into the size box; a colour typed into the Select color window reaches the
text's full ink exactly, and Apply closes the Text window meanwhile; the selection tools' Text
makes the letters' shape the selection, its outline hidden, which a fill shows. The editor's scroll
bar scrolls its lines; the font and style chosen are kept in the settings; a run of Backspaces
taken back brings its letters back in their own style; a smaller last letter leaves the tails of
the bigger ones before it whole. With two pictures open the Text window
edits the text layer of the active one: another window brought up whose layer is no text leaves
Apply disabled and takes no typing; the image window's title names the text layer as it is
typed."""
import os
import re
import subprocess
import time

from lvjourney import (TEXT_EDITOR, color_fill, journey, load_rgb, open_typed, run, shows, start_shown, text_window,
                       wait_for)

# in the Text window (its caption drawn by itself): the size box's field, Right, Apply and the
# colour box
SIZE_FIELD = (190, 42)
RIGHT = (157, 124)
APPLY = (218, 168)
COLOUR_BOX = (32, 160)
# in the Select color window: the Red, Green and Blue fields
RGB_FIELDS = ((327, 40), (327, 63), (327, 86))
# the font and style lists
FONT_BOX, STYLE_BOX = (100, 41), (285, 42)
# the editor's scroll bar: its down arrow
EDITOR_DOWN_ARROW = (327, 317)
# in the Layer Palette: the top layer's row (its name)
TOP_ROW = (200, 116)
INK = (200, 30, 60)
# the area tools' toolbar: its Text button, in the main window
AREA_TEXT = (271, 75)


def dark(a):
    return a.astype(int).max(axis=-1) < 90


def steady(f, timeout=15):
    """f's value once it stands still over three looks (a redraw under way paints in parts)."""
    seen = []

    def still():
        seen.append(f())
        return len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3]
    wait_for(still, timeout, step=0.3)
    return seen[-1]


def left_of_first_line(a):
    """The left edge of the ink in the first 20 rows that hold ink (the first line's letters)."""
    m = dark(a)
    rows = m.any(axis=1).nonzero()[0]
    if not rows.size:
        return None
    cols = m[rows[0]:rows[0] + 20].any(axis=0).nonzero()[0]
    return int(cols[0])


def choose_below(d, text, box, downs):
    """The Text window's drop-down list at `box` opened with a click, the entry `downs` below the
    chosen one taken with Return: the keys go once the list shows, and the list has gone after."""
    text.click(*box)
    d.check(wait_for(lambda: d.menus(), 10), "the list at %r does not drop down" % (box,))
    d.key(*(["Down"] * downs + ["Return"]))
    d.check(wait_for(lambda: not d.menus(), 10), "the list at %r stays down after Return" % (box,))


@journey
def text_layers(d):
    pic = os.path.join(d.work, "white.png")
    subprocess.run(["convert", "-size", "400x300", "xc:white", "-type", "TrueColor", "PNG24:" + pic], check=True)
    px = load_rgb(pic)
    p, main, (x0, y0) = start_shown(d, pic, px)
    d.palettes_aside(main)
    # the text layer's part of the picture (the text selection is made and filled below it)
    image = lambda: d.grab((x0, y0, 240, 190))
    ink = lambda: int(dark(image()).sum())

    # the selection tools' Text: a click, "HI" typed, Apply: the letters' shape is the selection
    # (its layer gone); a black fill shows it
    area = lambda: d.grab((x0 + 240, y0 + 190, 160, 110))
    mx, my, _, _ = main.rect()
    d.click(mx + AREA_TEXT[0], my + AREA_TEXT[1])
    time.sleep(0.3)
    d.click(x0 + 250, y0 + 200)
    text = d.find(r"^Text$", 15)
    d.check(text, "the selection tools' Text and a click on the image opened no Text window")
    d.xdo("windowmove", "--sync", str(text.id), "700", "150")
    time.sleep(0.3)
    text.click(*TEXT_EDITOR)
    time.sleep(0.2)
    d.type("HI")
    d.key("ctrl+a")
    text.click(*SIZE_FIELD)
    time.sleep(0.2)
    d.key("ctrl+a")
    d.type("48")
    d.key("Return")
    letters = lambda: (area().astype(int).min(axis=-1) < 200)
    d.check(wait_for(lambda: letters().sum() > 300, 15), "the typed letters are not drawn (%d pixels)" % letters().sum())
    steady(lambda: int(letters().sum()))
    shape = letters()
    text.click(*APPLY)
    d.check(d.gone(r"^Text$", 10), "Apply did not close the Text window")
    d.check(wait_for(lambda: letters().sum() < shape.sum() // 3, 10),
            "the text selection's letters stay on the image after Apply (%d pixels, %d before): its layer was not "
            "taken away" % (letters().sum(), shape.sum()))
    # the letters' shape is selected without its outline: the area turns white again
    d.check(wait_for(lambda: letters().sum() == 0, 15),
            "the text selection's outline shows after Apply (%d pixels): its edges were not hidden" % letters().sum())
    color_fill(d)
    filled = lambda: dark(area())
    d.check(wait_for(lambda: filled().sum() > shape.sum() // 2, 15), "the fill of the text selection does not show")
    time.sleep(1)
    both = (filled() & shape).sum()
    d.check(both >= 0.8 * shape.sum() and both >= 0.8 * filled().sum(),
            "the fill of the text selection is not the letters' shape (%d filled, %d in the letters, %d both)"
            % (filled().sum(), shape.sum(), both))
    main.activate()
    time.sleep(0.3)
    d.key("ctrl+d")

    # the Text button, a click at (20, 30) of the picture, two lines typed, all made 36 points
    text = text_window(d, main, (x0 + 20, y0 + 30), (700, 150))
    d.type("Hello")
    d.key("Return")
    d.type("World")
    d.key("ctrl+a")
    text.click(*SIZE_FIELD)
    time.sleep(0.2)
    d.key("ctrl+a")
    d.type("36")
    d.key("Return")
    d.check(wait_for(lambda: ink() > 1500 and left_of_first_line(image()) is not None, 15),
            "the two typed lines at 36 points are not drawn on the image (%d dark pixels)" % ink())
    d.check(text.mapped(), "Return in the size box closed the Text window")
    steady(ink)
    left = left_of_first_line(image())
    d.check(15 <= left <= 30, "the text does not begin at the click (its first line at x %d)" % left)

    # Right alignment: "Hello", shorter than "World", moves right
    text.click(*RIGHT)
    d.check(wait_for(lambda: (left_of_first_line(image()) or 0) > left + 8, 15),
            "Right alignment did not move the shorter first line right (x %r, %d before)"
            % (left_of_first_line(image()), left))
    placed = steady(ink)

    # Apply: the window closes, the text stays
    text.click(*APPLY)
    d.check(d.gone(r"^Text$", 10), "Apply did not close the Text window")
    d.check(wait_for(lambda: ink() == placed, 10), "the text changed as the Text window closed")

    # Undo takes the typing back (the layer is empty), then the layer; Redo brings both back
    main.activate()
    time.sleep(0.3)
    d.key("ctrl+z")
    d.check(wait_for(lambda: ink() == 0, 10), "Undo left the text on the image (%d dark pixels)" % ink())
    d.key("ctrl+z")
    time.sleep(0.3)
    d.key("ctrl+y")
    d.key("ctrl+y")
    d.check(wait_for(lambda: ink() == placed, 15), "Redo did not bring the text back (%d dark pixels, %d placed)"
            % (ink(), placed))

    # saved as the program's own layered file and as PSD
    def save_as(name):
        path = os.path.join(d.work, name)
        main.activate()
        time.sleep(0.3)
        d.menu("f", "a")
        d.find(r"^Save As$", 10)
        time.sleep(0.4)
        d.type(path)
        d.key("Return")
        d.check(wait_for(lambda: "%s (" % name in main.title(), 20),
                "%s was not saved (title %r)" % (name, main.title()))
        d.check(d.at_rest(30, besides=(main.id,)), "%s: the writing did not end" % name)
        return path

    lvd = save_as("text.lvd")
    psd = save_as("text.psd")
    from psd_tools import PSDImage
    layers = list(PSDImage.open(psd))
    d.check(len(layers) == 2, "the PSD holds %d layers, not the picture and the text" % len(layers))
    t = layers[1]
    d.check(t.name == "Hello World" and t.kind == "type",
            "the PSD's text layer is %r of kind %r, not 'Hello World' of kind 'type'" % (t.name, t.kind))
    d.check(15 <= t.bbox[0] <= 40 and 28 <= t.bbox[1] <= 40 and t.bbox[2] < 200 and t.bbox[3] < 200,
            "the PSD's text layer's box %r does not hang below the click at (20, 30)" % (t.bbox,))

    palette = d.find(r"^Layer Palette$")
    d.xdo("windowmove", "--sync", str(palette.id), "700", "600")  # its rows in sight
    time.sleep(0.3)
    for path, typed in ((psd, "Bye"), (lvd, "Hi")):
        name = os.path.basename(path)
        main.activate()
        time.sleep(0.3)
        d.key("ctrl+F4")
        d.check(wait_for(lambda: "(400x300)" not in main.title(), 10), "the picture did not close")
        d.key("ctrl+o")
        d.find(r"^Open$", 10)
        time.sleep(0.4)
        d.type(path)
        d.key("Return")
        d.check(wait_for(lambda: "%s (" % name in main.title(), 20), "%s did not open again" % name)
        d.check(wait_for(lambda: ink() == placed, 15),
                "%s opened again does not show the text as saved (%d dark pixels, %d saved)" % (name, ink(), placed))

        # a double click on the text layer's row: the Text window edits it again
        palette.click(*TOP_ROW)
        time.sleep(0.15)
        d.xdo("click", "--repeat", "2", "--delay", "80", "1")
        text = d.find(r"^Text$", 15)
        d.check(text, "a double click on the text layer's row of %s opened no Text window" % name)
        d.xdo("windowmove", "--sync", str(text.id), "700", "150")
        time.sleep(0.3)
        text.click(*TEXT_EDITOR)
        time.sleep(0.2)
        d.key("ctrl+a")
        d.type(typed)
        d.check(wait_for(lambda: 0 < ink() < placed * 0.8, 15),
                "typing %r over the text of %s did not redraw it (%d dark pixels, %d before)"
                % (typed, name, ink(), placed))
        if path == psd:
            text.click(*APPLY)
            d.check(d.gone(r"^Text$", 10), "Apply did not close the Text window")
            main.activate()
            time.sleep(0.3)
            d.key("ctrl+s")
            d.check(wait_for(lambda: "*" not in main.title(), 20), "%s was not saved again" % name)
            d.check(d.at_rest(30, besides=(main.id,)), "%s: the writing did not end" % name)
            d.check(PSDImage.open(psd)[1].name == "Bye", "the PSD saved again does not name its text layer 'Bye'")

    # bad values in the size box: letters leave the size as it was, 0 is held to 1 point
    hi = steady(ink)
    for typed, ok, what in (("abc", lambda n: n == hi, "changed the text"),
                            ("0", lambda n: n < hi // 4, "did not make the text 1 point high"),
                            ("36", lambda n: n == hi, "did not give the text its size back")):
        d.key("ctrl+a")
        text.click(*SIZE_FIELD)
        time.sleep(0.2)
        d.key("ctrl+a")
        d.type(typed)
        d.key("Return")
        d.check(wait_for(lambda: ok(ink()), 10), "%r typed into the size box %s (%d dark pixels, %d before)"
                % (typed, what, ink(), hi))
        d.check(text.mapped(), "%r and Return in the size box closed the Text window" % typed)

    # a colour typed into the Select color window: the text's full ink takes it exactly; the
    # Text window takes clicks meanwhile (Apply)
    text.click(*COLOUR_BOX)
    colour = d.find(r"^Select color$", 15)
    d.check(colour, "a click on the Text window's colour box opened no Select color window")
    d.xdo("windowmove", "--sync", str(colour.id), "900", "600")
    time.sleep(0.5)
    for rel, value in zip(RGB_FIELDS, INK):
        colour.click(*rel)
        time.sleep(0.2)
        d.key("ctrl+a")
        d.type(str(value))
        d.key("Tab")
        time.sleep(0.2)
    exact = lambda: int((image() == INK).all(axis=-1).sum())
    d.check(wait_for(lambda: exact() > 100 and ink() == 0, 15),
            "the typed colour %r does not show on the text's full ink (%d pixels of it, %d dark)"
            % (INK, exact(), ink()))
    coloured = steady(exact)
    text.click(*APPLY)
    d.check(d.gone(r"^Text$", 10), "Apply in the Text window did nothing while the Select color window was open")
    d.check(p.alive(), "the program ended")
    d.check(steady(exact) == coloured, "the text's colour changed as the Text window closed")


def saved_as(d, main, name):
    """File > Save As with the journey's folder and `name` typed, waited for until written: the path."""
    main.activate()
    time.sleep(0.3)
    path = os.path.join(d.work, name)
    d.menu("f", "a")
    d.find(r"^Save As$", 10)
    time.sleep(0.4)
    d.type(path)
    d.key("Return")
    d.check(wait_for(lambda: "%s (" % name in main.title(), 20), "%s was not saved (title %r)" % (name, main.title()))
    d.check(d.at_rest(30, besides=(main.id,)), "%s: the writing did not end" % name)
    return path


def ink_box(a):
    """The left, top, right and bottom of the dark pixels, or None."""
    ys, xs = dark(a).nonzero()
    return (int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1) if xs.size else None


@journey
def letters_beyond_ascii(d):
    """Letters that take more than one byte of UTF-8, typed and pasted: each is drawn as one
    letter (a "u" and a "\u00fc" equally wide, the dots higher), and a PSD of "Gr\u00fc\u00dfe" names
    its layer so and draws the same letters when opened again."""
    pic = os.path.join(d.work, "white.png")
    subprocess.run(["convert", "-size", "400x300", "xc:white", "-type", "TrueColor", "PNG24:" + pic], check=True)
    # a German keyboard, as such a user has: the letters are keys of their own (typed letters
    # the keyboard lacks are keys xdotool maps for a moment, which a loaded machine drops)
    subprocess.run(["setxkbmap", "de"], env=d.env, check=True)
    p, main, (x0, y0) = start_shown(d, pic, load_rgb(pic))
    d.palettes_aside(main)
    image = lambda: d.grab((x0, y0, 400, 300))
    text = text_window(d, main, (x0 + 20, y0 + 30), (700, 150))
    d.type("u")
    d.key("ctrl+a")
    text.click(*SIZE_FIELD)
    time.sleep(0.2)
    d.key("ctrl+a")
    d.type("72")
    d.key("Return")
    d.check(wait_for(lambda: ink_box(image()) is not None, 15), "the typed u is not drawn")
    u = steady(lambda: ink_box(image()))

    def one_letter(what):
        got = steady(lambda: ink_box(image()))
        d.check(got and abs((got[2] - got[0]) - (u[2] - u[0])) <= 4 and got[1] < u[1] - 5,
                "%s is not drawn as one accented letter as wide as the u (ink %r, the u's %r)" % (what, got, u))
    text.click(*TEXT_EDITOR)
    time.sleep(0.2)
    d.key("ctrl+a")
    d.type("\u00fc")
    d.check(wait_for(lambda: ink_box(image()) != u, 15), "typing \u00fc over the u did not redraw it")
    one_letter("the typed \u00fc")
    subprocess.run(["xclip", "-selection", "clipboard"], input="\u00fa".encode(), env=d.env, check=True)
    d.key("ctrl+a")
    d.key("ctrl+v")
    one_letter("the pasted \u00fa")
    d.key("ctrl+a")
    d.type("Gr\u00fc\u00dfe")
    word = lambda: int(dark(image()).sum())
    d.check(wait_for(lambda: word() > 3000, 15), "the typed word is not drawn")
    drawn = steady(word)
    text.click(*APPLY)
    d.check(d.gone(r"^Text$", 10), "Apply did not close the Text window")
    subprocess.run(["setxkbmap", "us"], env=d.env, check=True)  # the file's path typed as the other journeys do
    path = saved_as(d, main, "word.psd")
    from psd_tools import PSDImage
    name = PSDImage.open(path)[1].name
    d.check(name == "Gr\u00fc\u00dfe", "the PSD names its text layer %r" % name)
    d.key("ctrl+F4")
    d.check(wait_for(lambda: "word.psd" not in main.title(), 10), "the picture did not close")
    d.key("ctrl+o")
    d.find(r"^Open$", 10)
    time.sleep(0.4)
    d.type(path)
    d.key("Return")
    d.check(wait_for(lambda: "word.psd (" in main.title(), 20), "word.psd did not open again")
    d.check(wait_for(lambda: word() == drawn, 15),
            "word.psd opened again draws other letters (%d dark pixels, %d saved)" % (word(), drawn))
    d.check(p.alive(), "the program ended")


@journey
def a_smaller_last_letter_keeps_the_tails_whole(d):
    """"yup." typed at 48 points and only its "." made 12 points: the "y" and the "p" keep their
    tails on the picture (the ink reaches as low as with every letter at 48 points), and the PSD
    saved holds a text layer with room below them (its bottom row, read by psd-tools, without
    ink)."""
    pic = os.path.join(d.work, "white.png")
    subprocess.run(["convert", "-size", "400x300", "xc:white", "-type", "TrueColor", "PNG24:" + pic], check=True)
    p, main, (x0, y0) = start_shown(d, pic, load_rgb(pic))
    d.palettes_aside(main)
    image = lambda: d.grab((x0, y0, 400, 300))
    text = text_window(d, main, (x0 + 20, y0 + 30), (700, 150))
    d.type("yup.")
    d.key("ctrl+a")
    text.click(*SIZE_FIELD)
    time.sleep(0.2)
    d.key("ctrl+a")
    d.type("48")
    d.key("Return")
    height = lambda: (lambda b: b[3] - b[1] if b else 0)(ink_box(image()))
    d.check(wait_for(lambda: height() > 40, 15), "\"yup.\" at 48 points is not drawn (ink %r)" % (ink_box(image()),))
    whole = steady(lambda: ink_box(image()))
    # the "." alone made 12 points
    text.click(*TEXT_EDITOR)
    time.sleep(0.2)
    d.key("ctrl+End", "shift+Left")
    text.click(*SIZE_FIELD)
    time.sleep(0.2)
    d.key("ctrl+a")
    d.type("12")
    d.key("Return")
    d.check(wait_for(lambda: ink_box(image()) != whole, 15), "the 12-point \".\" did not redraw the text")
    got = steady(lambda: ink_box(image()))
    d.check(got[3] == whole[3],
            "the tails of \"y\" and \"p\" are cut with a smaller \".\" last: the ink ends at y %d, at %d "
            "with every letter at 48 points (ink %r, %r)" % (got[3], whole[3], got, whole))
    text.click(*APPLY)
    d.check(d.gone(r"^Text$", 10), "Apply did not close the Text window")
    path = saved_as(d, main, "tails.psd")
    from psd_tools import PSDImage
    import numpy
    layers = list(PSDImage.open(path))
    d.check(len(layers) == 2 and layers[1].kind == "type",
            "the PSD holds no text layer over the picture (%r)" % [(l.name, l.kind) for l in layers])
    alpha = numpy.asarray(layers[1].topil().convert("RGBA"))[:, :, 3]
    d.check(alpha.sum() > 0, "the PSD's text layer holds no ink")
    d.check(not alpha[-1].any(),
            "the PSD's text layer (%dx%d) has ink in its bottom row (%d pixels): the tails are cut"
            % (alpha.shape[1], alpha.shape[0], int((alpha[-1] > 0).sum())))
    d.check(p.alive(), "the program ended")


@journey
def the_editors_scroll_bar(d):
    """The Text window's editor, twelve lines typed and the caret taken to the top: clicks on its
    scroll bar's down arrow scroll the lines, and the bar's thumb leaves the top."""
    pic = os.path.join(d.work, "white.png")
    subprocess.run(["convert", "-size", "400x300", "xc:white", "-type", "TrueColor", "PNG24:" + pic], check=True)
    p, main, (x0, y0) = start_shown(d, pic, load_rgb(pic))
    d.palettes_aside(main)
    text = text_window(d, main, (x0 + 60, y0 + 60), (700, 150))
    for i in range(12):
        d.type("line %d" % i)
        d.key("Return")
    d.key("ctrl+Home")
    time.sleep(0.5)
    tx, ty, _, _ = text.rect()
    lines = lambda: d.grab((tx + 17, ty + 197, 290, 120))
    bar = lambda: d.grab((tx + 322, ty + 210, 10, 100))
    time.sleep(0.5)
    top_lines, top_bar = lines(), bar()
    for _ in range(3):
        text.click(*EDITOR_DOWN_ARROW)
        time.sleep(0.2)
    d.check(wait_for(lambda: (lines() != top_lines).any(), 5), "the down arrow did not scroll the editor's lines")
    d.check((bar() != top_bar).any(), "the scroll bar's thumb stayed at the top")
    d.check(p.alive(), "the program ended")


@journey
def the_text_windows_font_is_kept(d):
    """A font and a style chosen in the Text window's lists are what the settings file keeps
    for the next text once Apply closes the window (read from the lists as it is destroyed)."""
    pic = os.path.join(d.work, "white.png")
    subprocess.run(["convert", "-size", "400x300", "xc:white", "-type", "TrueColor", "PNG24:" + pic], check=True)
    p, main, (x0, y0) = start_shown(d, pic, load_rgb(pic))
    d.palettes_aside(main)
    text = text_window(d, main, (x0 + 60, y0 + 60), (700, 150))
    d.type("Hi")
    choose_below(d, text, FONT_BOX, 2)  # the second entry below the one chosen, then the next style
    choose_below(d, text, STYLE_BOX, 1)
    text.click(*APPLY)
    d.check(d.gone(r"^Text$", 10), "Apply did not close the Text window")
    font = wait_for(lambda: ini_value(p.ini, "TEXTDLG", "Font"), 5)
    style = ini_value(p.ini, "TEXTDLG", "Font_type")
    d.check(font, "the settings file keeps no font for the Text window (Font=%r)" % font)
    d.check(style, "the settings file keeps no style for the Text window (Font_type=%r)" % style)
    d.check(p.alive(), "the program ended")


@journey
def a_run_of_backspaces_taken_back_keeps_its_style(d):
    """In the Text window "abMMM" typed and "MMM" given the next style of the list; End, three
    Backspaces and Ctrl+Z: the three letters come back in their own style, not in that of the
    "b" before them, and the text on the picture is as it was before the Backspaces."""
    pic = os.path.join(d.work, "white.png")
    subprocess.run(["convert", "-size", "400x300", "xc:white", "-type", "TrueColor", "PNG24:" + pic], check=True)
    p, main, (x0, y0) = start_shown(d, pic, load_rgb(pic))
    d.palettes_aside(main)
    ink = lambda: dark(d.grab((x0, y0, 400, 300)))
    still = lambda: steady(lambda: hash(ink().tobytes()))
    text = text_window(d, main, (x0 + 20, y0 + 30), (700, 150))
    text.click(*SIZE_FIELD)
    time.sleep(0.2)
    d.key("ctrl+a")
    d.type("36")
    d.key("Return")
    text.click(*TEXT_EDITOR)
    time.sleep(0.2)
    d.type("abMMM")
    d.key("shift+Left", "shift+Left", "shift+Left")
    still()
    plain = ink()
    choose_below(d, text, STYLE_BOX, 1)
    text.click(*TEXT_EDITOR)
    time.sleep(0.2)
    d.key("End")
    still()
    styled = ink()
    d.check((styled != plain).sum() > 200, "the next style did not change the letters (%d pixels changed)"
            % (styled != plain).sum())
    d.key("BackSpace", "BackSpace", "BackSpace")
    d.check(wait_for(lambda: ink().sum() < styled.sum() // 2, 10), "the Backspaces took no letters away")
    d.key("ctrl+z")
    d.check(wait_for(lambda: ink().sum() > styled.sum() * 3 // 4, 10), "Ctrl+Z brought no letters back")
    still()
    back = ink()
    d.check((back != styled).sum() <= 20, "Ctrl+Z brought the letters back in another style: %d pixels differ from"
            " before the Backspaces, %d from the style of the \"b\"" % ((back != styled).sum(), (back != plain).sum()))
    d.check(p.alive(), "the program ended")


@journey
def the_text_window_follows_the_active_picture(d):
    """yellow.png opened beside white.png, a text placed on it and "Yel" typed: the title names the
    layer "Yel" at once. Ctrl+F6 brings up white, whose layer is no text: the Text window's Apply
    turns grey, and "low" typed into its editor reaches no layer; yellow brought up again is still
    "[Yel]", and Apply there keeps its text."""
    white = os.path.join(d.work, "white.png")
    yellow = os.path.join(d.work, "yellow.png")
    subprocess.run(["convert", "-size", "400x300", "xc:white", "-type", "TrueColor", "PNG24:" + white], check=True)
    subprocess.run(["convert", "-size", "300x200", "xc:#ffffc0", "PNG24:" + yellow], check=True)
    p, main, _ = start_shown(d, white, load_rgb(white))
    d.palettes_aside(main)
    open_typed(d, yellow)
    d.check(wait_for(lambda: "yellow.png" in main.title(), 20), "yellow.png did not open: %r" % main.title())
    at = shows(d, load_rgb(yellow))
    d.check(at, "yellow.png is not shown")
    d.at_rest()
    time.sleep(0.5)
    text = text_window(d, main, (at[0] + 20, at[1] + 30), (900, 150))
    d.type("Yel")
    d.check(wait_for(lambda: main.title().endswith("[Yel]"), 10),
            "the title does not name the text layer as typed: %r" % main.title())
    tx, ty, _, _ = text.rect()
    apply_button = lambda: d.grab((tx + APPLY[0] - 14, ty + APPLY[1] - 5, 28, 11))
    apply_ink = lambda: int(dark(apply_button()).sum())
    enabled = apply_ink()
    d.check(enabled > 10, "the Apply button shows no text (%d dark pixels)" % enabled)

    main.activate()
    time.sleep(0.3)
    d.key("ctrl+F6")
    d.check(wait_for(lambda: "white.png" in main.title(), 10), "Ctrl+F6 did not bring up white.png: %r" % main.title())
    d.check(main.title().endswith("[Layer 1]"), "white's active layer is not its plain layer: %r" % main.title())
    d.check(wait_for(lambda: apply_ink() < enabled // 3, 10),
            "Apply stays enabled while the active picture has no text layer (%d dark pixels, %d before)"
            % (apply_ink(), enabled))
    text.click(*TEXT_EDITOR)
    time.sleep(0.3)
    d.type("low")
    time.sleep(1)
    main.activate()
    time.sleep(0.3)
    d.key("ctrl+F6")
    d.check(wait_for(lambda: "yellow.png" in main.title(), 10), "Ctrl+F6 did not bring up yellow.png: %r" % main.title())
    d.check(wait_for(lambda: apply_ink() > enabled * 2 // 3, 10), "Apply stays disabled on yellow's text layer")
    time.sleep(0.5)
    d.check(main.title().endswith("[Yel]"), "typing while white was active changed yellow's text: %r" % main.title())
    text.click(*APPLY)
    d.check(d.gone(r"^Text$", 10), "Apply did not close the Text window")
    time.sleep(0.5)
    d.check(main.title().endswith("[Yel]"), "Apply changed yellow's text layer: %r" % main.title())
    d.check(p.alive(), "the program ended")


def ini_value(path, section, key):
    text = open(path, errors="replace").read()
    m = re.search(r"^\[%s\]\n(?:(?!\[).*\n)*?%s=(.*)$" % (re.escape(section), re.escape(key)), text, re.M)
    return m.group(1).strip() if m else None


if __name__ == "__main__":
    run(__file__)
