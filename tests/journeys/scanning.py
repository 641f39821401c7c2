"""Scanning as a user does with SANE's test scanner: File > TWAIN lists the scanner the program
found at start, and choosing it brings the scanned picture in a new window of its own, the same
picture scanimage gives for the scanner. While a slow scan runs the scanner's own window shows it
over the program, which goes on painting its windows, and its Cancel ends the scan with nothing
more."""
import os
import subprocess
import time

import numpy as np

from lvjourney import dismiss_splash, journey, load_rgb, locate, painted, run, shows, wait_for

# SANE's test backend, alone, one scanner, the colour pattern at 50 dpi (a small picture)
OPTIONS = 'number_of_devices 1\nresolution 50\ntest-picture "Color pattern"\n'


def scanner_folder(d, options):
    """SANE's folder of the journey: the test backend alone, with these options."""
    sane = os.path.join(d.tmp, "sane")
    os.makedirs(sane, exist_ok=True)
    with open(os.path.join(sane, "dll.conf"), "w") as f:
        f.write("test\n")
    with open(os.path.join(sane, "test.conf"), "w") as f:
        f.write(options)
    return {"SANE_CONFIG_DIR": sane}


def scanned_by_scanimage(d, env):
    """What the scanner gives, by SANE's own scanimage (which may hang as it unloads the backend
    once the picture is out: it is killed after a while, the picture stays)."""
    ref = os.path.join(d.tmp, "scan.pnm")
    with open(ref, "wb") as out:
        subprocess.run(["timeout", "-s", "KILL", "60", "scanimage", "-d", "test:0", "--format=pnm"],
                       stdout=out, env=dict(os.environ, **env), check=False)
    ref_px = load_rgb(ref)
    d.check(ref_px.shape[0] > 50 and ref_px.shape[1] > 50, "scanimage gave no picture (%r)" % (ref_px.shape,))
    return ref_px


@journey
def a_page_scanned_from_the_file_menu(d):
    env = scanner_folder(d, OPTIONS)
    ref_px = scanned_by_scanimage(d, env)

    p = d.start(env=env)
    main = d.main_window(60)
    if wait_for(lambda: d.popups(100), 5):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    # File > TWAIN: Native, Thru-memory, Add device..., then the scanner found
    d.menu("f", "t", "Down", "Down", "Down", "Return")
    d.check(wait_for(lambda: "(%dx%d)" % (ref_px.shape[1], ref_px.shape[0]) in main.title(), 60),
            "no %d x %d scanned picture in a window (the main window says %r)"
            % (ref_px.shape[1], ref_px.shape[0], main.title()))
    at = shows(d, ref_px)
    d.check(at and at[2] == 0, "the scanned picture's window does not show what scanimage gave (%r)" % (at,))
    d.check(p.alive(), "the program ended")


@journey
def a_slow_scan_shows_its_window_and_is_cancelled(d):
    # the test scanner waits a second at each of its reads: the page takes far longer than the
    # journey waits; the backend stays loaded in the program, so the second page's options name
    # every key the first set
    slow = OPTIONS + "read-delay true\nread-delay-duration 1000000\n"
    fast = OPTIONS + "read-delay false\nread-delay-duration 1000000\n"
    env = scanner_folder(d, fast)
    ref_px = scanned_by_scanimage(d, env)
    size = "(%dx%d)" % (ref_px.shape[1], ref_px.shape[0])
    scanner_folder(d, slow)

    # a picture open beside the scan
    path = d.fixture("open.png", "-size", "240x200", "gradient:yellow-navy")
    picture = load_rgb(path)
    def whole():
        at = locate(d.grab(), picture, 0, d.visible(d.main_window()))
        return at if at and at[2] == 0 else None
    p = d.start(path, env=env)
    main = d.main_window(60)
    dismiss_splash(d)
    at = wait_for(whole, 30)
    d.check(at, "the picture opened does not show")
    px, py = at[:2]
    d.menu("f", "t", "Down", "Down", "Down", "Return")
    scan = d.find(r"^test:0$", 10)
    d.check(wait_for(lambda: painted(scan.grab(), 3), 5), "the scanner's window shows only its background")

    # a palette of the program moved over the picture and away while the scan runs
    macros = d.find(r"^Macros$")
    d.xdo("windowmove", str(macros.id), str(px + 60), str(py + 40))
    time.sleep(0.5)
    d.xdo("windowmove", str(macros.id), str(px + 900), str(py + 500))
    d.check(wait_for(whole, 3), "the picture is not painted again while the scanner scans")
    d.check(d.windows(r"^test:0$"), "the scanner's window went before its page was read")

    # the keys typed meanwhile are the scanner's window's: no new image afterwards
    scan.activate()
    d.key("ctrl+n")
    sx, sy, sw, sh = scan.rect()
    d.click(sx + sw // 2, sy + sh - 22)
    d.check(d.gone(r"^test:0$", 5), "Cancel leaves the scanner's window up")
    time.sleep(1)
    d.check(size not in main.title(), "a cancelled scan gives a picture (%r)" % main.title())
    d.check(not d.windows(r"^(TWAIN Error|New image)$") and not d.popups(60),
            "a cancelled scan brings a window: %s" % d.titles())

    # the next page is read whole
    scanner_folder(d, fast)
    d.menu("f", "t", "Down", "Down", "Down", "Return")
    d.check(wait_for(lambda: size in main.title(), 60),
            "no %s scanned picture after a cancelled one (the main window says %r)" % (size, main.title()))
    at = shows(d, ref_px)
    d.check(at and at[2] == 0, "the second scan's window does not show what scanimage gave (%r)" % (at,))
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
