"""Text from the Paint bar and a picture pasted from another program: the Paint bar's Text
button and a click on the image open the Text window; the typed text is drawn on the image; a size
typed into the size box (after Ctrl+A) and confirmed with Return is applied and the window stays;
choosing a font from the drop-down leaves the rest of the window painted; Escape closes the window
and takes its text back; while a polygon selection is being drawn, a click on a toolbar button
changes the tool; a PNG that another program holds on the CLIPBOARD becomes a new image by
Ctrl+Alt+V."""
import subprocess
import time

from lvjourney import journey, load_rgb, run, shows, start_shown, text_window, wait_for

# in the Text window (its caption drawn by itself): the size box's field, the font drop-down's
# button and its second item once dropped; the middle of the window (the spacing boxes,
# Alignment, Effect, colour, Apply, Cancel), which the dropped list covers
SIZE_FIELD = (190, 42)
FONT_BUTTON = (155, 42)
SECOND_FONT = (60, 78)
MIDDLE = (10, 60, 335, 140)
# the area tools' toolbar: its first button (the whole image), in the main window
WHOLE_BUTTON = (54, 74)


def dark(a):
    return (a.astype(int).max(axis=-1) < 90)


def dark_height(a):
    rows = dark(a).any(axis=1).nonzero()[0]
    return int(rows[-1] - rows[0] + 1) if rows.size else 0


@journey
def text_and_a_pasted_picture(d):
    # a white field at the left to write on, beside a picture to find the window by
    pic = d.fixture("field.png", "-size", "400x300", "-seed", "3", "plasma:fractal", "-fill", "white",
                    "-draw", "rectangle 0,60 130,299", "-depth", "8")
    px = load_rgb(pic)
    p, main, (x0, y0) = start_shown(d, pic, px)
    field = lambda: d.grab((x0 + 2, y0 + 62, 126, 236))
    d.check(not dark(field()).any(), "the white field shows dark pixels before any text")

    # the Paint bar's Text button, then a click on the white field places a text there
    text = text_window(d, main, (x0 + 6, y0 + 66), (700, 500))
    d.type("HH")
    d.check(wait_for(lambda: dark(field()).sum() > 20, 10),
            "the typed text is not drawn on the image (%d dark pixels)" % dark(field()).sum())
    small = dark_height(field())

    # all the text selected, a size typed over the size box's text and confirmed with Return
    d.key("ctrl+a")
    text.click(*SIZE_FIELD)
    time.sleep(0.2)
    d.key("ctrl+a")
    d.type("40")
    d.key("Return")
    d.check(wait_for(lambda: 24 <= dark_height(field()) <= 120, 10),
            "Return in the size box did not make the text 40 points high (%d rows, %d before)"
            % (dark_height(field()), small))
    d.check(text.mapped(), "Return in the size box closed the Text window")

    # the font drop-down: once a font is chosen, what the list covered is painted again
    tx, ty, _, _ = text.rect()
    middle = lambda: d.grab((tx + MIDDLE[0], ty + MIDDLE[1], MIDDLE[2], MIDDLE[3]))
    before = middle()
    text.click(*FONT_BUTTON)
    d.check(wait_for(lambda: d.popups(60), 5), "the font drop-down did not open")
    text.click(*SECOND_FONT)
    d.check(wait_for(lambda: not d.popups(60), 5), "the font drop-down stayed open after a choice")
    d.check(wait_for(lambda: (middle() == before).all(), 5),
            "after a font was chosen the middle of the Text window is not painted as before (%d pixels differ)"
            % (middle() != before).any(axis=-1).sum())

    # Escape closes the window, which takes its text back
    d.key("Escape")
    d.check(d.gone(r"^Text$", 10), "Escape did not close the Text window")
    d.check(wait_for(lambda: not dark(field()).any(), 10), "the text stays on the image after Escape")

    # a polygon selection being drawn: a click on a toolbar button changes the tool (the whole
    # image's outline shows along the picture's edge) instead of adding a vertex at the edge
    d.palettes_aside(main)
    main.activate()
    d.menu("s", "p", "Return")
    time.sleep(0.3)
    for vx, vy in ((200, 100), (350, 100), (350, 250)):
        d.click(x0 + vx, y0 + vy)
        time.sleep(0.2)
    d.move(x0 + 250, y0 + 200)
    d.check(wait_for(lambda: (d.grab((x0 + 270, y0 + 100, 10, 1)) != px[100:101, 270:280]).any(), 5),
            "the polygon being drawn does not show")
    mx, my, _, _ = main.rect()
    d.click(mx + WHOLE_BUTTON[0], my + WHOLE_BUTTON[1])
    edge = lambda: (d.grab((x0, y0, 400, 1)) != px[0:1, :]).any(axis=-1).mean()
    d.check(wait_for(lambda: edge() > 0.25, 10),
            "a toolbar click during a polygon did not select the whole image (%.0f %% of the top edge outlined)"
            % (edge() * 100))

    # another program's PNG on the CLIPBOARD: Ctrl+Alt+V makes a new image of it
    clip = d.fixture("clip.png", "-size", "160x120", "-seed", "9", "plasma:fractal", "-depth", "8")
    clip_px = load_rgb(clip)
    holder = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", clip], env=d.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.5)
        main.activate()
        time.sleep(0.3)
        d.key("ctrl+alt+v")
        box = d.find(r"^Paste As New Image$", 15)
        d.check(box, "Ctrl+Alt+V with a PNG on the CLIPBOARD showed no Paste As New Image dialog")
        box.activate()
        time.sleep(0.3)
        d.key("Return")
        d.check(d.gone(r"^Paste As New Image$", 10), "the Paste As New Image dialog stays after Return")
        got = shows(d, clip_px, timeout=20)
        d.check(got and got[2] <= 1, "the pasted picture is not shown in a new window (%r)" % (got,))
    finally:
        holder.kill()
        holder.wait()

    # a palette has the focus: Alt and a letter open the main window's menus; Help > Tutorial
    # with images open says why it does not start
    palette = d.find(r"^Layer Palette$")
    d.xdo("windowmove", "--sync", str(palette.id), "700", "600")  # away from the palettes put aside
    time.sleep(0.3)
    lx, ly, lw, lh = palette.rect()
    d.click(lx + lw // 2, ly + lh - 6)
    time.sleep(0.3)
    d.menu("h", "t")
    box = d.find(r"^Lumivex 5\.0 PRO$", 10)
    d.check(box, "Alt+H, T from the Layer Palette showed no message about the open images")
    box.activate()
    d.key("Return")
    d.check(d.gone(r"^Lumivex 5\.0 PRO$", 10), "the message about the open images stays after Return")
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
