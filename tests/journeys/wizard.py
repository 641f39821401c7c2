"""The effect wizard as a user meets it from Help > Effect Wizard... and when the start dialog
leads there: with two pictures
open, its last page ("Select effect", Back only) follows the image window activated behind it,
its preview showing that picture at once, and choosing another effect there keeps the program
running. A layered picture flattened from the wizard's question is flattened as Layer > Flatten
Image does it: the Layers palette shows the one layer left, the caption names it, and its row
takes clicks."""
import os
import subprocess
import time

import numpy as np
from PIL import Image

from lvjourney import dismiss_splash, journey, run, wait_for

YELLOW = (255, 255, 0)
LAMP = (255, 220, 0)  # the lit lamp of a visible layer's row in the Layers palette


def pictures(d):
    """g8.png, a gradient without any yellow, and y8.png, yellow with a blue rectangle (160 x 120,
    24-bit)."""
    g8, y8 = os.path.join(d.work, "g8.png"), os.path.join(d.work, "y8.png")
    a = np.zeros((120, 160, 3), np.uint8)
    a[..., 0] = np.linspace(0, 255, 160).astype(np.uint8)[None, :]
    a[..., 1] = np.linspace(0, 128, 120).astype(np.uint8)[:, None]
    a[..., 2] = 255 - a[..., 0]
    Image.fromarray(a).save(g8)
    b = np.zeros((120, 160, 3), np.uint8)
    b[:] = YELLOW
    b[30:91, 40:121] = (0, 0, 255)
    Image.fromarray(b).save(y8)
    return g8, y8


def started_with_the_wizard(d, *files):
    """The program started on the files with the start dialog on (as a first start shows it), its
    OK taken: the program, the main window and the effect wizard."""
    folder = d.program_folder()
    with open(os.path.join(folder, "lvex50.INI"), "a", encoding="latin-1") as f:
        f.write("\n[STARTWIZARD]\nSTARTWIZARD=0\n")
    p = d.start(*files, folder=folder)
    main = d.main_window(60)
    dismiss_splash(d)
    # the start dialog: a window of that title other than the main window (which carries it too
    # while its picture is still being opened), activated once it stays
    def start_dialog():
        for w in d.windows(r"^Lumivex 5\.0 PRO$"):
            if w.id != main.id:
                try:
                    w.activate()
                    return w
                except subprocess.CalledProcessError:
                    pass
        return None
    start = wait_for(start_dialog, 30)
    d.check(start, "the start dialog did not come up")
    time.sleep(0.3)
    d.key("Return")
    wizard = d.find(r"^Wizard$", 30)
    d.check(wizard, "the start dialog's OK opened no effect wizard")
    return p, main, wizard


def next_page(d, wizard):
    wizard.activate()
    time.sleep(0.2)
    d.key("alt+n")
    d.at_rest()
    time.sleep(0.5)


def preview(wizard):
    """The wizard's preview (the right part of its last page)."""
    a = wizard.grab()
    h, w = a.shape[:2]
    return a[int(h * 0.25):int(h * 0.65), int(w * 0.58):int(w * 0.92)]


def yellow_in(a):
    return int(np.all(a == YELLOW, axis=2).sum())


def next_enabled(wizard):
    """Whether the "Next >" button (left of Close, at the wizard's bottom right) shows its label in
    black, as an enabled button does, rather than the grey of a disabled one."""
    a = wizard.grab()
    h, w = a.shape[:2]
    label = a[h - 32:h - 20, w - 150:w - 112]
    return int(np.all(label == 0, axis=2).sum()) > 10


@journey
def last_page_follows_the_active_image(d):
    g8, y8 = pictures(d)
    p, main, wizard = started_with_the_wizard(d, g8, y8)
    for _ in range(4):
        next_page(d, wizard)
    # the last page previews the active picture (the one opened last), Next disabled
    d.check(wait_for(lambda: yellow_in(preview(wizard)) > 2000, 20),
            "the wizard's last page does not preview y8.png (%d yellow pixels)" % yellow_in(preview(wizard)))
    d.check(not next_enabled(wizard), "Next is enabled on the wizard's last page")

    # the other picture's window activated (Window > 1): the preview shows it at once and the
    # last page keeps Back only
    d.menu("w")
    time.sleep(0.3)
    d.key("1")
    d.check(wait_for(lambda: "g8.png" in main.title(), 10), "Window > 1 did not activate g8.png (%r)" % main.title())
    d.at_rest()
    d.check(wait_for(lambda: yellow_in(preview(wizard)) == 0, 10),
            "after g8.png's window was activated the wizard still previews y8.png (%d yellow pixels)"
            % yellow_in(preview(wizard)))
    d.check(not next_enabled(wizard), "Next became enabled on the wizard's last page when another window was activated")

    # another effect chosen in the combo box: the preview is computed again, the program runs on
    wizard.activate()
    x, y, w, h = wizard.rect()
    d.click(x + 100, y + 55)
    time.sleep(0.5)
    d.key("Down", "Return")
    time.sleep(1)
    d.check(p.alive(), "the program ended when another effect was chosen (exit %r)" % p.proc.poll())
    d.at_rest()
    d.check(yellow_in(preview(wizard)) == 0, "the preview of the second effect shows y8.png")
    d.check(p.alive(), "the program ended after the second effect's preview (exit %r)" % p.proc.poll())


def lamp_rows(d, pal):
    """The middles (on the screen) of the rows the Layers palette shows: one lit lamp a row."""
    x, y, w, h = pal.rect()
    ys, xs = np.nonzero(np.all(d.grab((x, y, w, h)) == LAMP, axis=2))
    out, start = [], 0
    for i in range(1, len(ys) + 1):
        if i == len(ys) or ys[i] - ys[i - 1] > 8:
            out.append((x + int(xs[start:i].min()) + 80, y + (int(ys[start]) + int(ys[i - 1])) // 2))
            start = i
    return out


@journey
def flattened_from_the_wizard(d):
    g8, _ = pictures(d)
    p, main, wizard = started_with_the_wizard(d, g8)
    pal = d.find(r"^Layer Palette$")
    d.xdo("windowsize", str(pal.id), "330", "420")

    # Layer > New > New Layer, OK: two layers
    main.activate()
    mx, my, mw, mh = main.rect()
    d.click(mx + mw * 2 // 3, my + mh * 4 // 5)  # the empty workspace: the keys go to the main window
    before = {w.id for w in d.windows()}
    d.menu("l", "n", "Return")
    d.check(wait_for(lambda: [w for w in d.windows() if w.id not in before], 10), "Layer > New > New Layer opened no window")
    d.key("Return")
    d.check(wait_for(lambda: "[Layer 2]" in main.title(), 10), "no second layer: %r" % main.title())
    d.check(wait_for(lambda: len(lamp_rows(d, pal)) == 2, 10), "the Layers palette shows %d rows, not 2" % len(lamp_rows(d, pal)))

    # Next to the kind page: the wizard asks to flatten; Yes
    for _ in range(2):
        next_page(d, wizard)
    wizard.activate()
    time.sleep(0.2)
    d.key("alt+n")
    ask = d.find(r"^Lumivex$", 15)
    d.check(ask, "the wizard did not ask to flatten the layered picture")
    ask.activate()
    time.sleep(0.2)
    d.key("Return")  # Yes
    d.check(d.gone(r"^Lumivex$", 10), "the question stays up after Yes")
    d.at_rest()

    # as after Layer > Flatten Image: one row, the caption naming no second layer
    d.check(wait_for(lambda: len(lamp_rows(d, pal)) == 1, 10),
            "after the wizard flattened the picture the Layers palette shows %d rows" % len(lamp_rows(d, pal)))
    d.check(wait_for(lambda: "[Layer 2]" not in main.title(), 10), "the caption still names the second layer: %r" % main.title())

    # the row takes clicks without an error
    for _ in range(3):
        for rx, ry in lamp_rows(d, pal):
            d.click(rx + 60, ry)
            time.sleep(0.4)
    time.sleep(1)
    d.check(p.alive(), "the program ended after clicks on the Layers palette (exit %r)" % p.proc.poll())
    d.check(not d.windows(r"^Lumivex$"), "clicks on the Layers palette's row brought up a message")


@journey
def from_the_help_menu(d):
    # without the start dialog: Help > Effect Wizard..., once; chosen again while the wizard is
    # open, the greyed item opens no second one
    g8, _ = pictures(d)
    p = d.start(g8)
    main = d.main_window(60)
    dismiss_splash(d)
    d.check(wait_for(lambda: "g8.png" in main.title(), 20), "the picture did not open (%r)" % main.title())
    main.activate()
    d.menu("h", "w")
    wizard = d.find(r"^Wizard$", 20)
    d.check(wizard, "Help > Effect Wizard... opened no effect wizard")
    next_page(d, wizard)
    main.activate()
    d.menu("h", "w")
    time.sleep(1)
    d.key("Escape", "Escape")
    d.at_rest()
    d.check(len(d.windows(r"^Wizard$")) == 1, "a second effect wizard opened: %d" % len(d.windows(r"^Wizard$")))
    d.check(p.alive(), "the program ended (exit %r)" % p.proc.poll())


if __name__ == "__main__":
    run(__file__)
