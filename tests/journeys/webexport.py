"""Preparing a photo for the web as a user does, in one program start: File > Export > To JPEG,
To GIF and To PNG show the picture and its compressed or reduced form side by side, follow the
settings changed (quality, progressive coding, colour depth, palette, dithering, a transparent
colour picked on the preview, interlacing) and save files that independent readers take as the
settings ask (djpeg and identify, gifsicle, pngcheck and ImageMagick's compare); a name typed
without an extension gets the format's; a file replaced stays whole until the new one is; a
cancelled file dialog writes nothing; a folder the user may not write is refused aloud; As HTML
writes a page whose pictures are there. A picture that already has the depth chosen shows its own
size as the compressed one, and To GIF opened again shows in its swatch the colour picked before,
the one the file makes transparent, as it does when another depth gives that index another colour."""
import glob
import os
import re
import subprocess
import time

import numpy as np

from lvjourney import digest, journey, load_rgb, locate, run, shows, wait_for

NOBODY = 65534
# dialog units to pixels, as the program lays out its dialogs (a base of 6 x 13 pixels)
DLU_X, DLU_Y = 6 / 4, 13 / 8


def tool(*args):
    r = subprocess.run(list(args), capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


class Dialog:
    """A preparation dialog: its controls found from the layout's dialog units."""

    def __init__(self, d, title, height_dlu):
        self.d, self.title = d, title
        self.win = d.find("^%s$" % re.escape(title), 20)
        self.height = height_dlu

    def at(self, x, y):
        wx, wy, w, h = self.win.rect()
        border = (w - round(400 * DLU_X)) // 2
        top = h - round(self.height * DLU_Y) - border
        return wx + border + round(x * DLU_X), wy + top + round(y * DLU_Y)

    def click(self, x, y):
        self.d.click(*self.at(x, y))

    def next_depth(self, key="Down"):
        """The colour depth list opened and the entry below (key "Up": above) the chosen one taken."""
        shown = len(self.d.popups(8))
        self.click(115, 180)
        self.d.check(wait_for(lambda: len(self.d.popups(8)) > shown, 10), "the colour depth list did not open")
        self.d.key(key, "Return")
        self.d.check(wait_for(lambda: len(self.d.popups(8)) == shown, 10), "the colour depth list stays open")

    def pane(self, k):
        """What pane k (0 the picture, 1 its compressed or reduced form) shows."""
        x0, y0 = self.at(6 + 144 * k + 3, 9)
        x1, y1 = self.at(6 + 144 * k + 137, 133)
        return self.d.grab((x0, y0, x1 - x0, y1 - y0))

    def save_as(self, path, replace=None):
        """"&Save As ...", the path typed in the file dialog; `replace` a check run while the
        question about replacing an existing file shows, which is then answered Yes."""
        self.win.activate()
        self.click(345, 13)
        self.d.find(r"^Save As$", 10).activate()
        time.sleep(0.3)
        self.d.key("ctrl+a")
        self.d.type(path)
        self.d.key("Return")
        if replace:
            self.d.check(wait_for(lambda: len(self.d.windows(r"^Save As$")) == 2, 10),
                         "no question about replacing %s" % os.path.basename(path))
            replace()
            self.d.key("y")
        self.d.check(self.d.gone(r"^Save As$", 20), "the file dialog stays after %s" % path)

    def close(self):
        self.win.activate()
        self.d.key("Escape")
        self.d.check(self.d.gone("^%s$" % re.escape(self.title), 10), "%s stays after Escape" % self.title)


def export(d, main, item, title, height_dlu):
    """File > Export > the item (0 As HTML, 2 To JPEG, 3 To GIF, 4 To PNG)."""
    x, y, w, h = main.rect()
    d.click(x + w * 2 // 3, y + h * 4 // 5)  # the empty workspace: the keys go to the main window
    d.at_rest()
    d.menu("f", *(("Down",) * 7 + ("Return",) + ("Down",) * item + ("Return",)))
    return Dialog(d, title, height_dlu) if title else None


def page_as(d, main, path):
    """File > Export > As HTML: the page's name typed into its Save As, and Return."""
    export(d, main, 0, None, 0)
    d.find(r"^Save As$", 10).activate()
    time.sleep(0.3)
    d.key("ctrl+a")
    d.type(path)
    d.key("Return")


def shows_part(pane, picture):
    """The pane shows the middle of the picture pixel for pixel."""
    h, w = picture.shape[:2]
    middle = picture[h // 2 - 40:h // 2 + 40, w // 2 - 40:w // 2 + 40]
    return locate(pane, middle) is not None


def message_boxes(d):
    """The program's message boxes: its small windows captioned with its name."""
    return [w for w in d.windows(r"^Lumivex") if 0 < w.rect()[2] < 800]


def mean_diff(a, b):
    return float(np.abs(a.astype(int) - b.astype(int)).mean())


def colours(a):
    flat = (a[..., 0].astype(np.uint32) << 16) | (a[..., 1].astype(np.uint32) << 8) | a[..., 2]
    return len(np.unique(flat))


def one_file(d, folder, stem):
    """The one file named stem plus an extension (in either case) in the folder."""
    found = [n for n in os.listdir(folder) if os.path.splitext(n)[0] == stem]
    d.check(len(found) == 1, "%s: the folder holds %s" % (stem, sorted(os.listdir(folder))))
    return os.path.join(folder, found[0])


def psnr(d, picture, path):
    code, text = tool("compare", "-metric", "PSNR", picture, path, "null:")
    m = re.match(r"\s*([0-9.]+|inf)", text)
    d.check(m, "compare cannot read %s: %s" % (path, text))
    return float("inf") if m.group(1) == "inf" else float(m.group(1))


@journey
def web_files(d):
    pic = d.fixture("photo.png", "-size", "240x180", "-seed", "3", "plasma:fractal", "-depth", "8",
                    "-define", "png:color-type=2")
    picture = load_rgb(pic)
    out = os.path.join(d.work, "out")
    os.makedirs(out)
    folder = d.program_folder()
    with open(os.path.join(folder, "lvex50.INI"), "a", encoding="latin-1") as f:
        # a first use: the settings the program starts from
        f.write("\n[INTERNET]\nJPGQUALITY=70\nPROGRESS=0\nOPTIMIZE=0\n"
                "[INTERNET_GIF]\nStdPal=0\nDither=1\nColorDepth=0\nUseTrans=1\nColorTrans=-1\n"
                "[INTERNET_PNG]\nStdPal=0\nDither=1\nColorDepth=0\nUseTrans=1\nColorTrans=-1\nInterlace=0\n")
    p = d.start(pic, folder=folder, user=NOBODY)
    locked = os.path.join(d.work, "locked")
    os.makedirs(locked, mode=0o755)  # made after the start, so not the user's own
    main = d.main_window(60)
    d.check(shows(d, picture, timeout=20), "the picture did not open")
    if d.popups(100):
        d.key("shift")  # the splash
        wait_for(lambda: not d.popups(100), 5)

    # ---- JPEG: the picture beside its compressed form, quality 20 progressive
    jp = export(d, main, 2, "Prepare JPEG", 210)
    d.check(wait_for(lambda: shows_part(jp.pane(0), picture), 20), "Prepare JPEG does not show the picture")
    d.check(wait_for(lambda: 0 < mean_diff(jp.pane(1), jp.pane(0)) < 12, 20),
            "Prepare JPEG does not show the compressed picture beside it")
    at70 = jp.pane(1)
    jp.win.activate()
    d.key("alt+q")
    d.key("ctrl+a")
    d.type("20")
    jp.click(72, 201)  # "&Progressive"
    d.check(wait_for(lambda: mean_diff(jp.pane(1), at70) > 0.5, 20),
            "the compressed picture stays as it was at quality 70 after quality 20 was typed")
    # a name without an extension gets the format's
    jp.save_as(os.path.join(out, "photo"))
    d.check(wait_for(lambda: [n for n in os.listdir(out) if n.startswith("photo")], 20), "no JPEG was written")
    jpg = one_file(d, out, "photo")
    d.check(jpg.lower().endswith(".jpg"), "a name without an extension saved as %s" % os.path.basename(jpg))
    code, text = tool("djpeg", "-verbose", "-outfile", "/dev/null", jpg)
    d.check(code == 0 and "Start Of Frame 0xc2: width=240, height=180, components=3" in text,
            "djpeg does not read a progressive 240 x 180 colour JPEG:\n" + text[-800:])
    code, q = tool("identify", "-format", "%Q", jpg)
    d.check(q.strip() == "20", "the JPEG's quality is %r, not 20" % q)
    d.check(25 < psnr(d, pic, jpg) < 60, "the JPEG is not near the picture")
    # replaced at quality 90: while the question shows the old file is whole
    old = digest(jpg)
    jp.win.activate()
    d.key("alt+q")
    d.key("ctrl+a")
    d.type("90")
    jp.save_as(os.path.join(out, "photo.jpg"),
               replace=lambda: d.check(digest(jpg) == old, "the JPEG changed before the replacing was agreed"))
    d.check(wait_for(lambda: digest(jpg) != old, 20), "the JPEG was not replaced")
    code, q = tool("identify", "-format", "%Q", jpg)
    d.check(q.strip() == "90", "the replaced JPEG's quality is %r, not 90" % q)
    # the file dialog cancelled writes nothing; nor does Return on the name it proposes (no
    # name: an extension alone would make a hidden file)
    before = sorted(os.listdir(out))
    jp.win.activate()
    jp.click(345, 13)
    d.find(r"^Save As$", 10).activate()
    time.sleep(0.3)
    d.key("Return")
    time.sleep(1)
    if d.windows(r"^Save As$"):
        d.type("cancelled")
        d.key("Escape")
    d.check(d.gone(r"^Save As$", 10), "Escape leaves the file dialog open")
    time.sleep(0.5)
    d.check(sorted(os.listdir(out)) == before, "a cancelled save left %s" % sorted(os.listdir(out)))
    # a folder the user may not write: said so, nothing left there
    jp.save_as(os.path.join(locked, "x.jpg"))
    d.check(wait_for(lambda: message_boxes(d), 10), "a JPEG into a locked folder: nothing was said")
    message_boxes(d)[0].activate()
    d.key("Return")
    d.check(wait_for(lambda: not message_boxes(d), 10), "the message stays after Return")
    jp.close()

    # ---- GIF: 16 colours of an optimized palette, no dithering, a colour picked transparent
    gf = export(d, main, 3, "Prepare GIF", 230)
    d.check(wait_for(lambda: shows_part(gf.pane(0), picture), 20), "Prepare GIF does not show the picture")
    d.check(wait_for(lambda: colours(gf.pane(1)) > 40, 20),
            "Prepare GIF does not show the picture reduced to the web palette")
    gf.next_depth()  # 8, 4, 1 bits: 4
    gf.click(95, 197)  # "&Optimized palette"
    gf.click(11, 211)  # "&Dither colors" off
    d.check(wait_for(lambda: colours(gf.pane(1)) <= 17, 20),
            "the reduced picture shows %d colours, not 16 and the face colour" % colours(gf.pane(1)))
    gf.click(281, 180)  # the eyedropper, then a point of the reduced picture
    d.click(*gf.at(220, 70))
    time.sleep(0.5)
    gf.save_as(os.path.join(out, "colours16.gif"))
    d.check(wait_for(lambda: os.path.exists(os.path.join(out, "colours16.gif")), 20), "no GIF was written")
    gif = os.path.join(out, "colours16.gif")
    code, text = tool("gifsicle", "--info", gif)
    d.check(code == 0 and "logical screen 240x180" in text and "color table [16]" in text,
            "gifsicle does not read a 240 x 180 GIF of 16 colours:\n" + text)
    d.check("transparent" in text, "the colour picked is not transparent in the GIF:\n" + text)
    code, k = tool("identify", "-format", "%k", gif)
    d.check(code == 0 and 2 <= int(k) <= 16, "the GIF holds %s colours" % k)
    d.check(psnr(d, pic, gif) > 18, "the GIF is not the picture")
    gf.close()

    # ---- PNG: true colour without transparency is the picture itself; then 8 bits interlaced
    pn = export(d, main, 4, "Prepare PNG", 230)
    d.check(wait_for(lambda: shows_part(pn.pane(0), picture) and shows_part(pn.pane(1), picture), 20),
            "Prepare PNG does not show the picture twice")
    pn.click(185, 181)  # "&Use transparent color" off
    pn.save_as(os.path.join(out, "same"))
    d.check(wait_for(lambda: [n for n in os.listdir(out) if n.startswith("same")], 20), "no PNG was written")
    png = one_file(d, out, "same")
    d.check(png.lower().endswith(".png"), "a name without an extension saved as %s" % os.path.basename(png))
    code, text = tool("pngcheck", "-v", png)
    d.check(code == 0 and "240 x 180 image, 24-bit RGB, non-interlaced" in text and "tRNS" not in text,
            "pngcheck does not read an opaque 240 x 180 true-colour PNG:\n" + text[-800:])
    code, ae = tool("compare", "-metric", "AE", pic, png, "null:")
    d.check(ae.strip() == "0", "the PNG differs from the picture in %s pixels" % ae.strip())
    pn.next_depth()  # 24, 8, 4, 1 bits: 8
    pn.click(95, 211)  # "&Interlace"
    d.check(wait_for(lambda: colours(pn.pane(1)) <= 217, 20), "the reduced picture shows more than the web palette")
    pn.save_as(os.path.join(out, "web.png"))
    png8 = os.path.join(out, "web.png")
    d.check(wait_for(lambda: os.path.exists(png8), 20), "no 8-bit PNG was written")
    code, text = tool("pngcheck", "-v", png8)
    d.check(code == 0 and "240 x 180 image, 8-bit palette, interlaced" in text,
            "pngcheck does not read an interlaced 8-bit PNG:\n" + text[-800:])
    pn.close()

    # ---- As HTML: the page and its pictures, beside it
    page_as(d, main, os.path.join(out, "page"))
    page = os.path.join(out, "page.htm")
    d.check(wait_for(lambda: os.path.exists(page) and os.path.exists(os.path.join(out, "_01.gif")), 20),
            "As HTML wrote %s" % sorted(os.listdir(out)))
    with open(page, encoding="latin-1") as f:
        html = f.read()
    refs = re.findall(r'<IMG SRC="([^"]+)"', html)
    d.check(refs and all(os.path.exists(os.path.join(out, r)) for r in refs), "the page refers to %s" % refs)
    d.check('<IMG SRC="_01.gif" WIDTH=240 HEIGHT=180>' in html, "the page does not show the picture:\n" + html)
    code, text = tool("gifsicle", "--info", os.path.join(out, "_01.gif"))
    d.check(code == 0 and "logical screen 240x180" in text, "gifsicle does not read the page's picture:\n" + text)
    code, text = tool("gifsicle", "--info", os.path.join(out, "spacer.gif"))
    d.check(code == 0 and "logical screen 1x1" in text and "transparent 0" in text,
            "gifsicle does not read a transparent 1 x 1 spacer:\n" + text)
    # saved again over itself: the page replaced once agreed, the picture once "&Overwrite" is
    # answered in the "Warning" about it, the old files whole until then
    old_page, old_gif = digest(page), digest(os.path.join(out, "_01.gif"))
    os.utime(page, (0, 0))
    page_as(d, main, page)
    d.check(wait_for(lambda: len(d.windows(r"^Save As$")) == 2, 10), "no question about replacing the page")
    d.key("y")
    d.check(wait_for(lambda: [w for w in d.windows() if 0 < w.rect()[2] < 500 and w.title() != "Save As"
                              and w.title().startswith("Lumivex")], 10),
            "no question about the existing picture (%s)" % d.titles())
    d.check(digest(page) == old_page and os.stat(page).st_mtime == 0, "the page changed before the question was answered")
    d.key("Return")  # "&Overwrite"
    d.check(wait_for(lambda: os.stat(page).st_mtime != 0, 20), "the page was not written again")
    d.check(wait_for(lambda: digest(os.path.join(out, "_01.gif")) == old_gif, 20), "the picture written again differs")
    d.check(digest(page) == old_page, "the page written again differs")
    d.check(not glob.glob(os.path.join(out, ".~*")), "temporary files left: %s" % sorted(os.listdir(out)))
    # a page into a folder the user may not write: said so, nothing left there
    page_as(d, main, os.path.join(locked, "page"))
    d.check(wait_for(lambda: message_boxes(d), 10), "a page into a locked folder: nothing was said (%s)" % d.titles())
    message_boxes(d)[0].activate()
    d.key("Return")
    d.check(wait_for(lambda: not message_boxes(d), 10), "the message stays after Return")
    d.check(not os.listdir(locked), "the locked folder holds %s" % os.listdir(locked))
    d.check(p.alive(), "the program ended")



def size_text(dlg, k):
    """The size text k (0 uncompressed, 1 compressed) as the dialog shows it."""
    x0, y0 = dlg.at((60, 202)[k], 140)
    x1, y1 = dlg.at((60, 202)[k] + 80, 148)
    return dlg.d.grab((x0, y0, x1 - x0, y1 - y0))


def swatch(dlg):
    """The colour the transparent-colour swatch shows in its middle."""
    x, y = dlg.at(301, 180)
    part = dlg.d.grab((x - 2, y - 2, 4, 4)).reshape(-1, 3)
    return tuple(int(v) for v in part[0]) if (part == part[0]).all() else None


@journey
def grey_to_gif(d):
    # an 8-bit grey picture, its right half black
    pic = d.fixture("grey8.png", "-size", "160x120", "gradient:", "-colorspace", "Gray", "-fill", "black",
                    "-draw", "rectangle 80,0 159,119", "-depth", "8", "-define", "png:color-type=0")
    picture = load_rgb(pic)
    out = os.path.join(d.work, "out")
    os.makedirs(out)
    folder = d.program_folder()
    with open(os.path.join(folder, "lvex50.INI"), "a", encoding="latin-1") as f:
        f.write("\n[INTERNET_GIF]\nStdPal=0\nDither=1\nColorDepth=0\nUseTrans=1\nColorTrans=-1\n")
    p = d.start(pic, folder=folder)
    main = d.main_window(60)
    d.check(shows(d, picture, timeout=20), "the picture did not open")
    if d.popups(100):
        d.key("shift")  # the splash
        wait_for(lambda: not d.popups(100), 5)

    # 8 bits for a picture of 8 bits: nothing to reduce, the compressed size is the picture's own
    gf = export(d, main, 3, "Prepare GIF", 230)
    d.check(wait_for(lambda: shows_part(gf.pane(0), picture), 20), "Prepare GIF does not show the picture")
    d.check(wait_for(lambda: size_text(gf, 0).min() < 100, 10), "no uncompressed size is shown")
    d.check(wait_for(lambda: (size_text(gf, 1) == size_text(gf, 0)).all(), 10),
            "the compressed size is not the picture's own size shown beside it (blank: %s)"
            % (size_text(gf, 1).min() >= 100))

    # 4 bits of the standard palette, no dithering; black picked on the reduced picture
    gf.next_depth()  # 8, 4, 1 bits: 4
    gf.click(11, 211)  # "&Dither colors" off
    d.check(wait_for(lambda: colours(gf.pane(1)) <= 9, 20),
            "the reduced picture shows %d colours, not the standard palette's" % colours(gf.pane(1)))
    gf.click(281, 180)  # the eyedropper, then a point of the black half
    d.click(*gf.at(250, 70))
    d.check(wait_for(lambda: swatch(gf) == (0, 0, 0), 10), "the swatch shows %s, not the black picked" % (swatch(gf),))
    gf.close()

    # opened again: the swatch shows the colour that is still the transparent one
    gf = export(d, main, 3, "Prepare GIF", 230)
    d.check(wait_for(lambda: shows_part(gf.pane(0), picture), 20), "Prepare GIF does not show the picture again")
    d.check(wait_for(lambda: colours(gf.pane(1)) <= 9, 20), "the picture is not shown reduced to 4 bits again")
    d.check(wait_for(lambda: swatch(gf) == (0, 0, 0), 10),
            "opened again the swatch shows %s while black is the transparent colour" % (swatch(gf),))
    def transparent_colour(name):
        gif = os.path.join(out, name)
        gf.save_as(gif)
        d.check(wait_for(lambda: os.path.exists(gif) and open(gif, "rb").read()[-1:] == b";", 20),
                "no whole GIF was written")
        code, text = tool("/usr/bin/python3", "-c",
                          "import sys; from PIL import Image\n"
                          "im = Image.open(sys.argv[1]); t = im.info.get('transparency')\n"
                          "print(*im.getpalette()[3 * t:3 * t + 3])", gif)
        d.check(code == 0, "PIL cannot read the GIF's transparent colour: %s" % text)
        return tuple(int(v) for v in text.split())

    d.check(transparent_colour("again.gif") == (0, 0, 0), "the GIF's transparent colour is not the black the swatch shows")

    # white picked at 1 bit, then 4 bits again: the standard palette shows the gradient in black
    # and white too, but its index 1 is red, and the swatch follows it, as the file does
    gf.next_depth()  # 1 bit
    gf.click(281, 180)
    d.click(*gf.at(190, 50))  # the top of the gradient
    d.check(wait_for(lambda: swatch(gf) == (255, 255, 255), 10), "the swatch shows %s, not the white picked" % (swatch(gf),))
    gf.next_depth("Up")  # 4 bits
    d.check(wait_for(lambda: swatch(gf) != (255, 255, 255), 10), "at 4 bits the swatch still shows the white of 1 bit")
    shown = swatch(gf)
    written = transparent_colour("four.gif")
    d.check(written == shown, "the swatch shows %s while the GIF makes %s transparent" % (shown, written))
    gf.close()
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
