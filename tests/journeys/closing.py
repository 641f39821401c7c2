"""No work lost on close: a modified image and every way of closing it or the program, the save
question answered Yes, No and Cancel."""
import subprocess
import time

from lvjourney import journey, run, wait_for

# (name, the keys or act that closes, whether the program itself closes)
WAYS = [
    ("File > Exit", lambda d, main: d.menu("f", "x"), True),
    ("the main window's close box", lambda d, main: main.close_box(), True),
    ("Alt+F4", lambda d, main: d.key("alt+F4"), True),
    ("File > Close", lambda d, main: d.menu("f", "c"), False),
    ("Close All Images", lambda d, main: d.menu("w", "l"), False),
]
ANSWERS = [("Yes", "y"), ("No", "n"), ("Cancel", "Escape")]


def comment(path):
    return subprocess.run(["identify", "-format", "%c", path], capture_output=True, text=True).stdout


def one(d, way, program_closes, answer, key):
    label = "%s, %s" % (way[0], answer)
    path = d.fixture("photo-%d.png" % len(d.programs), "-size", "64x48", "xc:#c02020", "-set", "comment", "original")
    p = d.start(path)
    main = d.main_window(60)
    d.check(wait_for(lambda: "photo" in main.title(), 20), "%s: the image did not open (%r)" % (label, main.title()))
    d.key("Escape")  # the splash, if any
    d.menu("i", "r", "1")  # Image > Rotate > Rotate 180: the image is modified
    d.check(wait_for(lambda: "*" in main.title(), 5), "%s: the image is not marked modified (%r)" % (label, main.title()))
    main.activate()
    way[1](d, main)
    box = d.find(r"^Lumivex$", 10)
    d.key(key)
    if answer == "Cancel":
        d.check(d.gone(r"^Lumivex$", 5), "%s: the question stays" % label)
        time.sleep(0.5)
        d.check(p.alive(), "%s: the program ended" % label)
        d.check("photo" in main.title(), "%s: the image closed (%r)" % (label, main.title()))
        d.check(comment(path) == "original", "%s: the file was written" % label)
        p.stop()
        return
    if program_closes:
        d.check(p.wait_exit(15) == 0, "%s: the program did not end with 0" % label)
    else:
        d.check(wait_for(lambda: "photo" not in main.title(), 10), "%s: the image stays (%r)" % (label, main.title()))
        d.check(p.alive(), "%s: the program ended" % label)
    written = comment(path) == ""
    d.check(written == (answer == "Yes"), "%s: the file was %swritten" % (label, "" if written else "not "))
    p.stop()


def make(way):
    def closing(d):
        for answer, key in ANSWERS:
            one(d, way, way[2], answer, key)
    closing.__name__ = "close_by_" + "".join(c if c.isalnum() else "_" for c in way[0].lower())
    return closing


for w in WAYS:
    journey(make(w))

if __name__ == "__main__":
    run(__file__)
