"""Starting the program: every window painted, the splash taken away, an idle program idle."""
from lvjourney import journey, painted, run, wait_for

# checks how soon windows paint or how idle the program is: runs alone
TIMED = True


def toolbar_strip(main):
    # the menu bar and the toolbars below the caption: buttons of many colours when painted
    return main.grab()[20:110, :]


@journey
def first_sight(d):
    p = d.start()
    main = d.main_window(60)
    d.check(wait_for(lambda: painted(main.grab(), 8), 2), "the main window shows only its background 2 s after it mapped")
    for w in d.windows():
        if w.id != main.id:
            w.raise_()  # a palette beneath the main window shows when raised
        d.check(wait_for(lambda: painted(w.grab()), 2), "%r shows only its background" % w.title())

    # the splash goes at the first key, and the main window is whole again where it lay
    splash = wait_for(lambda: d.popups(100), 5)
    if splash:
        s = splash[0]
        x, y, w, h = s.rect()
        before = d.grab((x, y, w, h))
        d.key("shift")
        d.check(wait_for(lambda: not d.popups(100), 2), "the splash stays after a key")
        d.check(wait_for(lambda: (d.grab((x, y, w, h)) != before).any(), 2), "the splash's picture stays on the screen")
    d.check(wait_for(lambda: painted(toolbar_strip(main), 8), 2), "the toolbars are not painted after the splash went")

    # nothing to do: no work
    d.check_idle(p, "after start-up")


if __name__ == "__main__":
    run(__file__)
