"""An idle program is idle: with its splash still up and with a picture open, nothing selected."""
import time

from lvjourney import journey, locate, load_rgb, run, wait_for


@journey
def picture_open(d):
    path = d.fixture("idle.png", "-size", "640x480", "-seed", "7", "plasma:fractal", "-depth", "8")
    pic = load_rgb(path)
    p = d.start(path)
    main = d.main_window(60)
    d.check(wait_for(lambda: locate(d.grab(), pic, 0, d.visible(main)), 15, step=0.25), "the picture is not shown")

    # the splash is still up: the program waits for the user all the same
    if d.popups(100):
        time.sleep(2)
        share = p.cpu_share(10)
        d.check(share < 0.02, "idle with the splash up, the program used %.1f %% of a core over 10 s" % (share * 100))
        d.key("shift")
        d.check(wait_for(lambda: not d.popups(100), 5), "the splash stays after a key")

    # the picture's window is active and its selection outline animated ("Fast", every 10 ms):
    # with nothing selected that is no work either
    time.sleep(2)
    share = p.cpu_share(10)
    d.check(share < 0.02, "idle with a picture open, the program used %.1f %% of a core over 10 s" % (share * 100))
    d.check(p.alive(), "the program ended by itself")


if __name__ == "__main__":
    run(__file__)
