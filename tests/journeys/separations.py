"""Printing with separations as a user does it, without a print server: a picture of five
patches (red, cyan, white, black, mid grey) exported from the Print picture dialog in CMYK mode
as four plate TIFFs (named after the file the user gives, C, M, Y, K), as a CMYK TIFF and as an
EPS, read by libtiff, ImageMagick and ghostscript and held against the separation arithmetic of
the default inks; then printed on the PDF printer with rotated rasters, registration crosses and
the page caption: four pages, cyan, magenta, yellow and black, read by poppler. The options
dialogs: a correction value out of its range is refused with the system's words; the inks of the
CMYK generation keep nothing of a cancelled edit, take a confirmed one held to 0..255, and the
black generation shows its labels whole; confirming the Raster options without drawing on the
correction curve keeps the printed tones. File > Marks prints 3 x 2 marks, each centred in its
cell."""
import os
import re
import subprocess
import time

import numpy as np
from PIL import Image

from lvjourney import journey, load_rgb, name_file, run, shows, wait_for

PATCHES = ("#ff0000", "#00ffff", "#ffffff", "#000000", "#808080")
# ink amounts (C, M, Y, K) of the patches with the default inks and black from the maximum of
# R, G, B: grey 128 gets black 255 - 127 x 128 / 1020 - 128 = 112 and, after black removal,
# 3642 of 4095 of each colour, 28 of each ink
INKS = ((0, 255, 255, 0), (255, 0, 0, 0), (0, 0, 0, 0), (255, 255, 255, 255), (28, 28, 28, 112))


def open_print(d):
    m = d.main_window(10)
    x, y, w, h = m.rect()
    d.click(x + w // 2, y + h - 60)  # the empty workspace: the main window takes the keys
    time.sleep(0.3)
    d.menu("f", "p")
    w = d.find(r"^Print picture$", 15)
    time.sleep(0.3)
    w.activate()
    return w


def choose_mode(d, w, downs):
    """The mode list's entry (0 Color, 1 Grey, 2 CMYK)."""
    w.activate()
    d.key("alt+m")
    d.key("Home", *(["Down"] * downs))
    time.sleep(0.2)


def export(d, w, downs, path):
    """The output list's entry below the printer, the file named through Browse on OK, printed."""
    w.activate()
    d.key("alt+r")
    d.key("Home", *(["Down"] * downs))
    time.sleep(0.2)
    d.key("Return")  # OK without a file name asks for one
    name_file(d, r"^Save As$", path)
    d.check(d.gone(r"^Save As$", 10), "the file dialog stays")
    w.activate()
    d.key("Return")
    d.check(d.gone(r"^Print picture$", 10), "the Print picture dialog stays")


def written(d, paths):
    d.check(wait_for(lambda: all(os.path.exists(p) for p in paths) and not d.windows(r"^Prin?iting"), 60),
            "not written: %s" % [p for p in paths if not os.path.exists(p)])
    time.sleep(0.3)


def tool(d, *args):
    r = subprocess.run(args, capture_output=True)
    d.check(r.returncode == 0, "%s fails: %s" % (args[0], r.stderr.decode(errors="replace")))
    return r.stdout


def raw(d, path, kind):
    """The pixels as ImageMagick reads them: gray (H, W) or cmyk (H, W, 4)."""
    size = tool(d, "identify", "-format", "%w %h", path + "[0]").decode().split()
    w, h = int(size[0]), int(size[1])
    data = np.frombuffer(tool(d, "convert", path + "[0]", "-depth", "8", kind + ":-"), np.uint8)
    return data.reshape(h, w) if kind == "gray" else data.reshape(h, w, 4)


def patch_values(a):
    """The middle of each of the five patches, across the picture's width."""
    h, w = a.shape[:2]
    return [a[h // 2, (2 * k + 1) * w // 10].astype(int) for k in range(5)]


def come_up(d, title, what, timeout=10):
    """The window the last keys opened, made active once it stands."""
    w = d.find(title, timeout)
    d.check(w is not None, what)
    time.sleep(0.3)
    w.activate()
    return w


def options(d, w, title):
    w.activate()
    d.key("alt+o")
    return come_up(d, title, "no " + title)


def ini_colour(path, section):
    text = open(path, encoding="latin-1").read() if os.path.exists(path) else ""
    m = re.search(r"\[%s\]\s*R=(-?\d+)\s*G=(-?\d+)\s*B=(-?\d+)" % section, text)
    return tuple(int(v) for v in m.groups()) if m else None


@journey
def plates(d):
    out = os.path.join(d.work, "out")
    os.makedirs(out)
    pic = d.fixture("pic.png", *sum((["-size", "40x40", "xc:" + c] for c in PATCHES), []), "+append",
                    "-units", "PixelsPerInch", "-density", "254", "-depth", "8")
    folder = d.program_folder()
    for n in ("ZKPRINT40.DAT", "ZKPRINT40.INI"):  # the print settings of a first start, the folder's own
        if os.path.lexists(os.path.join(folder, n)):
            os.unlink(os.path.join(folder, n))
    ini = os.path.join(folder, "ZKPRINT40.INI")
    p = d.start(pic, folder=folder, env={"CUPS_SERVER": os.path.join(d.work, "no-cups.sock")})
    d.main_window(60)
    d.check(shows(d, load_rgb(pic), timeout=20), "the picture did not open")
    if d.popups(100):
        d.key("shift")  # the splash
        wait_for(lambda: not d.popups(100), 5)

    # CMYK to TIFF: four plates named after the file, the grey each ink prints as (full ink
    # black, libtiff's min-is-black), one size, the picture at the printer's resolution
    w = open_print(d)
    choose_mode(d, w, 2)
    export(d, w, 2, os.path.join(out, "sep.tif"))
    plates = [os.path.join(out, "sep%s.tif" % c) for c in "CMYK"]
    written(d, plates)
    d.check(sorted(os.listdir(out)) == sorted(os.path.basename(f) for f in plates), "the folder holds %s" % os.listdir(out))
    sizes = set()
    for k, f in enumerate(plates):
        info = tool(d, "tiffinfo", f).decode()
        d.check("Bits/Sample: 8" in info and "min-is-black" in info and "Samples/Pixel: 1" in info,
                "%s:\n%s" % (f, info))
        a = raw(d, f, "gray")
        sizes.add(a.shape)
        got = [255 - int(v) for v in patch_values(a)]
        want = [ink[k] for ink in INKS]
        d.check(all(abs(g - e) <= 3 for g, e in zip(got, want)),
                "plate %s holds inks %s for red, cyan, white, black, grey, not %s" % ("CMYK"[k], got, want))
    d.check(len(sizes) == 1, "the plates differ in size: %s" % sizes)
    (h, wpx), = sizes
    # 2 x 0.4 cm at the printer's resolution (its millimetres counted whole)
    d.check(h >= 40 and abs(wpx - 5 * h) <= 5, "the plates are %d x %d" % (wpx, h))

    # one CMYK TIFF: ink amounts, four samples a pixel
    w = open_print(d)
    choose_mode(d, w, 2)
    cmyk = os.path.join(out, "inks.tif")
    export(d, w, 3, cmyk)
    written(d, [cmyk])
    info = tool(d, "tiffinfo", cmyk).decode()
    d.check("separated" in info and "Samples/Pixel: 4" in info, "the CMYK TIFF:\n" + info)
    got = [tuple(int(v) for v in px) for px in patch_values(raw(d, cmyk, "cmyk"))]
    d.check(all(max(abs(g - e) for g, e in zip(gp, ep)) <= 3 for gp, ep in zip(got, INKS)),
            "the CMYK TIFF holds %s, not %s" % (got, INKS))

    # EPS: four inks in one colour image that ghostscript renders as the same inks
    w = open_print(d)
    choose_mode(d, w, 2)
    eps = os.path.join(out, "inks.eps")
    export(d, w, 4, eps)
    written(d, [eps])
    with open(eps, "rb") as f:
        head = f.read(1000)
    d.check(head.startswith(b"%!PS-Adobe-3.0 EPSF-3.0\r\n") and b"%%Extensions: CMYK\r\n" in head
            and b"colorimage\r\n" in head, "the EPS header:\n%r" % head)
    rendered = eps + ".tif"
    tool(d, "gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-dEPSCrop", "-sDEVICE=tiff32nc", "-r300",
         "-sOutputFile=" + rendered, eps)
    got = [tuple(int(v) for v in px) for px in patch_values(raw(d, rendered, "cmyk"))]
    d.check(all(max(abs(g - e) for g, e in zip(gp, ep)) <= 4 for gp, ep in zip(got, INKS)),
            "ghostscript renders the EPS as %s, not %s" % (got, INKS))

    # the PDF printer in CMYK mode with rotated rasters, crosses (on from the first start) and
    # the caption's file name, component, raster, date and description: a page for each ink in
    # the order C, M, Y, K, each with its ink where the patches carry it
    w = open_print(d)
    choose_mode(d, w, 2)
    options(d, w, r"^CMYK options$")
    d.key("alt+t")
    d.key("End")  # "Rotated rasters"
    d.key("Return")
    d.check(d.gone(r"^CMYK options$", 10), "the CMYK options stay")
    w.activate()
    d.key("alt+g")
    come_up(d, r"^Page Setup$", "no Page Setup")
    d.key("alt+c")  # Component, then Raster info beside it
    d.key("Tab")
    d.key("space")
    d.key("alt+d")  # Date, then File name before it
    d.key("shift+Tab")
    d.key("space")
    d.key("alt+e")  # Description and its text
    d.key("Tab")
    d.type("proof one")
    d.key("Return")
    d.check(d.gone(r"^Page Setup$", 10), "the Page Setup stays")
    w.activate()
    d.key("Return")
    pdf = os.path.join(out, "plates.pdf")
    d.check(d.find(r"^Print to File$", 15) is not None, "the PDF printer asked for no file")
    name_file(d, r"^Print to File$", pdf)
    written(d, [pdf])
    info = tool(d, "pdfinfo", pdf).decode()
    d.check("Pages:           4" in info, "pdfinfo:\n" + info)
    tool(d, "pdftoppm", "-r", "100", "-gray", pdf, os.path.join(out, "page"))
    pages = [np.asarray(Image.open(os.path.join(out, "page-%d.pgm" % k)), dtype=int)
             for k in range(1, 5)]
    x0 = y0 = round(25 / 25.4 * 100)  # the picture at the 25 mm margins, 2 cm x 4 mm, at 100 dpi
    pw, ph = wpx * 100 // 300, h * 100 // 300
    for k, page in enumerate(pages):
        inked = [page[y0 + ph // 2 - 2:y0 + ph // 2 + 3, x0 + (2 * j + 1) * pw // 10 - 2:x0 + (2 * j + 1) * pw // 10 + 3].mean() < 80
                 for j in range(4)]
        want = [INKS[j][k] == 255 for j in range(4)]
        d.check(inked == want, "page %d (%s) carries ink on red, cyan, white, black: %s, not %s"
                % (k + 1, "CMYK"[k], inked, want))
        # the crosses: 3 mm inside the picture's sides, 3 mm above and below it
        for cx, cy in ((x0 + 12, y0 - 12), (x0 + pw - 12, y0 - 12), (x0 + 12, y0 + ph + 12), (x0 + pw - 12, y0 + ph + 12)):
            d.check(page[cy - 8:cy + 9, cx - 8:cx + 9].min() < 128, "page %d has no cross at %d, %d" % (k + 1, cx, cy))
    caption = lambda page, x0_, x1_, y0_, y1_: (page[y0_:y1_, x0_:x1_] < 128).any()
    width, height = pages[0].shape[1], pages[0].shape[0]
    for k, page in enumerate(pages):
        d.check(caption(page, 0, width // 3, 0, 40) and caption(page, width // 3, 2 * width // 3, 0, 40)
                and caption(page, 2 * width // 3, width, 0, 40) and caption(page, 0, width // 3, height - 80, height),
                "page %d lacks a part of its caption" % (k + 1))
    centre = [page[0:40, width // 3:2 * width // 3] for page in pages]
    d.check(all(not np.array_equal(centre[i], centre[j]) for i in range(4) for j in range(i)),
            "the pages' components are not four different names")
    date = (slice(0, 40), slice(2 * width // 3, width - 4))  # the page's own edge aside
    d.check(all(np.array_equal(pages[0][date], page[date]) for page in pages),
            "the date differs between the pages")

    # CMYK options: a correction value beyond 1..100 is refused with the system's words and
    # the dialog stays; Cancel
    w = open_print(d)
    choose_mode(d, w, 2)
    o = options(d, w, r"^CMYK options$")
    d.key("alt+d")
    d.key("Home")  # "Correction value"
    d.key("alt+1")
    d.key("ctrl+a")
    d.type("500")
    d.key("Return")
    box = d.find(r"^Error$", 15)
    d.check(box is not None, "no message about the correction value 500")
    box.activate()
    d.key("Return")
    d.check(d.gone(r"^Error$", 10), "the message stays")
    d.check(d.windows(r"^CMYK options$"), "the CMYK options closed on a value out of range")
    o.activate()
    d.key("Escape")
    d.check(d.gone(r"^CMYK options$", 10), "Cancel leaves the CMYK options open")

    # CMYK Generation: Inks; a red of 300 typed for cyan and cancelled keeps the stored cyan;
    # typed and confirmed it is held to 255 and stored
    for confirm, want in ((False, (0, 255, 255)), (True, (255, 255, 255))):
        o = options(d, w, r"^CMYK options$")
        d.key("alt+g")
        g = come_up(d, r"^Options of CMYK converter$", "CMYK Generation opens nothing")
        d.key("alt+i")
        come_up(d, r"^Inks$", "no Inks")
        d.key("alt+r")
        d.key("ctrl+a")
        d.type("300")
        d.key("Tab")
        d.key("Return" if confirm else "Escape")
        d.check(d.gone(r"^Inks$", 10), "the Inks stay")
        g.activate()
        d.key("Return")
        d.check(d.gone(r"^Options of CMYK converter$", 10), "the converter options stay")
        d.check(wait_for(lambda: ini_colour(ini, "CyanColor") == want, 10),
                "%s: the stored cyan is %s, not %s" % ("OK" if confirm else "Cancel", ini_colour(ini, "CyanColor"), want))
        o.activate()
        d.key("Escape")
        d.check(d.gone(r"^CMYK options$", 10), "Cancel leaves the CMYK options open")

    # the black generation shows its labels whole: the text above the black value begins
    # where its field does
    o = options(d, w, r"^CMYK options$")
    d.key("alt+g")
    g = d.find(r"^Options of CMYK converter$", 10)
    g.activate()
    d.key("alt+k")
    b = d.find(r"^Black Generation Options$", 10)
    d.check(b is not None, "no Black Generation Options")

    def label_whole():
        a = b.grab().astype(int)
        white = np.all(a >= 250, axis=2)
        for y in range(a.shape[0] // 3, a.shape[0]):
            runs, x = [], 0
            row = white[y]
            while x < len(row):
                if row[x]:
                    x0 = x
                    while x < len(row) and row[x]:
                        x += 1
                    if x - x0 >= 30:
                        runs.append(x0)
                x += 1
            if len(runs) == 2:  # the index and the black value fields
                left = runs[1]
                above = a[max(0, y - 16):y - 2, left - 1:left + 6]
                return bool(np.any(np.all(above < 90, axis=2)))
        return False
    d.check(wait_for(label_whole, 10), "the label of the black value is cut off at its left")
    b.activate()
    d.key("Escape")
    d.check(d.gone(r"^Black Generation Options$", 10), "the black generation stays")
    g.activate()
    d.key("Escape")
    d.check(d.gone(r"^Options of CMYK converter$", 10), "the converter options stay")
    o.activate()
    d.key("Escape")
    d.check(d.gone(r"^CMYK options$", 10), "Cancel leaves the CMYK options open")
    w.activate()
    d.key("Escape")
    d.check(d.gone(r"^Print picture$", 10), "the Print picture dialog stays")

    # Raster options confirmed again and again without drawing on the correction curve: the
    # grey printed stays the grey of the first confirmation
    greys = []
    for n in range(4):
        w = open_print(d)
        choose_mode(d, w, 1)
        options(d, w, r"^Raster options$")
        d.key("alt+t")
        d.key("Home")  # "None": the grey values themselves
        d.key("Return")
        d.check(d.gone(r"^Raster options$", 10), "the Raster options stay")
        if n in (0, 3):
            f = os.path.join(out, "grey%d.tif" % n)
            export(d, w, 2, f)
            written(d, [f])
            greys.append(patch_values(raw(d, f, "gray"))[4])
        else:
            w.activate()
            d.key("Escape")
            d.check(d.gone(r"^Print picture$", 10), "the Print picture dialog stays")
    d.check(abs(greys[0] - 128) <= 4 and greys[1] == greys[0],
            "the grey 128 prints as %d after one OK of the Raster options, %d after four" % tuple(greys))

    # File > Marks: 3 x 2 marks on one page of the PDF printer, each centred in its cell of the
    # printable area (the paper less its 25 mm margins), the picture in its own colours
    d.menu("f", "m")
    come_up(d, r"^Print Marks$", "File > Marks opens no Print Marks", 15)
    d.key("alt+h")
    d.key("ctrl+a")
    d.type("3")
    d.key("alt+v")
    d.key("ctrl+a")
    d.type("2")
    d.key("Return")
    marks = os.path.join(out, "marks.pdf")
    d.check(d.find(r"^Print to File$", 15) is not None, "the marks asked for no file")
    name_file(d, r"^Print to File$", marks)
    written(d, [marks])
    info = tool(d, "pdfinfo", marks).decode()
    d.check("Pages:           1" in info and "595" in info, "pdfinfo:\n" + info)
    tool(d, "pdftoppm", "-r", "100", "-singlefile", marks, os.path.join(out, "marks"))
    sheet = np.asarray(Image.open(os.path.join(out, "marks.ppm")).convert("RGB"), dtype=int)
    mm = 100 / 25.4
    for r in range(2):
        for c in range(3):
            # the mark's red fifth: 8 mm left of the cell's centre
            x = round((25 + (c + 0.5) * 160 / 3 - 8) * mm)
            y = round((25 + (r + 0.5) * 247 / 2) * mm)
            red = sheet[y - 2:y + 3, x - 2:x + 3]
            d.check(np.abs(red - (255, 0, 0)).max() <= 40, "no red mark at column %d, row %d: %s" % (c, r, red[2, 2]))
            d.check(np.all(sheet[y - 30, x] >= 240), "the mark at column %d, row %d is taller than the picture" % (c, r))

    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
