"""Opening a picture three ways, and what the window shows of it at several zooms."""
import time

import numpy as np

from lvjourney import dismiss_splash, journey, load_rgb, locate, run, shows, shows_zoomed_out, wait_for


def photo(d, name="photo.png", seed=5):
    return d.fixture(name, "-size", "640x480", "-seed", str(seed), "plasma:fractal", "-depth", "8")


@journey
def command_line_and_zoom(d):
    path = photo(d)
    pic = load_rgb(path)
    d.start(path)
    d.main_window(60)
    dismiss_splash(d)
    d.palettes_aside()
    at = shows(d, pic)
    d.check(at and at[2] == 0, "the picture is not shown 1:1 at 100 %% (found %r)" % (at,))

    # zoom out twice (67 %, 50 %), twice more (33 %, 25 %), then back to 100 % and in twice (150 %, 200 %)
    def zoom(*keys):
        for k in keys:
            d.key(k)
            time.sleep(0.3)

    zoom("minus", "minus")
    d.check(shows_zoomed_out(d, pic, 2), "at 50 % the window does not show the picture within a level")
    zoom("minus", "minus")
    d.check(shows_zoomed_out(d, pic, 4), "at 25 % the window does not show the picture within a level")
    zoom("ctrl+1")
    at = shows(d, pic)
    d.check(at and at[2] == 0, "back at 100 %% the picture is not shown 1:1 (found %r)" % (at,))
    # at 200 % the window shows a part of the doubled picture where the whole one was
    zoom("plus", "plus")
    x, y = at[:2]
    doubled = np.repeat(np.repeat(pic, 2, axis=0), 2, axis=1)

    def part_shown():
        part = d.grab((x + 160, y + 120, 320, 240))
        return locate(doubled, part, 0)
    d.check(wait_for(part_shown, 10, step=0.25), "at 200 % the window does not show the picture's pixels doubled")



@journey
def hand_over_and_file_open(d):
    first, second = photo(d, "first.png", 5), photo(d, "second.png", 9)
    p = d.start()
    d.main_window(60)
    dismiss_splash(d)
    # a second lvex50 hands its picture to the running one and ends
    q = d.start(first, folder=p.folder)
    d.check(q.wait_exit(30) == 0, "the second lvex50 did not end with status 0 after handing over")
    at = shows(d, load_rgb(first))
    d.check(at and at[2] == 0, "the handed-over picture is not shown 1:1")

    # File > Open: the file name typed into the dialog
    d.key("ctrl+o")
    d.find(r"^Open", 10)
    time.sleep(0.5)
    d.type(second)
    d.key("Return")
    d.check(d.gone(r"^Open", 10), "the Open dialog stays open")
    at = shows(d, load_rgb(second))
    d.check(at and at[2] == 0, "the picture opened by File > Open is not shown 1:1")
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
