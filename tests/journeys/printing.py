"""Printing a picture as a new user does without a print server and where the print settings
cannot be stored: File > Print shows the paper with the picture on it (a picture larger than the paper within the
preview's frame), the printer offered is the PDF printer, whose file the user names;
File > Marks shows the picture in its mark;
the same picture printed to a TIFF file, its size to the pixel; a PDF into a folder the user may not write is
refused with the system's words; the PDF printer picked in the standard printer set-up prints; a
landscape page chosen in the page setup is the page printed on after the program starts again; a paper
of the PDF printer's own list (Tabloid) with landscape and 150 dpi chosen in the printer's properties
(opened from the printer set-up) reaches the page; a read-only PDF is not replaced. The files are read
by poppler and libtiff/ImageMagick."""
import os
import re
import subprocess
import time

import numpy as np

from lvjourney import journey, load_rgb, name_file, run, shows, wait_for

NOBODY = 65534
DPI = 100  # the picture's own resolution: 200 x 100 pixels are 2 x 1 inches on paper


def picture(d):
    # left half red, right half blue
    return d.fixture("pic.png", "-size", "100x100", "xc:#ff0000", "-size", "100x100", "xc:#0000ff", "+append",
                     "-units", "PixelsPerInch", "-density", str(DPI), "-depth", "8")


def has_colour(a, rgb, n=40, tol=40):
    near = np.all(np.abs(a.astype(int) - np.array(rgb)) <= tol, axis=2)
    return int(near.sum()) >= n


def open_print(d):
    m = d.main_window(10)
    x, y, w, h = m.rect()
    d.click(x + w // 2, y + h - 60)  # the empty workspace: the main window takes the keys
    time.sleep(0.3)
    d.menu("f", "p")
    w = d.find(r"^Print picture$", 15)
    time.sleep(0.3)
    return w


def page_of(d, pdf):
    png = pdf[:-4]
    r = subprocess.run(["pdftoppm", "-r", "50", "-png", "-singlefile", pdf, png], capture_output=True, text=True)
    d.check(r.returncode == 0, "pdftoppm cannot read the PDF: " + r.stderr)
    return load_rgb(png + ".png")


def first_start_folder(d):
    """The journey's program folder without print settings, as at a first start."""
    folder = d.program_folder()
    for n in ("ZKPRINT40.DAT", "ZKPRINT40.INI"):
        if os.path.lexists(os.path.join(folder, n)):
            os.unlink(os.path.join(folder, n))
    return folder


def page_setup_of(d, w):
    """The print dialog's "Pa&ge setup..." pressed: the Page Setup dialog, active."""
    w.activate()
    d.key("alt+g")
    ps = d.find(r"^Page Setup$", 10)
    d.check(ps is not None, "no Page Setup")
    ps.activate()
    return ps


@journey
def pdf_and_tiff(d):
    out = os.path.join(d.work, "out")
    locked = os.path.join(d.work, "locked")
    os.makedirs(out)
    pic = picture(d)
    folder = first_start_folder(d)
    # the print settings of a first start, which cannot be stored (as in a program folder the user may not write): the paper
    # is still the printer's
    os.makedirs(os.path.join(folder, "ZKPRINT40.DAT"))
    os.chmod(folder, 0o777)
    # no print server to ask: the PDF printer is the one there is
    p = d.start(pic, folder=folder, user=NOBODY, env={"CUPS_SERVER": os.path.join(d.work, "no-cups.sock")})
    d.main_window(60)
    os.makedirs(locked, mode=0o755)  # made after the start, so not the user's own
    d.check(shows(d, load_rgb(pic), timeout=20), "the picture did not open")
    if d.popups(100):
        d.key("shift")  # the splash
        wait_for(lambda: not d.popups(100), 5)

    # the paper preview shows the picture; the printer offered is the PDF printer
    w = open_print(d)
    d.check(wait_for(lambda: has_colour(w.grab(), (255, 0, 0)) and has_colour(w.grab(), (0, 0, 255)), 5),
            "the Paper preview does not show the picture")
    w.activate()
    d.key("Return")  # OK: printed on the printer offered
    pdf = os.path.join(out, "printed.pdf")
    d.check(d.find(r"^Print to File$", 15) is not None, "the PDF printer asked for no file")
    name_file(d, r"^Print to File$", pdf)
    d.check(wait_for(lambda: os.path.exists(pdf), 30), "no PDF was written")
    d.check(wait_for(lambda: not d.windows(r"^Prin?iting"), 30), "the progress stays")
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
    d.check(info.returncode == 0 and "Pages:           1" in info.stdout, "pdfinfo:\n" + info.stdout + info.stderr)
    size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info.stdout)
    d.check(size is not None, "no page size:\n" + info.stdout)
    page = page_of(d, pdf)
    # the picture at the page's margins (25 mm) at its own size (2 x 1 inches), at 50 dpi
    x0, y0, pw, ph = round(25 / 25.4 * 50), round(25 / 25.4 * 50), 100, 50
    red = page[y0 + 10:y0 + ph - 10, x0 + 10:x0 + pw // 2 - 10]
    blue = page[y0 + 10:y0 + ph - 10, x0 + pw // 2 + 10:x0 + pw - 10]
    d.check(np.abs(red.astype(int) - (255, 0, 0)).max() <= 24, "the page's left half is not red: %s" % red[0, 0])
    d.check(np.abs(blue.astype(int) - (0, 0, 255)).max() <= 24, "the page's right half is not blue: %s" % blue[0, 0])
    around = [page[y0 - 8, x0 + 20], page[y0 + 20, x0 - 8], page[y0 + ph + 8, x0 + 20], page[y0 + 20, x0 + pw + 8]]
    d.check(all(np.all(c >= 240) for c in around), "the page is not white around the picture: %s" % around)

    # File > Marks: its page shows the picture in the mark
    m = d.main_window(10)
    x, y, mw, mh = m.rect()
    d.click(x + mw // 2, y + mh - 60)
    time.sleep(0.3)
    d.menu("f", "m")
    marks = d.find(r"^Print Marks$", 15)
    d.check(marks and wait_for(lambda: has_colour(marks.grab(), (255, 0, 0), 20) and
                               has_colour(marks.grab(), (0, 0, 255), 20), 5),
            "the Print Marks preview does not show the picture")
    marks.activate()
    d.key("Escape")
    d.check(d.gone(r"^Print Marks$", 10), "Escape left the Print Marks dialog open")

    # the same picture to a TIFF file: its name asked through Browse on OK
    w = open_print(d)
    w.activate()
    d.key("alt+r")
    d.key("Down", "Down")  # the printer, BMP, TIFF
    d.key("Return")
    d.find(r"^Save As$", 10)
    tif = os.path.join(out, "printed.tif")
    name_file(d, r"^Save As$", tif)
    d.check(d.gone(r"^Save As$", 10), "the file dialog stays")
    w.activate()
    d.key("Return")
    d.check(wait_for(lambda: os.path.exists(tif) and not d.windows(r"^Prin?iting"), 30), "no TIFF was written")
    time.sleep(0.3)
    info = subprocess.run(["tiffinfo", tif], capture_output=True, text=True)
    m = re.search(r"Image Width: (\d+) Image Length: (\d+)", info.stdout)
    d.check(info.returncode == 0 and m is not None, "tiffinfo:\n" + info.stdout + info.stderr)
    wpx, hpx = int(m.group(1)), int(m.group(2))
    # 2 x 1 inches at the printer's resolution, which the file gives (no unit: inches), to the pixel
    res = re.search(r"Resolution: ([\d.]+), ([\d.]+)(?: pixels/inch)?\n", info.stdout)
    d.check(res is not None, "the TIFF gives no resolution:\n" + info.stdout)
    rx, ry = float(res.group(1)), float(res.group(2))
    d.check(abs(wpx - 2 * rx) <= 1 and abs(hpx - ry) <= 1 and hpx >= 100,
            "the TIFF is %d x %d at %g x %g dpi, not 2 x 1 inches" % (wpx, hpx, rx, ry))
    for x, rgb in ((wpx // 4, "255,0,0"), (3 * wpx // 4, "0,0,255")):
        px = subprocess.run(["convert", tif, "-crop", "1x1+%d+%d" % (x, hpx // 2), "-format",
                             "%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]", "info:"],
                            capture_output=True, text=True).stdout.strip()
        d.check(px == rgb, "ImageMagick reads %s at x %d of the TIFF, not %s" % (px, x, rgb))

    # a PDF where the user may not write: the system's words, and no file
    w = open_print(d)
    w.activate()
    d.key("Return")
    denied = os.path.join(locked, "no.pdf")
    name_file(d, r"^Print to File$", denied)
    box = d.find(r"^Error$", 20)
    d.check(box is not None, "no message about the PDF that could not be written")
    d.check(not os.path.exists(denied) and os.listdir(locked) == [], "the locked folder holds %s" % os.listdir(locked))
    box.activate()
    d.key("Return")
    d.check(d.gone(r"^Error$", 10), "the message stays (windows: %s; %s)" % (d.titles(), d.focus_report()))

    # the printer chosen in the standard printer set-up (Page setup, Printer...): "Print to
    # PDF" from its list reaches the job, which asks for its file
    w = open_print(d)
    ps = page_setup_of(d, w)
    d.key("alt+p")
    setup = d.find(r"^Print Setup$", 10)
    d.check(setup is not None, "no Print Setup")
    setup.activate()
    d.key("alt+n")
    d.key("Home")  # the list's first printer: without a print server, the PDF printer
    d.key("Return")
    d.check(d.gone(r"^Print Setup$", 10), "the Print Setup stays")
    ps.activate()
    d.key("Return")
    d.check(d.gone(r"^Page Setup$", 10), "the Page Setup stays")
    w.activate()
    d.key("Return")
    chosen = os.path.join(out, "chosen.pdf")
    d.check(d.find(r"^Print to File$", 15) is not None, "the printer chosen asked for no file")
    name_file(d, r"^Print to File$", chosen)
    d.check(wait_for(lambda: os.path.exists(chosen) and not d.windows(r"^Prin?iting"), 30), "no PDF was written")
    info = subprocess.run(["pdfinfo", chosen], capture_output=True, text=True)
    d.check(info.returncode == 0 and "Pages:           1" in info.stdout, "pdfinfo:\n" + info.stdout + info.stderr)

    # Page setup lists the PDF printer's papers: Tabloid; its printer set-up's "Properties"
    # opens the printer's own dialog, where landscape and 150 dpi are chosen: the page is
    # 17 x 11 inches, its picture at 150 dpi, the picture at the margins
    w = open_print(d)
    ps = page_setup_of(d, w)
    d.key("alt+z")
    d.key("t")  # the first paper whose name starts with T
    d.key("alt+p")
    setup = d.find(r"^Print Setup$", 10)
    d.check(setup is not None, "no Print Setup")
    setup.activate()
    d.key("alt+p")
    props = d.find(r"^Print to PDF Properties$", 10)
    d.check(props is not None, "the printer set-up's Properties opens nothing")
    props.activate()
    d.key("alt+l")  # Landscape
    d.key("alt+r")
    d.key("1")  # 150 dpi
    d.key("Return")
    d.check(d.gone(r"^Print to PDF Properties$", 10), "the printer's properties stay")
    setup.activate()
    d.key("Return")
    d.check(d.gone(r"^Print Setup$", 10), "the Print Setup stays")
    ps.activate()
    d.key("Return")
    d.check(d.gone(r"^Page Setup$", 10), "the Page Setup stays")
    w.activate()
    d.key("Return")
    tabloid = os.path.join(out, "tabloid.pdf")
    name_file(d, r"^Print to File$", tabloid)
    d.check(wait_for(lambda: os.path.exists(tabloid) and not d.windows(r"^Prin?iting"), 30), "no PDF was written")
    info = subprocess.run(["pdfinfo", tabloid], capture_output=True, text=True).stdout
    d.check("Page size:       1224 x 792 pts" in info, "not a landscape Tabloid page:\n" + info)
    images = subprocess.run(["pdfimages", "-list", tabloid], capture_output=True, text=True).stdout.splitlines()
    ppi = [line.split()[12:14] for line in images[2:]]
    d.check(ppi == [["150", "150"]], "the page's picture is not at 150 dpi:\n" + "\n".join(images))
    page = page_of(d, tabloid)
    d.check(page.shape[1] > page.shape[0], "pdftoppm reads a page %d x %d" % (page.shape[1], page.shape[0]))
    red, blue = page[y0 + 10:y0 + ph - 10, x0 + 10:x0 + pw // 2 - 10], page[y0 + 10:y0 + ph - 10, x0 + pw // 2 + 10:x0 + pw - 10]
    d.check(np.abs(red.astype(int) - (255, 0, 0)).max() <= 24 and np.abs(blue.astype(int) - (0, 0, 255)).max() <= 24,
            "the landscape page does not show the picture at its margins")

    # a PDF over a file the user may read but not write: refused with a message, the file as it was
    kept = os.path.join(out, "readonly.pdf")
    with open(kept, "wb") as f:
        f.write(b"%PDF- the older document")
    os.chown(kept, NOBODY, NOBODY)
    os.chmod(kept, 0o444)
    w = open_print(d)
    w.activate()
    d.key("Return")
    name_file(d, r"^Print to File$", kept)
    d.check(wait_for(lambda: len(d.windows(r"^Print to File$")) == 2, 10), "no question about replacing the file")
    d.key("Return")  # Yes
    box = d.find(r"^Error$", 20)
    d.check(box is not None, "no message about the read-only PDF")
    with open(kept, "rb") as f:
        d.check(f.read() == b"%PDF- the older document", "the read-only PDF was replaced")
    d.check(not [n for n in os.listdir(out) if n.startswith(".")], "the folder holds %s" % os.listdir(out))
    box.activate()
    d.key("Return")
    d.check(d.gone(r"^Error$", 10), "the message stays")
    d.check(p.alive(), "the program ended")


@journey
def a_picture_larger_than_the_paper_stays_in_the_preview(d):
    # 30 x 20 inches on an A4 page: the preview shows the part on the paper, inside its frame;
    # Fit to page then leaves nothing of the larger picture behind
    magenta = (200, 30, 160)
    pic = d.fixture("large.png", "-size", "3000x2000", "xc:#c81ea0", "-units", "PixelsPerInch", "-density", "100",
                    "-depth", "8")
    p = d.start(pic, env={"CUPS_SERVER": os.path.join(d.work, "no-cups.sock")})
    d.main_window(60)
    if d.popups(100):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    w = open_print(d)

    def picture_rows(a):
        return np.nonzero(np.all(np.abs(a.astype(int) - magenta) <= 8, axis=2).sum(axis=1) >= 8)[0]
    d.check(wait_for(lambda: len(picture_rows(w.grab())) > 50, 5), "the Paper preview does not show the picture")
    over = w.grab()
    w.activate()
    d.key("alt+f")  # Fit to page: the paper shows white around the picture

    def paper_rows(a):
        """The rows of the white paper: the longest run of rows white across 50 pixels or more
        on the preview's side of the dialog (the buttons' white edges make short runs)."""
        right = a[:, a.shape[1] * 2 // 3:]
        rows = np.nonzero(np.all(right == 255, axis=2).sum(axis=1) >= 50)[0]
        runs = np.split(rows, np.nonzero(np.diff(rows) > 1)[0] + 1) if len(rows) else []
        return max(runs, key=len) if runs else rows
    d.check(wait_for(lambda: len(paper_rows(w.grab())) > 20, 5), "Fit to page shows no paper around the picture")
    time.sleep(0.5)
    fitted = w.grab()
    bottom = int(paper_rows(fitted).max())  # the paper's last row, at the bottom of its frame
    for state, a in (("at its own size", over), ("fitted to the page", fitted)):
        d.check(int(picture_rows(a).max()) <= bottom + 8,
                "the preview of the picture %s reaches row %d of the dialog, below the paper's frame (row %d)"
                % (state, int(picture_rows(a).max()), bottom))
    w.activate()
    d.key("Escape")
    d.check(d.gone(r"^Print picture$", 10), "Escape left the print dialog open")
    d.check(p.alive(), "the program ended")


@journey
def the_page_setup_holds_after_a_restart(d):
    out = os.path.join(d.work, "out")
    os.makedirs(out)
    pic = picture(d)
    folder = first_start_folder(d)
    env = {"CUPS_SERVER": os.path.join(d.work, "no-cups.sock")}  # the PDF printer alone

    def started():
        p = d.start(pic, folder=folder, env=env)
        main = d.main_window(60)
        d.check(shows(d, load_rgb(pic), timeout=20), "the picture did not open")
        if d.popups(100):
            d.key("shift")
            wait_for(lambda: not d.popups(100), 5)
        return p, main

    # the first run: Landscape in the print dialog's page setup, then the program closed
    p, main = started()
    w = open_print(d)
    ps = page_setup_of(d, w)
    d.key("alt+a")  # Landscape
    d.key("Return")
    d.check(d.gone(r"^Page Setup$", 10), "the Page Setup stays")
    w.activate()
    d.key("Escape")
    d.check(d.gone(r"^Print picture$", 10), "the Print picture dialog stays after Escape")
    main.close_box()
    d.check(p.wait_exit(30) == 0, "the program did not end after its close box")

    # the next run prints on a landscape page, as its print dialog lays the picture out
    p, main = started()
    w = open_print(d)
    w.activate()
    d.key("Return")
    pdf = os.path.join(out, "landscape.pdf")
    d.check(d.find(r"^Print to File$", 15) is not None, "the PDF printer asked for no file")
    name_file(d, r"^Print to File$", pdf)
    d.check(wait_for(lambda: os.path.exists(pdf) and not d.windows(r"^Prin?iting"), 30), "no PDF was written")
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info)
    d.check(size is not None and float(size.group(1)) > float(size.group(2)),
            "after a restart the page is not landscape:\n" + info)
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
