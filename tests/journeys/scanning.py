"""Scanning as a user does with SANE's test scanner: File > TWAIN lists the scanner the program
found at start, and choosing it brings the scanned picture in a new window of its own, the same
picture scanimage gives for the scanner."""
import os
import subprocess

import numpy as np

from lvjourney import journey, load_rgb, run, shows, wait_for

# SANE's test backend, alone, one scanner, the colour pattern at 50 dpi (a small picture)
OPTIONS = 'number_of_devices 1\nresolution 50\ntest-picture "Color pattern"\n'


@journey
def a_page_scanned_from_the_file_menu(d):
    sane = os.path.join(d.tmp, "sane")
    os.makedirs(sane)
    with open(os.path.join(sane, "dll.conf"), "w") as f:
        f.write("test\n")
    with open(os.path.join(sane, "test.conf"), "w") as f:
        f.write(OPTIONS)
    env = {"SANE_CONFIG_DIR": sane}
    # what the scanner gives, by SANE's own scanimage (which may hang as it unloads the backend
    # once the picture is out: it is killed after a while, the picture stays)
    ref = os.path.join(d.tmp, "scan.pnm")
    with open(ref, "wb") as out:
        subprocess.run(["timeout", "-s", "KILL", "60", "scanimage", "-d", "test:0", "--format=pnm"],
                       stdout=out, env=dict(os.environ, **env), check=False)
    ref_px = load_rgb(ref)
    d.check(ref_px.shape[0] > 50 and ref_px.shape[1] > 50, "scanimage gave no picture (%r)" % (ref_px.shape,))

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


if __name__ == "__main__":
    run(__file__)
