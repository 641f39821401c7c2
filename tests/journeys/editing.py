"""Changes taken back and done again, the clipboard, and the Image menu's size dialogs: a picture
given on the command line is rotated by a typed angle, resized through Image Size with a typed
width, made grey and brighter; Ctrl+Z and Edit > Undo take each change back (the picture exactly,
the title's size with it) and Ctrl+Y and Edit > Redo do it again; the picture saved after all is
taken back is the one opened, pixel for pixel; OK in Image history on an earlier selection
step shows the picture with that selection; a part copied goes to another program (the
CLIPBOARD's PNG read with xclip) and pastes into the picture and into a new image; a picture
copied and closed still goes to another program and pastes into the picture left open; a picture
another program holds pastes into the picture, and its 16-bit grey and colour pictures into new
images, as does one whose PNG weighs more than 64 MiB, and its see-through picture into a new
image over white as other programs show it; bad sizes typed into Image Size are refused with the
system's own warning, Canvas size holds them to its range, Rotate reads them as no turn, and
Cancel leaves the picture as it was; an angle of twenty digits turns the picture as far as they
say past whole turns; the undo depth set in Preferences holds for a picture opened afterwards."""
import os
import re
import subprocess
import sys
import time

import numpy as np
from PIL import Image, ImageDraw, ImageFont

from lvjourney import (clipboard_png, dismiss_splash, journey, load_rgb, locate, navigator_thumbnail, open_typed, run, shows,
                       start_shown, wait_for)

# the part of the picture that stays in sight whatever size its window keeps: a window keeps the
# size it was fitted to when a step taken back gives the picture another size
CORNER = (48, 32)
# a part of the picture selected and copied (x0, y0, x1, y1)
PART = (40, 30, 120, 90)


def ink_span(a):
    """How wide the black ink of a line of text runs in an RGB array."""
    cols = np.nonzero((a.max(axis=2) < 80).any(axis=0))[0]
    return int(cols[-1] - cols[0] + 1) if cols.size else 0


def text_span(text):
    """The ink span of a text drawn black in the face the program draws its dialog texts with."""
    path = subprocess.run(["fc-match", "-f", "%{file}", "Liberation Sans"], capture_output=True,
                          text=True, check=True).stdout
    face = ImageFont.truetype(path, 11, layout_engine=ImageFont.Layout.BASIC)  # whole-pixel advances, as drawn
    im = Image.new("RGB", (int(face.getlength(text)) + 20, 20), (192, 192, 192))
    ImageDraw.Draw(im).text((10, 2), text, font=face, fill=(0, 0, 0))
    return ink_span(np.asarray(im))


def size_in_title(d):
    m = re.search(r"\((\d+)x(\d+)\)", d.main_window().title())
    return (int(m.group(1)), int(m.group(2))) if m else None


def corner(a):
    return np.ascontiguousarray(a[:CORNER[1], :CORNER[0]])


class Editing:
    def __init__(self, d, pic):
        self.d, self.pic = d, load_rgb(pic)
        self.at = None

    def at_rest(self):
        self.d.check(self.d.at_rest(60), "the program stays busy")

    def shows(self, picture, what, tol=0, timeout=20):
        """The picture's top-left corner where the picture showed: it shows `picture`."""
        d = self.d
        part = corner(picture)

        def seen():
            x, y = self.at
            if np.abs(d.grab((x, y, part.shape[1], part.shape[0])).astype(int) - part).max() <= tol:
                return True
            got = locate(d.grab(), part, tol, d.visible(d.main_window()))
            if got:
                self.at = got[:2]
            return bool(got)
        d.check(wait_for(seen, timeout, 0.25), "%s: the picture does not show what it should" % what)

    def shows_whole(self, picture, what, timeout=20):
        """The whole picture shows where it showed, 1:1 (where nothing covers it)."""
        d = self.d
        x, y = self.at
        ph, pw = picture.shape[:2]

        def seen():
            # where no palette covers it
            vis = d.visible(d.main_window())[y:y + ph, x:x + pw]
            return vis.mean() > 0.5 and np.array_equal(d.grab((x, y, pw, ph))[vis], picture[vis])
        d.check(wait_for(seen, timeout, 0.25), "%s: the picture does not show what it should" % what)

    def warned(self, caption, text, what):
        """A second window of the caption, the warning, with the warning's icon (a yellow
        triangle) and beside it a text that spans the width of `text` in the program's dialog
        face; Return closes it."""
        d = self.d
        boxes = wait_for(lambda: d.windows(caption)[1:], 10)
        d.check(boxes, "%s: no warning" % what)
        box = boxes[0]
        want = text_span(text)

        def span():
            a = box.grab().astype(int)
            # the warning's icon: the text starts to its right
            yellow = np.all(a == (255, 204, 0), axis=2)
            if yellow.sum() < 100:
                return -1
            left = int(np.nonzero(yellow.any(axis=0))[0].max()) + 3
            # below the box's own caption (navy, with its black close box)
            navy = ((a[..., 2] > 100) & (a[..., 0] < 60)).mean(axis=1) > 0.5
            top = int(np.nonzero(navy)[0][-1]) + 1 if navy.any() else 0
            rows = np.nonzero((a[top:, left:-4].max(axis=2) < 80).any(axis=1))[0]
            # the text's line: the first run of rows with ink, above the button
            return ink_span(a[top + rows[0]:top + rows[0] + 12, left:-4]) if rows.size else 0
        got = []
        d.check(wait_for(lambda: got.append(span()) or abs(got[-1] - want) <= 1, 5),
                "%s: the warning's text is %d pixels wide (-1: no warning icon), %r is %d"
                % (what, got[-1], text, want))
        box.activate()
        d.key("Return")
        d.check(wait_for(lambda: len(d.windows(caption)) == 1, 10), "%s: the warning stays after Return" % what)

    def paste_as_new_image(self, picture, what):
        """Ctrl+Alt+V: the Paste As New Image dialog, Return: a new image of the picture."""
        d = self.d
        self.at_rest()
        d.main_window().activate()
        d.key("ctrl+alt+v")
        box = d.find(r"^Paste As New Image$", 15)
        d.check(box, "Ctrl+Alt+V showed no Paste As New Image dialog")
        box.activate()
        time.sleep(0.3)
        d.key("Return")
        d.check(d.gone(r"^Paste As New Image$", 10), "the Paste As New Image dialog stays after Return")
        h, w = picture.shape[:2]
        self.size((w, h), "Paste As New Image of %s" % what)
        # a picture that exists nowhere else yet: marked changed, so that closing it asks
        d.check(re.search(r"\* \(%dx%d\)" % (w, h), d.main_window().title()),
                "Paste As New Image of %s: the new image is not marked changed (title %r)" % (what, d.main_window().title()))
        got = wait_for(lambda: locate(d.grab(), picture, 0, d.visible(d.main_window())), 20, 0.25)
        d.check(got, "Paste As New Image of %s: the new image does not show it" % what)
        self.at_rest()
        d.key("ctrl+F4")
        answered = set()

        def closed():
            for q in d.windows(r"^Lumivex$"):  # "save changes?": no
                if q.id not in answered:
                    answered.add(q.id)
                    q.activate()
                    d.key("n")
            return size_in_title(d) == self.pic.shape[1::-1] and not d.windows(r"^Lumivex$")
        d.check(wait_for(closed, 15, 0.25), "the new image did not close (%s)" % d.titles())
        d.check(answered, "Paste As New Image of %s: the new image closed without asking to save it" % what)

    def navigator_shape(self, shape, test, what):
        """The Navigator's thumbnail (the coloured part of the palette) has the picture's shape."""
        d = self.d
        got = []
        d.check(wait_for(lambda: got.append(navigator_thumbnail(d)) or (got[-1] and test(*got[-1])), 10),
                "%s: the Navigator's thumbnail is not %s (%s)" % (what, shape, got[-1]))

    def size(self, wh, what):
        d = self.d
        d.check(wait_for(lambda: size_in_title(d) == wh, 15), "%s: the title gives the size %r, not %r"
                % (what, size_in_title(d), wh))

    def close(self, caption):
        """A tool window left after Apply closed by its close box."""
        self.d.check(wait_for(lambda: [w.close_box() for w in self.d.windows(caption)] == [], 10, 0.5),
                     "the window %s stays after its close box" % caption)

    def menu(self, *keys):
        self.at_rest()
        self.d.main_window().activate()
        self.d.menu(*keys)

    def undo_redo(self, label, changed, wh_changed):
        """Ctrl+Z gives the picture back, Ctrl+Y the change again, Edit > Undo the picture back,
        Edit > Redo the change, and Ctrl+Z leaves the picture as it was opened."""
        h, w = self.pic.shape[:2]
        for keys, picture, wh, what in ((("ctrl+z",), self.pic, (w, h), "Ctrl+Z"),
                                        (("ctrl+y",), changed, wh_changed, "Ctrl+Y"),
                                        (("e", "Return"), self.pic, (w, h), "Edit > Undo"),
                                        (("e", "Down", "Return"), changed, wh_changed, "Edit > Redo"),
                                        (("ctrl+z",), self.pic, (w, h), "Ctrl+Z again")):
            if len(keys) == 1:
                self.at_rest()
                self.d.main_window().activate()
                self.d.key(*keys)
            else:
                self.menu(*keys)
            self.size(wh, "%s after %s" % (what, label))
            if picture is not None:
                self.shows(picture, "%s after %s" % (what, label), tol=0)


def changes_taken_back(d, e, px):
    main = d.main_window()
    e.size((200, 150), "opened")

    # Image > Rotate > Numeric: 90 degrees typed, counterclockwise
    e.menu("i", "r", "n")
    d.check(d.find(r"^Rotate$", 10), "Image > Rotate > Numeric opened no Rotate dialog")
    time.sleep(0.3)
    d.key("ctrl+a")
    d.type("90")
    d.key("alt+u", "Return")
    d.check(d.gone(r"^Rotate$", 10), "the Rotate dialog stays after Return")
    rotated = np.rot90(px, 1)
    e.size((150, 200), "rotated by 90 degrees counterclockwise")
    e.shows(rotated, "rotated by 90 degrees counterclockwise")
    e.navigator_shape("portrait", lambda w, h: h > w * 1.1, "rotated by 90 degrees")
    e.undo_redo("a rotation", rotated, (150, 200))

    # Image Size: a width typed, the height follows
    e.menu("i", "s")
    d.check(d.find(r"^Image Size$", 10), "Image > Image Size opened no dialog")
    time.sleep(0.3)
    d.key("ctrl+a")
    d.type("100")
    d.key("Return")
    d.check(d.gone(r"^Image Size$", 10), "the Image Size dialog stays after Return")
    e.size((100, 75), "resized to a width of 100")
    e.navigator_shape("landscape", lambda w, h: w > h * 1.1, "resized to a width of 100")
    e.undo_redo("a resize", None, (100, 75))

    # Image > Convert > 8-bit grey, then Invert
    e.menu("i", "Return", "Down", "Down", "Down", "Down", "Return")
    tool = d.find(r"^To 8-bit grey$", 10)
    d.check(tool, "Image > Convert > 8-bit grey opened no window")
    tool.activate()
    time.sleep(0.3)
    d.key("Return")
    grey = None

    def greyed():
        nonlocal grey
        x, y = e.at
        a = d.grab((x, y, CORNER[0], CORNER[1]))
        if np.all(a[..., 0] == a[..., 1]) and np.all(a[..., 1] == a[..., 2]):
            grey = a
            return True
        return False
    d.check(wait_for(greyed, 15), "To 8-bit grey did not make the picture grey")
    e.close(r"^To 8-bit grey$")
    e.at_rest()
    main.activate()
    d.key("ctrl+z")
    e.shows(px, "Ctrl+Z after To 8-bit grey")
    # Image > Adjust > Brightness/Contrast: brightness +50 %
    e.menu("i", "a", "Return")
    d.check(d.find(r"^Brightness/Contrast$", 10), "Image > Adjust > Brightness/Contrast opened no window")
    time.sleep(0.5)
    d.key("alt+b", "5", "0", "Tab", "Return")
    x, y = e.at
    d.check(wait_for(lambda: d.grab((x, y) + CORNER).astype(int).sum() > corner(px).astype(int).sum(), 15),
            "Brightness/Contrast +50 did not make the picture brighter")
    e.close(r"^Brightness/Contrast$")
    e.at_rest()
    main.activate()
    d.key("ctrl+z")
    e.shows(px, "Ctrl+Z after Brightness/Contrast")

    # saved after all is taken back: the picture opened
    out = os.path.join(d.work, "back.png")
    e.menu("f", "a")
    d.check(d.find(r"^Save As$", 10), "File > Save As opened no dialog")
    time.sleep(0.3)
    d.type(out)
    d.key("Return")
    d.check(wait_for(lambda: os.path.exists(out) and os.path.getsize(out) > 0 and
                     d.main_window().title().find("back.png") >= 0, 20), "the picture was not saved")
    saved = load_rgb(out)
    d.check(saved.shape == px.shape and np.array_equal(saved, px),
            "the picture saved after every change was taken back is not the one opened")



def history_chosen(d, e, px):
    # Ctrl+A, Ctrl+D, then Image history: OK on "Set Selection" brings the selection back over
    # the picture as it was (inside the selection's outline, which runs along the picture's edge)
    e.size((200, 150), "before Image history")
    e.shows(px, "before Image history")
    e.at_rest()
    d.main_window().activate()
    d.key("ctrl+a")
    e.at_rest()
    d.key("ctrl+d")
    e.at_rest()
    d.key("shift+ctrl+z")
    box = d.find(r"^Image history$", 10)
    d.check(box, "Shift+Ctrl+Z opened no Image history dialog")
    box.activate()
    time.sleep(0.3)
    d.key("Up", "Return")
    d.check(d.gone(r"^Image history$", 10), "the Image history dialog stays after Return")
    inner = px[4:4 + CORNER[1], 4:4 + CORNER[0]]

    def seen():
        x, y = e.at
        return np.array_equal(d.grab((x + 4, y + 4, CORNER[0], CORNER[1])), inner)
    d.check(wait_for(seen, 20, 0.25), "OK in Image history on Set Selection: the picture does not show")
    # the Navigator shows the picture too: its colours, not only the red frame of the view
    def navigator_coloured():
        nav = d.windows(r"^Navigator$")
        if not nav:
            return False
        a = nav[0].grab().astype(int)[30:-40]
        coloured = a.max(axis=2) - a.min(axis=2) > 40
        red = (a[..., 0] > 200) & (a[..., 1] < 60) & (a[..., 2] < 60)
        return (coloured & ~red).sum() > 2000
    d.check(wait_for(navigator_coloured, 10, 0.25), "OK in Image history on Set Selection: the Navigator shows no picture")
    e.at_rest()
    d.main_window().activate()
    d.key("ctrl+d")


def copied_and_pasted(d, e, px):
    main = d.main_window()
    # View > Correct Window Size: the window kept the size of the picture it was fitted to last
    e.menu("v", "Down", "Down", "Down", "Down", "Return")
    e.shows(px, "View > Correct Window Size")
    e.shows_whole(px, "View > Correct Window Size")

    # a part selected and copied: another program reads the part as a PNG
    e.menu("s", "Return")
    time.sleep(0.3)
    x, y = e.at
    d.drag(x + PART[0], y + PART[1], x + PART[2], y + PART[3])
    time.sleep(0.3)
    d.key("ctrl+c")
    part = px[PART[1]:PART[3], PART[0]:PART[2]]
    got = []
    d.check(wait_for(lambda: got.append(clipboard_png(d)) or got[-1] is not None, 10), "Ctrl+C put no PNG on the CLIPBOARD")
    d.check(got[-1].shape == part.shape and np.array_equal(got[-1], part),
            "the CLIPBOARD's PNG after Ctrl+C is not the part selected (%s)" % (got[-1].shape,))
    d.key("ctrl+d")

    # pasted into the picture: a layer centred on it; Ctrl+Z takes it back
    def pasted_and_undone(picture, what):
        h, w = px.shape[:2]
        ph, pw = picture.shape[:2]
        centred = px.copy()
        centred[(h - ph) // 2:(h - ph) // 2 + ph, (w - pw) // 2:(w - pw) // 2 + pw] = picture
        for keys, shown in (("ctrl+v", centred), ("ctrl+z", px)):
            e.at_rest()
            main.activate()
            d.key(keys)
            e.shows_whole(shown, "%s with %s on the clipboard" % (keys, what))
    pasted_and_undone(part, "the part copied")

    # pasted as a new image: the part alone
    e.paste_as_new_image(part, "the part copied")

    # another program's picture pasted into the picture, centred
    other = load_rgb(d.fixture("other.png", "-size", "64x48", "-seed", "9", "plasma:fractal", "-depth", "8"))
    holder = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i",
                               os.path.join(d.work, "other.png")], env=d.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        d.check(wait_for(lambda: clipboard_png(d) is not None, 10), "xclip does not hold the CLIPBOARD")
        pasted_and_undone(other, "another program's picture")
    finally:
        holder.kill()
        holder.wait()

    # 16-bit pictures of another program, grey and colour, plain and interlaced: a new image of
    # their nearest 8-bit values (the samples as ImageMagick reads them)
    for name, extra in (("deep-grey.png", ("-colorspace", "Gray")), ("deep-colour.png", ()),
                        ("deep-grey-interlaced.png", ("-colorspace", "Gray", "-interlace", "PNG")),
                        ("deep-colour-interlaced.png", ("-interlace", "PNG"))):
        deep = d.fixture(name, "-size", "72x56", "-seed", "11", "plasma:fractal", *extra, "-depth", "16")
        raw = subprocess.run(["convert", deep, "-depth", "16", "rgb:-"], capture_output=True, check=True).stdout
        samples = np.frombuffer(raw, "=u2").reshape(56, 72, 3).astype(np.int64)
        nearest = ((samples * 255 * 2 + 65535) // (65535 * 2)).astype(np.uint8)
        holder = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", deep], env=d.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            d.check(wait_for(lambda: clipboard_png(d) is not None, 10), "xclip does not hold the CLIPBOARD")
            e.paste_as_new_image(nearest, "another program's %s" % name)
        finally:
            holder.kill()
            holder.wait()

    # another program's see-through picture (its alpha rising from 0 on the left to 255 on the
    # right): a new image of it over white, each sample composed on its stored value as other
    # programs show it over white (not lighter)
    h, w = other.shape[:2]
    alpha = np.broadcast_to((np.arange(w) * 255 // (w - 1)).astype(np.uint8)[None, :, None], (h, w, 1))
    see_through = os.path.join(d.work, "see-through.png")
    Image.fromarray(np.concatenate([other, alpha], axis=2), "RGBA").save(see_through)
    a = alpha.astype(np.int64)
    over_white = ((other.astype(np.int64) * a + 255 * (255 - a) + 127) // 255).astype(np.uint8)
    holder = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", see_through], env=d.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        d.check(wait_for(lambda: clipboard_png(d) is not None, 10), "xclip does not hold the CLIPBOARD")
        e.paste_as_new_image(over_white, "another program's see-through picture")
    finally:
        holder.kill()
        holder.wait()


def bad_sizes_refused(d, e, px):
    # Image Size: 0, a number beyond any int and letters typed into the width, each refused when
    # the field is left with the system's warning; Cancel then leaves the picture as it was
    e.menu("i", "s")
    d.check(d.find(r"^Image Size$", 10), "Image > Image Size opened no dialog")
    time.sleep(0.3)
    for text in ("0", "99999999999", "abc"):
        d.key("ctrl+a")
        d.type(text)
        d.key("Tab")
        e.warned(r"^Image Size$", "Please enter an integer between 1 and 30000.", "Image Size width %r" % text)
    # Return in the field (the warning gave it the keys back) is taken as leaving it: the
    # warning, and the dialog stays
    d.key("ctrl+a")
    d.type("40000")
    d.key("Return")
    e.warned(r"^Image Size$", "Please enter an integer between 1 and 30000.", "Image Size width 40000 and Return")
    d.check(d.windows(r"^Image Size$"), "Image Size closed on Return with a width of 40000 in its field")
    d.key("Escape")
    d.check(d.gone(r"^Image Size$", 10), "the Image Size dialog stays after Escape")
    e.size((200, 150), "Image Size cancelled after bad widths")
    e.shows_whole(px, "Image Size cancelled after bad widths")
    # a resolution of 0 in the print part is refused too
    e.menu("i", "s")
    d.check(d.find(r"^Image Size$", 10), "Image > Image Size opened no dialog")
    time.sleep(0.3)
    d.key("alt+o")
    d.key("ctrl+a")
    d.type("0")
    d.key("Tab")
    e.warned(r"^Image Size$", "Please enter an integer between 1 and 30000.", "Image Size resolution 0")
    d.key("Escape")
    d.check(d.gone(r"^Image Size$", 10), "the Image Size dialog stays after Escape")
    e.size((200, 150), "Image Size cancelled after a bad resolution")
    # letters typed into the width and Return at once: the warning with the dialog still there
    # (as Border Selection below), Escape then keeps the size, and nothing warns once the
    # dialog has gone
    e.menu("i", "s")
    d.check(d.find(r"^Image Size$", 10), "Image > Image Size opened no dialog")
    time.sleep(0.3)
    d.key("ctrl+a")
    d.type("abc")
    d.key("Return")
    e.warned(r"^Image Size$", "Please enter an integer between 1 and 30000.", "Image Size width 'abc' and Return")
    d.check(d.windows(r"^Image Size$"), "Image Size closed on Return with letters in its width")
    d.key("Escape")
    d.check(d.gone(r"^Image Size$", 10), "the Image Size dialog stays after Escape")
    e.size((200, 150), "Image Size cancelled after letters in the width")
    e.shows_whole(px, "Image Size cancelled after letters in the width")
    d.check(not d.windows(r"^Image Size$"), "a warning came after the Image Size dialog had closed")
    # Border Selection: a width out of range and Return at once warns with the dialog still
    # there, which shows the width held to the range; Escape then leaves the selection alone
    e.menu("s", "Return")  # the rectangle selection tool, then a part of the picture dragged over
    time.sleep(0.3)
    x, y = e.at
    d.drag(x + 40, y + 30, x + 120, y + 90)
    time.sleep(0.3)
    main = d.main_window()
    e.menu("s", *(("Down",) * 18), "Return")
    d.check(d.find(r"^Border Selection$", 10), "Selection > Border opened no dialog")
    time.sleep(0.3)
    d.key("ctrl+a")
    d.type("250")
    d.key("Return")
    e.warned(r"^Border Selection$", "Please enter an integer between 1 and 200.", "Border Selection width 250")
    d.check(d.windows(r"^Border Selection$"), "the Border Selection dialog went with the warning")
    d.key("Escape")
    d.check(d.gone(r"^Border Selection$", 10), "the Border Selection dialog stays after Escape")
    main.activate()
    d.key("ctrl+d")

    # Canvas size: 0 and a huge width held to 1 and 30000 without a word, letters ignored;
    # Cancel leaves the picture
    e.menu("i", "n")
    d.check(d.find(r"^Canvas size$", 10), "Image > Canvas Size opened no dialog")
    time.sleep(0.3)
    for text in ("0", "99999999999", "abc"):
        d.key("ctrl+a")
        d.type(text)
        d.key("Tab", "shift+Tab")
    time.sleep(0.5)
    d.check(len(d.windows(r"^Canvas size$")) == 1 and not d.windows(r"^Lumivex 5\.0 PRO( Error| Warning)?$"),
            "Canvas size answered bad widths with a message (%s)" % d.titles())
    d.key("Escape")
    d.check(d.gone(r"^Canvas size$", 10), "the Canvas size dialog stays after Escape")
    e.size((200, 150), "Canvas size cancelled after bad widths")
    e.shows_whole(px, "Canvas size cancelled after bad widths")

    # Rotate: letters and a minus read as 0, a full turn and more reduced: nothing changes
    for text in ("abc", "720"):
        e.menu("i", "r", "n")
        d.check(d.find(r"^Rotate$", 10), "Image > Rotate > Numeric opened no Rotate dialog")
        time.sleep(0.3)
        d.key("ctrl+a")
        d.type(text)
        d.key("Return")
        d.check(d.gone(r"^Rotate$", 10), "the Rotate dialog stays after Return")
        e.at_rest()
        e.size((200, 150), "Rotate by %r" % text)
        e.shows_whole(px, "Rotate by %r" % text)
    # twenty digits are the angle they say: 90 degrees past whole turns, a quarter turn clockwise
    e.menu("i", "r", "n")
    d.check(d.find(r"^Rotate$", 10), "Image > Rotate > Numeric opened no Rotate dialog")
    time.sleep(0.3)
    d.key("ctrl+a")
    d.type("12345678901234567890")
    d.key("Return")
    d.check(d.gone(r"^Rotate$", 10), "the Rotate dialog stays after Return")
    e.at_rest()
    e.size((150, 200), "Rotate by 12345678901234567890 degrees (90 past whole turns)")
    e.shows(np.rot90(px, -1), "Rotate by 12345678901234567890 degrees (90 past whole turns)")


@journey
def a_copy_outlives_the_program(d):
    """With a clipboard manager on the desktop, the picture copied stays pasteable in other
    programs once the program has ended (the clipboard is not emptied at exit by default)."""
    manager = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "lvclipmanager.py")],
                               env=d.env, stdout=subprocess.PIPE, text=True)
    try:
        d.check(manager.stdout.readline().strip() == "ready", "the clipboard manager did not start")
        pic = d.fixture("kept.png", "-size", "160x120", "-seed", "5", "plasma:fractal", "-depth", "8")
        px = load_rgb(pic)
        p, main, _ = start_shown(d, pic, px)
        d.key("ctrl+a")
        d.key("ctrl+c")
        d.check(wait_for(lambda: clipboard_png(d) is not None, 10), "Copy put no picture on the CLIPBOARD")
        main.activate()
        d.menu("f", "Up", "Return")  # File > Exit
        d.check(p.wait_exit(30) == 0, "File > Exit ended with status %r" % p.proc.poll())
        got = clipboard_png(d)
        d.check(got is not None and got.shape == px.shape and np.array_equal(got, px),
                "the picture copied is not on the CLIPBOARD after the program ended")
    finally:
        manager.kill()
        manager.wait(10)


@journey
def a_copy_outlives_its_picture(d):
    """A picture copied whole and closed before anything read the copy: another program still
    reads it from the CLIPBOARD, and Ctrl+V pastes it into the picture left open, centred, as it
    would with its source open."""
    under = d.fixture("under.png", "-size", "300x200", "-seed", "1", "plasma:red-yellow", "-depth", "8")
    copied = d.fixture("copied.png", "-size", "250x180", "-seed", "7", "plasma:fractal", "-depth", "8")
    pu, pc = load_rgb(under), load_rgb(copied)
    p, main, _ = start_shown(d, under, pu)
    open_typed(d, copied)
    d.check(shows(d, pc), "the second picture is not shown")
    d.check(d.at_rest(60), "the program stays busy")
    d.key("ctrl+a")
    time.sleep(0.3)
    d.key("ctrl+c", "ctrl+d", "ctrl+F4")
    d.check(wait_for(lambda: "under.png" in main.title(), 10), "Ctrl+F4 left %r" % main.title())
    d.check(d.gone(r"^Lumivex 5\.0 PRO( Error| Warning)?$", 5), "closing the copied picture asked %s" % d.titles())
    got = clipboard_png(d)
    d.check(got is not None and got.shape == pc.shape and np.array_equal(got, pc),
            "the CLIPBOARD's PNG is not the picture copied once it closed (%s)" % (None if got is None else got.shape,))
    main.activate()
    d.key("ctrl+v")
    h, w = pu.shape[:2]
    ch, cw = pc.shape[:2]
    centred = pu.copy()
    centred[(h - ch) // 2:(h - ch) // 2 + ch, (w - cw) // 2:(w - cw) // 2 + cw] = pc
    d.check(shows(d, centred), "Ctrl+V did not paste the closed picture's copy centred (%s)" % d.titles())
    d.check(not d.windows(r"^Lumivex 5\.0 PRO( Error| Warning)?$"), "Ctrl+V answered with a message box")
    got = clipboard_png(d)
    d.check(got is not None and np.array_equal(got, pc), "the CLIPBOARD lost the copy with the paste")
    d.check(p.alive(), "the program ended")


@journey
def another_programs_large_picture_pastes(d):
    """Another program's picture whose PNG weighs more than 64 MiB (4800 x 4800, stored without
    compression) pastes as a new image of its size, saved as the picture it is."""
    small = d.fixture("small.png", "-size", "160x120", "xc:#3060C0")
    p, main, _ = start_shown(d, small, load_rgb(small))
    y, x = np.mgrid[0:4800, 0:4800]
    picture = np.dstack((x % 256, y % 256, (x // 19 + y // 23) % 256)).astype(np.uint8)
    big = os.path.join(d.work, "big.png")
    Image.fromarray(picture).save(big, compress_level=0)
    d.check(os.path.getsize(big) > 64 << 20, "the fixture is only %d bytes" % os.path.getsize(big))
    holder = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", big], env=d.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def held():
            r = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], env=d.env,
                               capture_output=True, timeout=20)
            return b"image/png" in r.stdout
        d.check(wait_for(held, 10), "xclip does not hold the CLIPBOARD")
        d.check(d.at_rest(60), "the program stays busy")
        main.activate()
        d.key("ctrl+alt+v")
        d.check(d.find(r"^Paste As New Image$", 15), "Ctrl+Alt+V showed no Paste As New Image dialog")
        time.sleep(0.3)
        d.key("Return")
        d.check(d.gone(r"^Paste As New Image$", 10), "the Paste As New Image dialog stays after Return")
        # the new image, or an error box (the main window is titled so too while the paste runs)
        wait_for(lambda: size_in_title(d) == (4800, 4800) or
                 [w for w in d.windows(r"^Lumivex 5\.0 PRO$") if w.id != main.id], 60)
        d.check(size_in_title(d) == (4800, 4800), "the picture pasted is no new image of 4800 x 4800 (%s)" % d.titles())
    finally:
        holder.kill()
        holder.wait()
    d.check(d.at_rest(60), "the program stays busy after the paste")
    saved = os.path.join(d.work, "pasted.png")
    d.menu("f", "a")
    d.find(r"^Save As$", 10)
    time.sleep(0.3)
    d.type(saved)
    d.key("Return")
    d.check(wait_for(lambda: "pasted.png" in main.title(), 60), "Save As did not save pasted.png (%s)" % d.titles())
    d.check(d.at_rest(60, besides=(main.id,)), "pasted.png: the writing did not end")
    r = subprocess.run(["compare", "-metric", "AE", big, saved, "null:"], capture_output=True, text=True)
    d.check(r.stderr.strip() == "0", "pasted.png is not the picture pasted (ImageMagick: %s)" % r.stderr.strip())
    d.check(p.alive(), "the program ended")


@journey
def a_new_picture_in_the_background_colour(d):
    """File > New fills the new picture with the background colour the program holds (kept from
    the last run in its settings), as its dialog's colour swatch shows it."""
    folder = d.program_folder()
    with open(os.path.join(folder, "lvex50.INI"), "a") as f:
        f.write("\n[BACK]\nR=40\nG=80\nB=120\n")
    p = d.start(folder=folder)
    main = d.main_window(60)
    dismiss_splash(d)
    main.activate()
    d.key("ctrl+n")
    d.check(wait_for(lambda: d.windows(r"^New image$"), 10), "File > New asked nothing")
    time.sleep(0.3)
    d.key("Return")
    colour = np.array((40, 80, 120), np.uint8)
    d.check(wait_for(lambda: (main.grab() == colour).all(axis=2).sum() > 20000, 15),
            "the new picture is not in the background colour (40, 80, 120)")
    d.check(p.alive(), "the program ended")


@journey
def undo_depth_set_in_preferences(d):
    """Options > Preferences, General: the undo depth typed as 3 (the limit is on as shipped),
    OK; a picture handed to the program afterwards keeps three steps: after six flips Ctrl+Z
    takes three back and a fourth nothing, so a Flip Vertical after it shows the picture as it
    was three steps back, flipped both ways (a picture opened after OK once kept ten)."""
    first = d.fixture("first.png", "-size", "160x120", "-seed", "3", "plasma:fractal", "-depth", "8")
    second = d.fixture("second.png", "-size", "160x120", "-seed", "8", "plasma:fractal", "-depth", "8")
    px = load_rgb(second)
    mirrored = np.ascontiguousarray(px[:, ::-1])
    d.check(not np.array_equal(px, mirrored) and not np.array_equal(px, px[::-1]),
            "the fixture is its own mirror image")
    p, main, _ = start_shown(d, first, load_rgb(first))
    main.activate()
    d.key("ctrl+k")
    d.check(d.find(r"^Preferences$", 10), "Ctrl+K opened no Preferences")
    time.sleep(0.6)  # the sheet takes the keyboard focus, on General's first check box
    # the two copy checks, the exit choice, the memory percentage, the limit's check, the depth
    for _ in range(5):
        d.key("Tab")
        time.sleep(0.15)
    d.key("End", "shift+Home")
    d.type("3")
    d.key("Return")
    d.check(d.gone(r"^Preferences$", 5), "Return left the Preferences open")

    q = d.start(second, folder=p.folder)
    d.check(q.wait_exit(30) == 0, "the second lvex50 did not hand second.png over")
    d.palettes_aside(main)
    at = shows(d, px)
    d.check(at and at[2] == 0, "second.png is not shown 1:1")
    x, y = at[:2]

    def shown():
        return d.grab((x, y, px.shape[1], px.shape[0]))

    def to_main():
        d.check(d.at_rest(60), "the program stays busy")
        main.activate()

    for i in range(6):
        to_main()
        d.menu("i", "r", "h")  # Image > Rotate > Flip Horizontal
        want = mirrored if i % 2 == 0 else px
        d.check(wait_for(lambda: np.array_equal(shown(), want), 15), "flip %d does not show" % (i + 1))
    for i in range(3):
        to_main()
        d.key("ctrl+z")
        want = mirrored if i % 2 == 0 else px
        d.check(wait_for(lambda: np.array_equal(shown(), want), 15), "Ctrl+Z %d does not take a flip back" % (i + 1))
    to_main()
    d.key("ctrl+z")  # past the three steps kept: nothing to take back
    to_main()
    d.menu("i", "r", "v")  # Image > Rotate > Flip Vertical
    kept, past = mirrored[::-1], px[::-1]  # three steps back, or four

    def steps_back():
        a = shown()
        return 3 if np.array_equal(a, kept) else 4 if np.array_equal(a, past) else None
    got = wait_for(steps_back, 15)
    d.check(got == 3, "after six flips and four Ctrl+Z a Flip Vertical %s"
            % ("does not show" if got is None else "shows four flips taken back: more than 3 steps were kept"))
    d.check(p.alive(), "the program ended")


@journey
def a_picture_edited(d):
    """One program start: changes taken back, the clipboard, bad sizes."""
    pic = d.fixture("photo.png", "-size", "200x150", "-seed", "4", "plasma:fractal", "-depth", "8")
    px = load_rgb(pic)
    p, _, at = start_shown(d, pic, px)
    e = Editing(d, pic)
    e.at = at
    for part in (changes_taken_back, history_chosen, copied_and_pasted, bad_sizes_refused):
        part(d, e, px)
        d.check(p.alive(), "the program ended after %s" % part.__name__)


if __name__ == "__main__":
    run(__file__)
