"""Two pictures in overlapping windows: each window shows its own picture, whole, after opening,
switching with Ctrl+F6 and turning one of them."""
import time

import numpy as np

from lvjourney import journey, load_rgb, run, shows, shows_zoomed_out, wait_for


@journey
def two_pictures_switched_and_turned(d):
    small = d.fixture("small.png", "-size", "640x480", "-seed", "5", "plasma:fractal", "-depth", "8")
    big = d.fixture("big.png", "-size", "2400x1600", "-seed", "7", "plasma:fractal", "-depth", "8")
    small_px, big_px = load_rgb(small), load_rgb(big)
    p = d.start(small)
    d.main_window(60)
    if d.popups(100):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    at = shows(d, small_px)
    d.check(at and at[2] == 0, "the first picture is not shown 1:1 (found %r)" % (at,))

    # the second picture, handed over, opens over the first at 50 %: all of it, the top too
    q = d.start(big, folder=p.folder)
    d.check(q.wait_exit(30) == 0, "the second lvex50 did not end with status 0 after handing over")
    d.check(shows_zoomed_out(d, big_px, 2, 20), "the handed-over picture is not shown whole at 50 %")

    # switching brings each window forward showing its own picture, and it stays so
    for rounds in range(2):
        d.key("ctrl+F6")
        d.menu("t")  # a menu opened and closed over the windows
        time.sleep(0.5)
        d.key("Escape", "Escape")
        at = shows(d, small_px)
        d.check(at and at[2] == 0, "after Ctrl+F6 the first window does not show its picture 1:1 (%r)" % (at,))
        time.sleep(2)
        at = shows(d, small_px, timeout=1)
        d.check(at and at[2] == 0, "two seconds later the first window no longer shows its picture (%r)" % (at,))
        d.key("ctrl+F6")
        d.check(shows_zoomed_out(d, big_px, 2), "after Ctrl+F6 the second window does not show its picture")
        time.sleep(2)
        d.check(shows_zoomed_out(d, big_px, 2, 1), "two seconds later the second window no longer shows its picture")

    # Image > Rotate > Rotate 90 CW: the turned picture from its top row down
    d.menu("i", "r", "c")
    turned = np.rot90(big_px, -1)
    top = turned[:600, :-40]  # the turned picture is taller than the window: its bars take the right edge
    d.check(shows_zoomed_out(d, top, 2, 30), "after turning, the top of the window does not show the turned picture")
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
