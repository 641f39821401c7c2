"""Help > Tutorial as a user meets it: started with a changed macro, the workspace's reset asks
whether to save it and the keys answer the question; the Tutor stays above the main window and
plays the first lesson to its end, Next by Next: the sample picture opened through the Open
dialog, a rectangle selected by dragging, Heavy Sharpening applied to the selected part only,
and Edit > Undo taking it back. The Tutor takes the dialog keys: Alt+N presses Next, and Escape
at the lesson's end (its buttons greyed and enabled again in between) ends the tutorial."""
import os
import re
import time

import numpy as np

from lvjourney import dismiss_splash, journey, load_rgb, run, shows, wait_for

# the Tutor's dialog template: 220 x 110 units, Next at (108, 90) 50 x 14, Cancel at (164, 90)
UNITS = (220.0, 110.0)
NEXT = (108, 90, 50, 14)
CANCEL = (164, 90, 50, 14)
# the rectangle the lesson drags, in thousandths of the picture's window
DRAGGED = (200, 250, 800, 750)


def button(tutor, b):
    """The button's rectangle on the screen (the template's units scaled to the client area)."""
    x, y, w, h = tutor.rect()
    sx, sy = w / UNITS[0], h / UNITS[1]
    return (int(x + b[0] * sx), int(y + b[1] * sy), int(b[2] * sx), int(b[3] * sy))


def enabled(d, tutor, b):
    """The button's caption is drawn black (greyed while the lesson plays)."""
    x, y, w, h = button(tutor, b)
    a = d.grab((x + 5, y + 4, w - 10, h - 8)).astype(int)
    return int(np.all(a < 40, axis=2).sum()) >= 10


def press(d, tutor, b):
    x, y, w, h = button(tutor, b)
    d.click(x + w // 2, y + h // 2)


def pointer(d):
    p = d.root.query_pointer()
    return p.root_x, p.root_y


def at_home(d, tutor):
    """The lesson waits for Next: the pointer has come to rest on it (the lesson glides it there
    and then enables the buttons) and the button is enabled."""
    x, y, w, h = button(tutor, NEXT)
    first = pointer(d)
    if not (x <= first[0] < x + w and y <= first[1] < y + h):
        return False
    time.sleep(0.3)
    return pointer(d) == first and enabled(d, tutor, NEXT)


def next_(d, tutor, what, timeout=90, keys=None):
    """Next pressed once the lesson waits for it (clicked, or with the keys given to the Tutor);
    it greys while the lesson's words play."""
    d.check(wait_for(lambda: at_home(d, tutor), timeout, 0.25), "the lesson does not wait for Next %s" % what)
    if keys:
        tutor.activate()
        time.sleep(0.3)
        d.key(*keys)
    else:
        press(d, tutor, NEXT)
    d.check(wait_for(lambda: not enabled(d, tutor, NEXT), 10, 0.1), "Next pressed %s does not play on%s" %
            (what, " (keys %s)" % "+".join(keys) if keys else ""))


@journey
def first_lesson_after_a_changed_macro(d):
    folder = d.program_folder()
    sample = load_rgb(os.path.join(folder, "Tutor", "Sample.png"))
    p = d.start(folder=folder)
    main = d.main_window(60)
    dismiss_splash(d)

    # a macro typed into the Macros window (open at start) and not saved
    d.find(r"^Macros$", 20).activate()
    time.sleep(0.3)
    d.type("Rotate(9000);")

    # Help > Tutorial: the reset of the workspace closes the Macros window, which asks first;
    # the question has the keyboard, No drops the macro
    main.activate()
    d.menu("h", "t")
    d.find(r"^Tutor$", 10)
    ask = d.find(r"^Lumivex$", 10)
    d.check(wait_for(lambda: (d.active_window() or main).id == ask.id, 10, 0.1),
            "the question about the changed macro is not the active window (active: %r)" %
            (d.active_window().title() if d.active_window() else None))
    d.key("n")
    d.check(d.gone(r"^Lumivex$", 10), "the question about the changed macro stays after the key N")
    d.check(d.gone(r"^Macros$", 10), "the Macros window stays after No")

    # the Tutor stays above the main window, its buttons in sight
    tutor = d.find(r"^Tutor$", 5)

    def tutor_in_sight():
        seen = d.visible(tutor)
        return all(seen[y + h // 2, x + w // 2] for x, y, w, h in (button(tutor, NEXT), button(tutor, CANCEL)))
    d.check(wait_for(tutor_in_sight, 10, 0.2), "the Tutor is covered (windows: %s)" % d.titles())

    # the picture opened by the lesson through the Open dialog
    next_(d, tutor, "at the lesson's start")
    d.check(wait_for(lambda: re.search(r"- Sample\.png \(240x160\)", main.title()), 60, 0.2),
            "the lesson did not open its picture (title %r)" % main.title())
    at = shows(d, sample, timeout=30)
    d.check(at, "the lesson's picture is not shown 1:1")
    x0, y0 = at[:2]
    h, w = sample.shape[:2]

    # a rectangle dragged over the picture: the selection, which the filter is kept inside
    next_(d, tutor, "after the picture opened", keys=("alt+n",))
    next_(d, tutor, "after the selection was dragged")
    d.check(wait_for(lambda: re.search(r"- Sample\.png\* \(240x160\)", main.title()), 60, 0.2),
            "the lesson's filter did not change the picture (title %r)" % main.title())
    sharpening = d.find(r"^Heavy Sharpening$", 10)
    d.check(wait_for(lambda: at_home(d, tutor), 60, 0.25), "the lesson does not wait for Next after the filter ran")
    sharpening.close_box()
    d.check(d.gone(r"^Heavy Sharpening$", 10), "the Heavy Sharpening window stays after its close box")

    l, t, r, b = (int(DRAGGED[0] * w / 1000), int(DRAGGED[1] * h / 1000), int(DRAGGED[2] * w / 1000),
                  int(DRAGGED[3] * h / 1000))
    inside = np.zeros((h, w), bool)
    inside[t + 4:b - 4, l + 4:r - 4] = True
    outside = np.ones((h, w), bool)
    outside[t - 4:b + 4, l - 4:r + 4] = False  # the outline's animated dashes lie between

    def differs(where):
        a = d.grab((x0, y0, w, h))
        return np.any(a != sample, axis=2) & where

    d.check(wait_for(lambda: differs(inside).sum() > 50, 20, 0.25),
            "the selected part is not sharpened (%d pixels differ there)" % differs(inside).sum())
    changed = differs(outside)
    d.check(not changed.any(), "the filter changed %d pixels outside the selection, the first at (x, y) = %s" %
            (changed.sum(), tuple(np.argwhere(changed)[0][::-1]) if changed.any() else None))

    # Edit > Undo: the picture as it was, the lesson at its end
    next_(d, tutor, "after the filter's window closed")
    d.check(wait_for(lambda: not differs(inside | outside).any(), 30, 0.25),
            "after the lesson's Undo %d pixels differ from the picture opened" % differs(inside | outside).sum())
    d.check(wait_for(lambda: at_home(d, tutor), 60, 0.25), "the lesson does not wait for Next at its end")
    tutor.activate()
    time.sleep(0.3)
    d.key("Escape")
    d.check(d.gone(r"^Tutor$", 10), "the Tutor stays after Escape")
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
