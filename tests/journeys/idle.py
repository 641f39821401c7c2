"""An idle program is idle: with its splash still up, with a picture open, nothing selected, and
with a menu left open."""

from lvjourney import journey, locate, load_rgb, run, wait_for

# checks how soon windows paint or how idle the program is: runs alone
TIMED = True


@journey
def picture_open(d):
    path = d.fixture("idle.png", "-size", "640x480", "-seed", "7", "plasma:fractal", "-depth", "8")
    pic = load_rgb(path)
    p = d.start(path)
    main = d.main_window(60)
    d.check(wait_for(lambda: locate(d.grab(), pic, 0, d.visible(main)), 15, step=0.25), "the picture is not shown")

    # the splash is still up: the program waits for the user all the same
    if d.popups(100):
        d.check_idle(p, "with the splash up")
        d.key("shift")
        d.check(wait_for(lambda: not d.popups(100), 5), "the splash stays after a key")

    # the picture's window is active and its selection outline animated ("Fast", every 10 ms):
    # with nothing selected that is no work either
    d.check_idle(p, "with a picture open")

    # a menu opened and left open: its loop takes no idle steps, and the outline timer, started
    # again by the key, rests for it instead of waking the program for nothing
    main.activate()
    d.key("alt+i")
    d.check(wait_for(lambda: d.popups(1), 10), "Alt+I opened no menu")
    d.check_idle(p, "with the Image menu open")
    d.key("Escape", "Escape")


if __name__ == "__main__":
    run(__file__)
