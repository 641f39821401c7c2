"""Start to picture (run by scripts/bench-start.sh; LV_BIN names the build's program folder, the
journeys' harness is on the module path).

RUNS starts of `lvex50 photo.jpg` (a 4000 x 3000 JPEG) on Xvfb with openbox, each timed from the
start to the picture shown whole in its window; beside them RUNS starts without a file, timed to
the main window shown painted, and RUNS decodes of the file by djpeg. The goal: a picture within
the empty window's time plus 1.5 times djpeg's.

Every start is a user's ordinary one: all run from one program folder whose tool database
("LVEXDB.DAT", which names the modules by their paths in the folder) a first, untimed start
made current and wrote when it was closed; a start ended by a kill leaves it as it was.
"""
import os
import signal
import statistics
import subprocess
import sys
import time

import numpy as np

from lvjourney import Desktop, painted, wait_for
from starts import uncovered

RUNS = int(os.environ.get("RUNS", "7"))
LIMIT = float(os.environ.get("LIMIT", "60"))


def picture_box(d, main):
    """The picture's share of the uncovered pixels of the box it fills (red + blue near 255,
    no green; rows and columns with many such pixels: the toolbars' red and blue pictures
    have a few); palettes lying over it are left out."""
    x, y, _, _ = main.rect()
    a = main.grab()
    vis = uncovered(d, main)[max(y, 0):max(y, 0) + a.shape[0], max(x, 0):max(x, 0) + a.shape[1]]
    a, vis = a[::2, ::2], vis[::2, ::2]
    r, g, b = (a[..., k].astype(int) for k in range(3))
    like = (g < 40) & (abs(r + b - 255) < 48)
    seen = like & vis
    ys = np.nonzero(seen.sum(axis=1) > 150)[0]
    xs = np.nonzero(seen.sum(axis=0) > 150)[0]
    if len(ys) < 150 or len(xs) < 200:
        return 0.0
    box = (slice(ys.min(), ys.max() + 1), slice(xs.min(), xs.max() + 1))
    return like[box][vis[box]].mean()


def end(p):
    if p.alive():
        os.killpg(p.pid, signal.SIGKILL)
        p.proc.wait(10)


def current_folder(d):
    """A program folder of its own whose tool database an untimed start made and wrote."""
    folder = d.program_folder()
    db = os.path.join(folder, "LVEXDB.DAT")
    if os.path.exists(db):  # the folder's own, not the build's (a fresh build has none yet)
        os.unlink(db)
    p = d.start(folder=folder)
    main = d.main_window(LIMIT)
    wait_for(lambda: painted(main.grab(), 8), LIMIT, step=0.02)
    main.close_box()
    if p.wait_exit(LIMIT) is None or not os.path.exists(os.path.join(folder, "LVEXDB.DAT")):
        raise RuntimeError("the first start did not end and write its tool database")
    return folder


def main():
    d = Desktop("bench-start")
    try:
        folder = current_folder(d)
        photo = d.fixture("photo.jpg", "-size", "4000x3000", "gradient:red-blue", "-attenuate", "0.3", "+noise",
                          "Gaussian", "-channel", "G", "-evaluate", "set", "0", "+channel", "-quality", "90")
        empty, decode, shown = [], [], []
        for k in range(RUNS):
            t0 = time.monotonic()
            subprocess.run(["djpeg", "-outfile", os.devnull, photo], check=True)
            decode.append(time.monotonic() - t0)

            t0 = time.monotonic()
            p = d.start(folder=folder)
            main = d.main_window(LIMIT)
            ok = wait_for(lambda: painted(main.grab(), 8), LIMIT, step=0.02)
            empty.append(time.monotonic() - t0 if ok else float("nan"))
            end(p)

            t0 = time.monotonic()
            p = d.start(photo, folder=folder)
            main = d.main_window(LIMIT)
            ok = wait_for(lambda: picture_box(d, main) > 0.995, LIMIT, step=0.02)
            shown.append(time.monotonic() - t0 if ok else float("nan"))
            if not ok:
                print("start %d: the picture was not shown whole in %.0f s (%s)" % (k, LIMIT, d.shot("start%d" % k)))
            end(p)

        def row(label, v):
            print("%-28s %s   median %.2f s" % (label, " ".join("%.2f" % x for x in v), statistics.median(v)))

        row("djpeg photo.jpg:", decode)
        row("lvex50, empty window:", empty)
        row("lvex50 photo.jpg, picture:", shown)
        goal = statistics.median(empty) + 1.5 * statistics.median(decode)
        got = statistics.median(shown)
        print("goal: picture within %.2f s (empty window + 1.5 x djpeg); median %.2f s: %s"
              % (goal, got, "met" if got <= goal else "not met"))
    finally:
        d.close()


if __name__ == "__main__":
    sys.exit(main())
