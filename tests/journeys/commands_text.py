"""Text from the menus and a picture pasted from another program: the foreground colour taken
with the dropper writes a red text layer started from Layer > Text > Text, its size typed and
confirmed with Return; Escape closes the Text window; a PNG that another program holds on the
CLIPBOARD becomes a new image by Ctrl+Alt+V."""
import subprocess
import time

import numpy as np

from lvjourney import journey, load_rgb, run, shows, wait_for

# dialog units of the Text window's 8-point font in pixels
DX, DY = 1.5, 1.625


def reds(a):
    r, g, b = (a[..., k].astype(int) for k in range(3))
    return (r > 200) & (g < 70) & (b < 70)


@journey
def red_text_and_a_pasted_picture(d):
    # a red block to take the colour from, and a white field to write on
    pic = d.fixture("field.png", "-size", "400x300", "-seed", "3", "plasma:fractal", "-fill", "red",
                    "-draw", "rectangle 0,0 59,59", "-fill", "white", "-draw", "rectangle 120,90 399,299",
                    "-depth", "8")
    px = load_rgb(pic)
    p = d.start(pic)
    main = d.main_window(60)
    if d.popups(100):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    at = shows(d, px, timeout=20)
    d.check(at and at[2] == 0, "the picture is not shown 1:1 (%r)" % (at,))
    x0, y0 = at[0], at[1]
    field = lambda: d.grab((x0 + 120, y0 + 90, 280, 210))
    d.check(not reds(field()).any(), "the white field shows red before any text")

    # Paint > Dropper on the red block: the foreground colour becomes red
    d.menu("p", "d")
    time.sleep(0.3)
    d.click(x0 + 30, y0 + 30)
    time.sleep(0.3)

    # Layer > Text > Text, then a click on the white field places the text there
    d.menu("l", "x", "t")
    time.sleep(0.3)
    d.click(x0 + 140, y0 + 100)
    text = d.find(r"^Text$", 15)
    d.check(text, "Layer > Text > Text and a click opened no Text window")
    tx, ty, tw, th = text.rect()
    d.click(tx + int(110 * DX), ty + int(140 * DY))  # the editor
    time.sleep(0.3)
    d.type("HH")
    d.key("shift+Home")
    time.sleep(0.2)
    d.click(tx + int(125 * DX), ty + int(13 * DY))  # the size box's text
    d.key("ctrl+a")
    d.type("72")
    d.key("Return")
    d.check(wait_for(lambda: reds(field()).sum() > 400, 10),
            "the typed text is not drawn in the red foreground colour at the size confirmed with Return "
            "(%d red pixels)" % reds(field()).sum())
    d.check(text.mapped(), "Return in the size box closed the Text window")

    # Escape closes it (Cancel: the text goes again)
    text.activate()
    time.sleep(0.2)
    d.key("Escape")
    d.check(d.gone(r"^Text$", 10), "Escape left the Text window open")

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
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
