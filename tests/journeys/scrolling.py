"""Moving around a picture larger than its window, and the window, title and status bar following
the picture: scroll bars, the wheel, the Navigator's picture and frame, View > Status Bar, the
MDI workspace's own scroll bars, and a turned picture's new size. Zoomed in, the status bar gives
the pointer's position in picture pixels. The wheel scrolls what is under the pointer, not the
window with the keyboard's focus, and moves a slider under it."""
import re
import time

import numpy as np

from lvjourney import find_picture, focus_active_image, journey, load_rgb, run, start_shown, wait_for

W, H = 1600, 1200  # opens at 50 % on the 1600 x 1200 screen, 1:1 needs scrolling


def where_in(picture, patch):
    """Where the patch lies 1:1 in the picture: (x, y), or None."""
    ph, pw = patch.shape[:2]
    ys, xs = np.nonzero(np.all(picture[: H - ph + 1, : W - pw + 1] == patch[0, 0], axis=2))
    for y, x in zip(ys, xs):
        if np.array_equal(picture[y, x:x + pw], patch[0]) and np.array_equal(picture[y:y + ph, x:x + pw], patch):
            return (int(x), int(y))
    return None


def shown_at(d, picture, sx, sy, timeout=5, moved_from=None):
    """The picture point shown 1:1 at screen point (sx, sy) (a 48 x 48 patch from there), waiting
    for the screen to settle on one; given moved_from, waiting for one other than that (a key or
    click just sent may not have been taken yet), answering the last settled one if none comes."""
    seen = [None]

    def once():
        a = d.grab((sx, sy, 48, 48))
        b = d.grab((sx, sy, 48, 48))
        if not np.array_equal(a, b):
            return None
        seen[0] = where_in(picture, a)
        return seen[0] if seen[0] != moved_from else None
    return wait_for(once, timeout, step=0.2) or seen[0]


def view_rect(d, picture, sx, sy, at):
    """The screen rectangle (left, top, right, bottom) showing the picture 1:1 around (sx, sy)."""
    screen = d.grab()
    ox, oy = sx - at[0], sy - at[1]

    def same(x, y):
        px, py = x - ox, y - oy
        return 0 <= px < W and 0 <= py < H and 0 <= x < screen.shape[1] and 0 <= y < screen.shape[0] and \
            np.array_equal(screen[y, x], picture[py, px])
    left, right, top, bottom = sx, sx, sy, sy
    while same(left - 1, sy) and same(left - 1, sy + 20):
        left -= 1
    while same(right + 1, sy) and same(right + 1, sy + 20):
        right += 1
    while same(sx, top - 1) and same(sx + 20, top - 1):
        top -= 1
    while same(sx, bottom + 1) and same(sx + 20, bottom + 1):
        bottom += 1
    return left, top, right + 1, bottom + 1


def status_text_pane(d, main):
    """The right half of the status bar: the image's type, size and zoom."""
    x, y, w, h = main.rect()
    return d.grab((x + w // 2, y + h - 26, w // 2 - 30, 20))


def wheel(d, x, y, button, times=1, shift=False):
    d.move(x, y)
    if shift:
        d.xdo("keydown", "shift")
    for _ in range(times):
        d.xdo("click", str(button))
        time.sleep(0.05)
    if shift:
        d.xdo("keyup", "shift")


@journey
def a_large_picture_moved_around(d):
    pic = d.fixture("pic.png", "-size", "%dx%d" % (W, H), "-seed", "11", "plasma:fractal", "-depth", "8")
    picture = load_rgb(pic)
    problems = []

    def expect(cond, msg):
        if not cond:
            problems.append(msg)
            print("  not so: " + msg, flush=True)
            d.shot(msg[:40])
        return cond

    p = d.start(pic)
    main = d.main_window(60)
    if d.popups(100):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    nav = d.find(r"^Navigator$")
    d.palettes_aside(main)
    # the Navigator apart, where nothing covers it
    _, _, nw, nh = nav.frame_rect()
    d.xdo("windowmove", str(nav.id), str(1600 - nw), str(1200 - nh - 40))
    nav.raise_()
    time.sleep(0.3)
    main_title = lambda: d.main_window().title()  # noqa: E731

    def status_bar_item():
        """View > Status Bar, reached from the menu's end ("S" also names Show Grid)."""
        d.menu("v")
        for _ in range(7):
            d.key("Up")
        d.key("Return")

    # the caption names the picture and its zoom as soon as it is open
    expect(wait_for(lambda: main_title() == "Lumivex 5.0 PRO - pic.png (%dx%d) 50%% [Layer 1]" % (W, H), 10),
           "after opening the main caption reads %r" % main_title())

    # the Navigator shows the picture (not black) with the red frame around the shown part
    def nav_picture():
        a = nav.grab()
        inner = a[8:-40, 8:-8]
        black = np.all(inner == 0, axis=2).mean()
        red = np.nonzero(np.all(a == (255, 0, 0), axis=2))
        return a, black, red
    expect(wait_for(lambda: nav_picture()[1] < 0.05 and len(nav_picture()[2][0]) > 20, 10),
           "the Navigator does not show the picture with its frame (black share %.2f)" % nav_picture()[1])

    # Original Size: the window stays, the picture shows 1:1 and the caption and status follow
    status_50 = status_text_pane(d, main)
    d.key("ctrl+1")
    expect(wait_for(lambda: re.search(r" 100%( \[.*\])?$", main_title()), 10),
           "after Original Size the main caption reads %r" % main_title())
    expect(wait_for(lambda: not np.array_equal(status_text_pane(d, main), status_50), 5),
           "the status bar's zoom text stayed as at 50 %")
    mx, my, mw, mh = main.rect()
    sx, sy = mx + 300, my + 300
    at = shown_at(d, picture, sx, sy)
    d.check(at is not None, "the picture does not show 1:1 after Original Size")
    left, top, right, bottom = view_rect(d, picture, sx, sy, at)

    # the wheel moves it down, with Shift to the right
    wheel(d, sx, sy, 5, 2)
    now = shown_at(d, picture, sx, sy, moved_from=at)
    expect(now and now[0] == at[0] and now[1] > at[1], "the wheel did not scroll down (%r, then %r)" % (at, now))
    at = now or at
    wheel(d, sx, sy, 5, 2, shift=True)
    now = shown_at(d, picture, sx, sy, moved_from=at)
    expect(now and now[1] == at[1] and now[0] > at[0], "Shift+wheel did not scroll right (%r, then %r)" % (at, now))
    at = now or at

    # the wheel reaches the picture's bottom right corner; a click on the bar above its thumb pages up
    wheel(d, sx, sy, 5, 25)
    wheel(d, sx, sy, 5, 25, shift=True)
    corner = picture[H - 50:H - 2, W - 50:W - 2]  # the corner, but for the last pixels
    expect(wait_for(lambda: find_picture(d.grab(main.rect()), corner, 48), 5),
           "the wheel does not bring the picture's bottom right corner into view")
    at = shown_at(d, picture, sx, sy)
    d.click(right + 8, top + 24)
    now = shown_at(d, picture, sx, sy, moved_from=at)
    expect(at and now and now[1] < at[1] and now[0] == at[0],
           "a click on the vertical scroll bar did not page up (%r, then %r)" % (at, now))

    # the keys: Page Down a page down, Home to the top
    at = now or at
    d.key("Next")
    now = shown_at(d, picture, sx, sy, moved_from=at)
    expect(at and now and now[1] > at[1] and now[0] == at[0], "Page Down did not page down (%r, then %r)" % (at, now))
    at = now or at
    d.key("Home")
    now = shown_at(d, picture, sx, sy, moved_from=at)
    expect(at and now and now[1] < at[1] and now[0] == at[0] and now[1] == sy - top,
           "Home did not bring the picture's top into view (%r, then %r)" % (at, now))

    # the Navigator's frame dragged to the top left corner brings the view there
    _, _, red = nav_picture()
    if expect(len(red[0]) > 20, "the Navigator shows no frame to drag"):
        nx, ny, _, _ = nav.rect()
        fx0, fx1, fy0, fy1 = red[1].min(), red[1].max(), red[0].min(), red[0].max()
        before = shown_at(d, picture, left, top)
        d.drag(nx + (fx0 + fx1) // 2, ny + (fy0 + fy1) // 2, nx + 2, ny + 2)
        corner = shown_at(d, picture, left, top, moved_from=before)
        expect(corner == (0, 0), "after dragging the Navigator's frame to its corner the view shows %r" % (corner,))

    # View > Status Bar can be switched off and on while a picture is open
    mx, my, mw, mh = main.rect()
    d.click(mx + mw // 2, my + 8)  # the main window's caption: the keys go to it again
    time.sleep(0.3)
    before = status_text_pane(d, main)
    status_bar_item()
    expect(wait_for(lambda: not np.array_equal(status_text_pane(d, main), before), 5),
           "View > Status Bar did nothing with a picture open")
    status_bar_item()
    wait_for(lambda: np.array_equal(status_text_pane(d, main), before), 5)

    # Image > Rotate > Rotate 90 CW: caption and status bar tell the new size at once
    before = status_text_pane(d, main)
    d.menu("i", "r", "c")
    expect(wait_for(lambda: "(%dx%d)" % (H, W) in main_title(), 10),
           "after turning, the main caption reads %r" % main_title())
    expect(wait_for(lambda: not np.array_equal(status_text_pane(d, main), before), 5),
           "after turning, the status bar still tells the old size")
    d.menu("e", "u")  # undone: the picture as it was
    wait_for(lambda: "(%dx%d)" % (W, H) in main_title(), 10)

    # a smaller main window: the image window reaches beyond the workspace, which shows its own
    # scroll bars right of and below the part of the picture it shows
    d.xdo("windowsize", str(main.id), "700", "600")
    time.sleep(1)
    mx, my, mw, mh = main.rect()
    px, py = mx + 150, my + 200
    at = shown_at(d, picture, px, py)
    if expect(at is not None, "the picture does not show in the smaller main window"):
        left, top, right, bottom = view_rect(d, picture, px, py, at)
        greys = {(224, 224, 224), (192, 192, 192), (128, 128, 128), (255, 255, 255), (0, 0, 0), (223, 223, 223)}

        def bar_beside():
            a = d.grab((right, top, 16, bottom - top))
            b = d.grab((left, bottom, right - left, 16))
            return all(tuple(c) in greys for c in a.reshape(-1, 3)[::7]) and \
                all(tuple(c) in greys for c in b.reshape(-1, 3)[::7])
        expect(wait_for(bar_beside, 5), "the workspace shows no scroll bars beside the image window reaching beyond it")

        # the workspace's bars scroll it, moving the image window the other way: the down arrow a
        # line, the right arrow a line, the trough above the down arrow a page, the thumb dragged
        # down further still
        steps = [("down arrow", (right + 8, bottom - 8), lambda a, b: b == (a[0], a[1] + 16)),
                 ("right arrow", (right - 8, bottom + 8), lambda a, b: b == (a[0] + 16, a[1])),
                 ("trough", (right + 8, bottom - 24), lambda a, b: b[0] == a[0] and b[1] > a[1] + 100)]
        for what, (x, y), moved in steps:
            d.click(x, y)
            now = shown_at(d, picture, px, py, moved_from=at)
            expect(now and moved(at, now), "a click on the workspace's %s moved the image window from showing "
                   "%r at its place to %r" % (what, at, now))
            at = now or at

        def thumb():
            """The middle of the vertical bar's thumb: the run of other colours than the trough's
            above the down arrow."""
            col = d.grab((right + 8, top, 1, bottom - top))[:, 0]
            y = len(col) - 17
            while y > 0 and tuple(col[y]) == (224, 224, 224):
                y -= 1
            end = y
            while y > 0 and tuple(col[y]) != (224, 224, 224):
                y -= 1
            return top + (y + end) // 2
        ty = thumb()
        d.drag(right + 8, ty, right + 8, ty + 40)
        now = shown_at(d, picture, px, py, moved_from=at)
        expect(now and now[0] == at[0] and now[1] > at[1],
               "dragging the workspace's thumb moved the image window from showing %r to %r" % (at, now))

    d.check(p.alive(), "the program ended")
    d.check(not problems, "; ".join(problems))


@journey
def the_pointers_position_zoomed_in(d):
    """The pointer's position in the status bar is the picture's pixel under it: at 200 % two
    screen pixels side by side show one picture pixel, so of three in a row exactly one
    neighbouring pair shows the same text, and the outer two differ."""
    pic = d.fixture("small.png", "-size", "400x300", "-seed", "5", "plasma:fractal", "-depth", "8")
    _, main, at = start_shown(d, pic, load_rgb(pic))  # 1:1, its window's picture area from there
    main.activate()
    for _ in range(3):  # by the zoom steps (150 %, 200 %)
        if main.title().endswith(" 200% [Layer 1]"):
            break
        zoom = main.title()
        d.key("KP_Add")
        wait_for(lambda: main.title() != zoom, 10)
    d.check(main.title().endswith(" 200% [Layer 1]"), "the numeric pad's plus did not zoom to 200 %%: %r" % main.title())
    x, y, w, h = main.rect()
    bars = []
    for dx in range(3):
        d.move(at[0] + 100 + dx, at[1] + 80)
        time.sleep(0.6)
        bars.append(d.grab((x, y + h - 26, w, 20)))
    same = [np.array_equal(bars[i], bars[i + 1]) for i in range(2)]
    d.check(same.count(True) == 1 and not np.array_equal(bars[0], bars[2]),
            "the status bar's position does not follow the picture's pixels at 200 %% (same texts %r)" % same)


# in the Layers palette, from its top left: the New button, the middle of the Opacity slider and
# the Opacity field
LP_NEW, LP_SLIDER, LP_OPACITY = (284, 63), (180, 74), (205, 57)


@journey
def the_wheel_goes_to_the_window_under_the_pointer(d):
    """Six layers made with the Layers palette's New button, the picture zoomed to 300 %, a row
    of the palette clicked (the keyboard's focus there): the wheel over the picture scrolls the
    picture and leaves the palette's list as it was. The wheel over the palette's Opacity slider
    moves it a step a notch, and the Opacity field follows; turned back, the field reads as
    before."""
    pic = d.fixture("layered.png", "-size", "600x400", "-seed", "7", "plasma:fractal", "-depth", "8")
    _, main, at = start_shown(d, pic, load_rgb(pic))
    # the other palettes off the picture and the Layers palette
    for title, x, y in ((r"^Macros$", 1300, 700), (r"^Paint Attributes", 1200, 900)):
        for w in d.windows(title):
            d.xdo("windowmove", str(w.id), str(x), str(y))
    pal = d.find(r"^Layer Palette$")
    pal.raise_()
    for n in range(2, 8):
        pal.click(*LP_NEW)
        d.check(wait_for(lambda: main.title().endswith(" [Layer %d]" % n), 10),
                "the palette's New button made no layer %d (the caption reads %r)" % (n, main.title()))
    focus_active_image(d, main)
    for _ in range(5):  # by the zoom steps
        if " 300% [" in main.title():
            break
        zoom = main.title()
        d.key("KP_Add")
        wait_for(lambda: main.title() != zoom, 10)
    d.check(" 300% [" in main.title(), "the numeric pad's plus did not zoom to 300 %%: %r" % main.title())
    px, py, pw, ph = pal.rect()
    pal.click(160, ph - 60)  # the second row of the list, by its name
    d.check(wait_for(lambda: main.title().endswith(" [Layer 6]"), 10),
            "a click on the palette's second row did not make Layer 6 active (%r)" % main.title())
    list_area = (px + 12, py + 90, pw - 24, ph - 100)
    view = (at[0] + 100, at[1] + 100, 200, 150)

    def settled(rect):
        """What the rectangle shows once two looks agree."""
        seen = []

        def once():
            a = d.grab(rect)
            seen[:] = [a]
            return np.array_equal(a, d.grab(rect))
        wait_for(once, 5, step=0.2)
        return seen[0]
    listed, shown = settled(list_area), settled(view)
    wheel(d, at[0] + 200, at[1] + 150, 5, 3)
    d.check(wait_for(lambda: not np.array_equal(d.grab(view), shown), 5),
            "the wheel over the picture did not scroll it with the focus in the Layers palette")
    d.check(np.array_equal(settled(list_area), listed),
            "the wheel over the picture scrolled the Layers palette's list")

    # the Opacity slider under the pointer: three notches forward, then back
    field = (px + LP_OPACITY[0] - 20, py + LP_OPACITY[1] - 8, 40, 16)
    full = settled(field)
    wheel(d, px + LP_SLIDER[0], py + LP_SLIDER[1], 4, 3)
    d.check(wait_for(lambda: not np.array_equal(d.grab(field), full), 5),
            "the wheel over the Opacity slider did not change the Opacity field")
    wheel(d, px + LP_SLIDER[0], py + LP_SLIDER[1], 5, 3)
    d.check(wait_for(lambda: np.array_equal(d.grab(field), full), 5),
            "the wheel turned back over the Opacity slider did not bring the field back to 100 %")


if __name__ == "__main__":
    run(__file__)
