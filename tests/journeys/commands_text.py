"""Text from the Paint bar and a picture pasted from another program: the Paint bar's Text
button and a click on the image open the Text window; the typed text is drawn on the image; a PNG that
another program holds on the CLIPBOARD becomes a new image by Ctrl+Alt+V."""
import subprocess
import time

from lvjourney import journey, load_rgb, run, shows, wait_for

# the Paint bar docked at the left of the main window: its first button's centre in the main
# window and the button pitch; the Text button is the twelfth
PAINT_BAR = (23, 98)
PITCH = 23
TEXT_BUTTON = 11
# the Text window's editor, in the window (its caption drawn by itself)
EDITOR = (160, 250)


def dark(a):
    return (a.astype(int).max(axis=-1) < 90)


@journey
def text_and_a_pasted_picture(d):
    # a white field at the left to write on, beside a picture to find the window by
    pic = d.fixture("field.png", "-size", "400x300", "-seed", "3", "plasma:fractal", "-fill", "white",
                    "-draw", "rectangle 0,60 130,299", "-depth", "8")
    px = load_rgb(pic)
    p = d.start(pic)
    main = d.main_window(60)
    if d.popups(100):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)
    at = shows(d, px, timeout=20)
    d.check(at and at[2] == 0, "the picture is not shown 1:1 (%r)" % (at,))
    x0, y0 = at[0], at[1]
    field = lambda: d.grab((x0 + 2, y0 + 62, 126, 236))
    d.check(not dark(field()).any(), "the white field shows dark pixels before any text")

    # the Paint bar's Text button, then a click on the white field places a text there
    mx, my, _, _ = main.rect()
    d.click(mx + PAINT_BAR[0], my + PAINT_BAR[1] + TEXT_BUTTON * PITCH)
    time.sleep(0.3)
    d.click(x0 + 6, y0 + 66)
    text = d.find(r"^Text$", 15)
    d.check(text, "the Paint bar's Text button and a click on the image opened no Text window")
    d.xdo("windowmove", "--sync", str(text.id), "700", "500")  # away from the image
    time.sleep(0.3)
    text.click(*EDITOR)
    time.sleep(0.3)
    d.type("HH")
    d.check(wait_for(lambda: dark(field()).sum() > 20, 10),
            "the typed text is not drawn on the image (%d dark pixels)" % dark(field()).sum())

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
