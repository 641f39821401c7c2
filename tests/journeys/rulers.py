"""Guides pulled out of the rulers: with View > Show Rulers, a drag from the top ruler onto the
picture leaves a horizontal guide where it was let go, one from the left ruler a vertical guide,
and one taken back onto its ruler leaves none; a drag from the corner box moves the rulers'
origin, so the top ruler's numbers move. The grid's colour chosen in the Preferences shows on the
picture while the sheet is up, and Cancel takes it back; one typed into the Select color window
that the grid's colour well opens shows at once too, and OK keeps it."""
import time

import numpy as np

from lvjourney import journey, load_rgb, locate, run, start_shown, wait_for

CORNER = 64  # the part of the picture found on the screen (the rulers cover the window's edges)
# in the Select color window: the Red, Green and Blue fields
SELCOLOR_RGB_FIELDS = ((327, 40), (327, 63), (327, 86))
INK = (200, 30, 60)


def press_drag_release(d, points):
    """The button pressed at the first point, moved through the others, let go at the last."""
    d.move(*points[0])
    d.xdo("mousedown", "1")
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        for i in range(1, 7):
            d.move(x0 + (x1 - x0) * i // 6, y0 + (y1 - y0) * i // 6)
    d.xdo("mouseup", "1")


@journey
def guides_pulled_out_of_the_rulers(d):
    pic = d.fixture("plasma.png", "-size", "320x240", "-seed", "3", "plasma:fractal", "-depth", "8")
    px = load_rgb(pic)
    p, main, at = start_shown(d, pic, px)
    d.palettes_aside(main)  # off the picture
    d.menu("v", "s", "s", "Return")  # View > &Show Rulers, the second item of the key S
    part = np.ascontiguousarray(px[:CORNER, :CORNER])
    found = []
    d.check(wait_for(lambda: found.append(locate(d.grab(), part, 0, d.visible(main))) or
                     (found[-1] and found[-1] != (at[0], at[1], 0)), 15),
            "View > Show Rulers did not move the picture beside the rulers (%r)" % (found[-1],))
    x, y = found[-1][:2]
    w, h = 200, 150  # the part of the picture in sight whatever the window's size

    def shown():
        return d.grab((x, y, w, h))

    def differs(a, rows=None, cols=None):
        diff = np.any(a != px[:h, :w], axis=2)
        return diff[rows, :].mean(axis=1) if rows is not None else diff[:, cols].mean(axis=0)

    # a guide from the top ruler, let go 80 rows down: a line across the picture there
    press_drag_release(d, [(x + 100, y - 7), (x + 100, y + 80)])
    d.check(wait_for(lambda: differs(shown(), rows=[80])[0] > 0.9, 10),
            "no horizontal guide shows across the picture where the drag from the top ruler ended")
    d.check(differs(shown(), rows=[60, 100]).max() < 0.05, "the horizontal guide shows at other rows too")

    # from the left ruler, let go 150 columns in: a vertical guide
    press_drag_release(d, [(x - 7, y + 100), (x + 150, y + 100)])
    d.check(wait_for(lambda: differs(shown(), cols=[150])[0] > 0.9, 10),
            "no vertical guide shows down the picture where the drag from the left ruler ended")

    # one taken back onto its ruler leaves nothing behind
    press_drag_release(d, [(x + 120, y - 7), (x + 120, y + 120), (x + 120, y - 7)])
    d.check(wait_for(lambda: differs(shown(), rows=[120])[0] < 0.1, 10),
            "a guide let go over its ruler stays on the picture")

    # the corner box drags the origin: the top ruler's numbers move
    ruler = (x, y - 15, w, 15)
    before = d.grab(ruler)
    press_drag_release(d, [(x - 7, y - 7), (x + 90, y + 40)])
    d.check(wait_for(lambda: not np.array_equal(d.grab(ruler), before), 10),
            "the drag from the rulers' corner box did not move their origin")
    d.check(p.alive(), "the program ended")



@journey
def grid_colour_shown_while_chosen(d):
    """The grid's colour chosen on the Preferences' Guides and Grid page shows on the picture at
    once, the sheet still up; Cancel gives the picture its old grid back."""
    import numpy as np
    path = d.fixture("white.png", "-size", "400x300", "xc:white", "-depth", "8")
    p, main, at = start_shown(d, path, load_rgb(path))
    d.menu("v", *(("Down",) * 5), "Return")  # View > Show Grid

    def grid_colours():
        a = d.grab()[at[1]:at[1] + 300, at[0]:at[0] + 400].reshape(-1, 3)
        return {tuple(int(v) for v in c) for c in np.unique(a, axis=0)} - {(255, 255, 255)}
    d.check(wait_for(lambda: grid_colours(), 10), "View > Show Grid drew no grid")
    before = grid_colours()
    d.key("ctrl+k")
    sheet = d.find(r"^Preferences$", 10)
    time.sleep(0.8)
    sx, sy, _, _ = sheet.rect()
    d.click(sx + 188, sy + 62)  # the Guides and Grid tab
    time.sleep(0.6)
    d.click(sx + 93, sy + 169)  # the grid's colour list
    time.sleep(0.6)
    d.key("Down", "Down", "Return")  # the first colour of the schemes
    d.check(wait_for(lambda: grid_colours() and grid_colours() != before, 5),
            "the grid's colour chosen does not show on the picture while the sheet is up")
    sheet.activate()
    d.key("Escape")
    d.check(d.gone(r"^Preferences$", 5), "Escape left the Preferences open")
    d.check(wait_for(lambda: grid_colours() == before, 5), "Cancel did not give the picture its old grid back")


@journey
def grid_colour_typed_in_the_select_color_window(d):
    """The grid's colour well on the Preferences' Guides and Grid page opens the Select color
    window; a colour typed into it shows on the picture's grid at once, the sheet still up, and
    OK keeps it; the window goes with the sheet."""
    path = d.fixture("white.png", "-size", "400x300", "xc:white", "-depth", "8")
    p, main, at = start_shown(d, path, load_rgb(path))
    d.menu("v", *(("Down",) * 5), "Return")  # View > Show Grid

    def grid_colours():
        a = d.grab()[at[1]:at[1] + 300, at[0]:at[0] + 400].reshape(-1, 3)
        return {tuple(int(v) for v in c) for c in np.unique(a, axis=0)} - {(255, 255, 255)}
    d.check(wait_for(lambda: grid_colours(), 10), "View > Show Grid drew no grid")
    d.check(INK not in grid_colours(), "the grid has the colour to be typed already")
    d.key("ctrl+k")
    sheet = d.find(r"^Preferences$", 10)
    time.sleep(0.8)
    sx, sy, _, _ = sheet.rect()
    d.click(sx + 188, sy + 62)  # the Guides and Grid tab
    time.sleep(0.6)
    d.shot("guides and grid page")
    d.click(sx + 325, sy + 167)  # the grid's colour well
    colour = d.find(r"^Select color$", 15)
    d.check(colour, "a click on the grid's colour well opened no Select color window")
    d.xdo("windowmove", "--sync", str(colour.id), "1150", "800")  # off the picture and the sheet
    time.sleep(0.5)
    for rel, value in zip(SELCOLOR_RGB_FIELDS, INK):
        colour.click(*rel)
        time.sleep(0.2)
        d.key("ctrl+a")
        d.type(str(value))
        d.key("Tab")
        time.sleep(0.2)
    d.check(wait_for(lambda: INK in grid_colours(), 10),
            "the colour typed into the Select color window does not show on the grid (%r)" % (grid_colours(),))
    sheet.click(248, 343)  # OK
    d.check(d.gone(r"^Preferences$", 5), "OK left the Preferences open")
    d.check(wait_for(lambda: not d.windows(r"^Select color$"), 5), "the Select color window stayed after the sheet")
    time.sleep(0.5)
    d.check(INK in grid_colours(), "OK did not keep the grid's colour typed (%r)" % (grid_colours(),))
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
