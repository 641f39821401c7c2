"""A monkey: random but valid input to the real program from a fixed seed, for a set time.

Menus and their commands, clicks and drags in the picture, keys, dialogs answered at random,
pictures opened and saved, undo and redo. After every action the program must be alive, answer
a _NET_WM_PING within 2 s, stay under 1.5 GB resident and have said nothing a sanitizer says.
At the end File > Exit, and the program must end by itself with no leak
reported. A failure prints the seed and the actions that led to it. A program that leaves by a path a
user may take (File > Exit reached by the arrows, the question about saving answered) is started
again, not a failure.

LV_MONKEY_SECONDS (60) and LV_MONKEY_SEED (72) choose how long and which input,
LV_MONKEY_VERBOSE=1 prints every action;
scripts/monkey.sh SECONDS SEED runs it by hand.
"""

import os
import random
import subprocess
import time
from collections import deque

from Xlib import X, Xatom, display as xdisplay, error as xerror, protocol

from lvjourney import SCREEN, journey, run, wait_for

SECONDS = float(os.environ.get("LV_MONKEY_SECONDS", "60"))
SEED = int(os.environ.get("LV_MONKEY_SEED", "72"))
VERBOSE = os.environ.get("LV_MONKEY_VERBOSE") == "1"  # every action printed as it is done
PING_LIMIT = 2.0
RSS_LIMIT_KB = 1536 * 1024
# reports; the leak checker's own crash at exit ("LeakSanitizer has encountered a fatal error",
# its tracer thread faulting) finds nothing in the program
SANITIZER = ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer")

# the main menus a random walk may open: File (Exit, printing) and Help (outside programs) are
# reached only through the actions that mean them
MENUS_IMAGE = "evilpsow"
MENUS_EMPTY = "evow"
KEYS = ["ctrl+z", "ctrl+y", "ctrl+a", "Escape", "Delete", "Return", "Tab", "ctrl+c", "ctrl+v", "ctrl+x",
        "ctrl+d", "ctrl+l", "Left", "Right", "Up", "Down", "BackSpace", "space", "F5", "shift+ctrl+z",
        "plus", "minus"] + [str(i) for i in range(10)]
FORMATS = [".png", ".tif", ".psd", ".jpg", ".bmp", ".gif"]


class Pinger:
    """_NET_WM_PING sent as the window manager sends it, the answer awaited on the root window
    (a connection of its own, so the harness's events stay apart)."""

    def __init__(self, display_name):
        self.xd = xdisplay.Display(display_name)
        self.root = self.xd.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.protocols = self.xd.intern_atom("WM_PROTOCOLS")
        self.ping = self.xd.intern_atom("_NET_WM_PING")
        self.token = 1000
        self.xd.sync()

    def listed(self, wid):
        w = self.xd.create_resource_object("window", wid)
        try:
            p = w.get_full_property(self.protocols, Xatom.ATOM)
        except xerror.XError:
            return False
        return bool(p) and self.ping in p.value

    def answers(self, wid, limit):
        """Seconds the window took to answer, None when it did not within `limit`."""
        self.token += 1
        w = self.xd.create_resource_object("window", wid)
        ev = protocol.event.ClientMessage(window=w, client_type=self.protocols,
                                          data=(32, [self.ping, self.token, wid, 0, 0]))
        t0 = time.monotonic()
        try:
            w.send_event(ev, event_mask=0)
            self.xd.flush()
        except xerror.XError:
            return 0.0  # the window went away meanwhile: nothing to ask
        while time.monotonic() - t0 < limit:
            while self.xd.pending_events():
                e = self.xd.next_event()
                if e.type == X.ClientMessage and e.client_type == self.protocols:
                    fmt, data = e.data
                    if data[0] == self.ping and data[1] == self.token:
                        return time.monotonic() - t0
            time.sleep(0.01)
        return None

    def close(self):
        self.xd.close()


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class Monkey:
    def __init__(self, d, seed):
        self.d = d
        self.rng = random.Random(seed)
        self.seed = seed
        self.done = deque(maxlen=30)
        self.count = 0
        self.restarts = 0
        self.saved = 0
        self.slowest = 0.0
        self.answers = 0  # answers in a row to windows that wait for one
        self.pinger = Pinger(d.display_name)
        self.fixtures = [
            d.fixture("grad.png", "-size", "120x90", "gradient:red-blue"),
            d.fixture("check.tif", "-size", "96x64", "pattern:checkerboard"),
            d.fixture("disc.psd", "-size", "80x60", "xc:#208040", "-fill", "yellow", "-draw", "circle 40,30 40,10"),
        ]
        self.out = os.path.join(d.work, "saved")
        os.makedirs(self.out)
        self.start()

    # -- the program --------------------------------------------------------------------------
    def start(self):
        self.p = self.d.start(self.rng.choice(self.fixtures))
        self.main = self.d.main_window(60)
        self.d.check(self.pinger.listed(self.main.id), "the main window does not list _NET_WM_PING in WM_PROTOCOLS")

    def fail(self, what):
        lines = "\n".join("    %4d %s" % a for a in self.done)
        self.d.fail("seed %d, after %d actions: %s\n  the last actions:\n%s" % (self.seed, self.count, what, lines))

    def note(self, what):
        self.count += 1
        self.done.append((self.count, what))
        if VERBOSE:
            print("    %4d %.1f %s" % (self.count, time.monotonic(), what), flush=True)

    def check(self):
        p = self.p
        out = p.output()
        for s in SANITIZER:
            if s in out:
                self.fail("sanitizer report:\n" + out[-4000:])
        if not p.alive():
            code = p.proc.returncode
            if code != 0:
                self.fail("the program ended with status %s:\n%s" % (code, out[-3000:]))
            # left the way a user may leave it: a new start, the old output kept for the last check
            self.restarts += 1
            self.note("(the program left; started again)")
            self.start()
            return
        took = self.pinger.answers(self.main.id, PING_LIMIT)
        if took is None:
            self.d.shot("monkey-hang")
            self.fail("no answer to _NET_WM_PING within %g s" % PING_LIMIT)
        self.slowest = max(self.slowest, took)
        rss = rss_kb(p.pid)
        if rss > RSS_LIMIT_KB:
            self.fail("resident memory %d MB" % (rss // 1024))

    # -- what the user sees ---------------------------------------------------------------------
    def dialogs(self):
        """The windows that wait for an answer: all but the main window and the palettes."""
        return [w for w in self.d.windows()
                if w.id != self.main.id and "_NET_WM_WINDOW_TYPE_UTILITY" not in self.d.window_types(w.x)]

    def to_main(self):
        """The main window active, as a click on its caption makes it (a palette may have the keys)."""
        active = self.d.active_window()  # read once: the active window may change between reads
        if active is None or active.id != self.main.id:
            self.note("  (the main window activated)")
            self.d.xdo("windowactivate", str(self.main.id))
            time.sleep(0.1)

    def has_image(self):
        # the main window's title names the active picture: "Lumivex ... - name (size) zoom"
        return " - " in self.main.title()

    def picture_point(self):
        """A point in the main window's workspace, where the pictures are (the menus, toolbars
        and the status bar kept out)."""
        x, y, w, h = self.main.rect()
        px, py = x + self.rng.randint(40, max(41, w - 60)), y + self.rng.randint(110, max(111, h - 50))
        return (min(max(px, 0), SCREEN[0] - 1), min(max(py, 0), SCREEN[1] - 1))

    # -- actions -----------------------------------------------------------------------------------
    def act_menu(self):
        self.to_main()
        letter = self.rng.choice(MENUS_IMAGE if self.has_image() else MENUS_EMPTY)
        downs = self.rng.randint(0, 14)
        keys = ["Down"] * downs
        if self.rng.random() < 0.3:
            keys += ["Right"] + ["Down"] * self.rng.randint(0, 8)
        keys.append("Return" if self.rng.random() < 0.85 else "Escape")
        self.note("menu alt+%s %s" % (letter, " ".join(keys)))
        shown = len(self.d.popups(8))
        self.d.key("alt+" + letter)
        if not wait_for(lambda: len(self.d.popups(8)) > shown, 3):
            self.note("(the menu did not open; %s)" % self.d.focus_report())
            return
        self.d.xdo("key", "--delay", "30", *keys)

    def act_click(self):
        x, y = self.picture_point()
        button = self.rng.choice([1, 1, 1, 3])
        self.note("click %d at %d,%d" % (button, x, y))
        self.d.click(x, y, button)
        if button == 3:
            time.sleep(0.2)
            k = self.rng.choice(["Escape", "Down Return", "Down Down Return"])
            self.note("  then %s" % k)
            self.d.xdo("key", "--delay", "30", *k.split())

    def act_drag(self):
        x0, y0 = self.picture_point()
        # ends on the screen (xdotool reads a negative place as an option)
        x1 = min(max(x0 + self.rng.randint(-150, 150), 0), SCREEN[0] - 1)
        y1 = min(max(y0 + self.rng.randint(-120, 120), 0), SCREEN[1] - 1)
        mod = self.rng.choice([None, None, None, "shift", "ctrl", "alt"])
        self.note("drag %d,%d to %d,%d%s" % (x0, y0, x1, y1, " with " + mod if mod else ""))
        if mod:
            self.d.xdo("keydown", mod)
        # one xdotool for the whole drag: the moves come as fast as a hand makes them
        steps = self.rng.randint(2, 8)
        cmd = ["mousemove", str(x0), str(y0), "mousedown", "1"]
        for i in range(1, steps + 1):
            cmd += ["sleep", "0.02", "mousemove", str(x0 + (x1 - x0) * i // steps), str(y0 + (y1 - y0) * i // steps)]
        try:
            self.d.xdo(*cmd + ["mouseup", "1"])
        finally:
            if mod:
                self.d.xdo("keyup", mod)

    def act_key(self):
        k = self.rng.choice(KEYS)
        self.note("key %s" % k)
        self.d.xdo("key", "--clearmodifiers", k)

    def act_close_box(self):
        ds = self.dialogs()
        self.answers = 0
        if ds:
            self.note("close box of %r" % ds[-1].title())
            ds[-1].close_box()

    def act_answer(self):
        self.answers += 1
        ds = self.dialogs()
        k = self.rng.choice(["Escape", "Escape", "Return", "Return", "Tab Return", "Tab Tab Return", "space",
                             "Tab space", "Down Return"])
        self.note("answer %r with %s" % (ds[-1].title() if ds else "(no dialog)", k))
        self.d.xdo("key", "--delay", "30", *k.split())

    def act_open(self):
        self.to_main()
        f = self.rng.choice(self.fixtures)
        self.note("open %s" % os.path.basename(f))
        self.d.key("ctrl+o")
        if not self.d.windows(r"^Open$") and not wait_for(lambda: self.d.windows(r"^Open$"), 2):
            self.note("(no Open dialog)")
            return
        time.sleep(0.2)
        self.d.type(f)
        self.d.xdo("key", "Return")

    def act_save_as(self):
        if not self.has_image():
            return self.act_open()
        self.to_main()
        self.saved += 1
        name = os.path.join(self.out, "s%d%s" % (self.saved % 4, self.rng.choice(FORMATS)))
        self.note("save as %s" % os.path.basename(name))
        shown = len(self.d.popups(8))
        self.d.key("alt+f")
        if not wait_for(lambda: len(self.d.popups(8)) > shown, 3):
            self.note("(the File menu did not open)")
            return
        self.d.xdo("key", "a")
        if not wait_for(lambda: self.d.windows(r"^Save As$"), 2):
            self.note("(no Save As dialog)")
            return
        time.sleep(0.2)
        self.d.type(name)
        self.d.xdo("key", "Return")

    def act_undo_redo(self):
        ks = [self.rng.choice(["ctrl+z", "ctrl+y"]) for _ in range(self.rng.randint(1, 5))]
        self.note("keys %s" % " ".join(ks))
        self.d.xdo("key", "--clearmodifiers", "--delay", "50", *ks)

    def pick(self):
        ds = self.dialogs()
        if not ds:
            self.answers = 0
        elif self.answers >= 6:
            return self.act_close_box  # a window the keys do not close: its close box
        elif self.rng.random() < 0.85:
            return self.act_answer
        table = [(self.act_menu, 24), (self.act_click, 12), (self.act_drag, 14), (self.act_key, 14),
                 (self.act_undo_redo, 6), (self.act_answer, 4), (self.act_open, 5 if self.has_image() else 20),
                 (self.act_save_as, 4)]
        return self.rng.choices([a for a, _ in table], [w for _, w in table])[0]

    def close_dialogs(self):
        for _ in range(6):
            if not self.dialogs():
                break
            self.d.xdo("key", "Escape")
            time.sleep(0.3)
        # a menu left open, then the menu bar it leaves lit, then a pending free transform, which
        # greys Exit until it is committed or cancelled ("Hit escape to cancel."): one Escape each
        for _ in range(3):
            self.d.xdo("key", "Escape")
            time.sleep(0.3)
        self.to_main()

    def ask_exit(self):
        """File > Exit by the keys: None once the program ends or asks, else what went wrong."""
        # A tool tip that shows at the same moment also counts as a new popup, and the keys then
        # reach the main window before its menu opens: as a user would, look again and retry.
        why = None
        for _ in range(3):
            shown = len(self.d.popups(8))
            self.d.key("alt+f")
            if wait_for(lambda: len(self.d.popups(8)) > shown, 3):
                self.d.xdo("key", "--delay", "100", "Up", "Return")  # Exit, the menu's last item
                why = "File > Exit did nothing"
            else:
                why = "the File menu did not open (%s)" % self.d.focus_report()
            if wait_for(lambda: not self.p.alive() or self.dialogs()
                        or all(w.id != self.main.id for w in self.d.windows()), 5):
                return None
            self.d.xdo("key", "Escape", "Escape")
            self.to_main()
        return why

    def leave(self):
        """File > Exit, the questions about saving answered No: the program ends by itself, so the
        leak checker has its say, and within 30 s. A box the last action brings up late (a save's
        error under load) holds the main window: it is closed and Exit asked again."""
        self.note("leave: Escape to the main window, File > Exit, No to every question")
        end = time.monotonic() + 30
        ask, why = True, None
        while self.p.alive() and time.monotonic() < end:
            if ask:
                self.close_dialogs()
                why = self.ask_exit()
                if why:
                    self.note("  (%s)" % why)
                ask = False
            ds = self.dialogs()
            if ds:
                # a question about saving takes No; a box that stays after it (an error, a message
                # of one button) is not one of Exit's questions: it is closed and Exit asked again.
                # The answer goes to the topmost of them, as a user answers the box in front (a
                # question of Yes and No, which Escape leaves, may wait over a window of its own
                # while the keys are elsewhere)
                top = ds[-1]
                if self.d.active_window() is None or self.d.active_window().id != top.id:
                    self.d.xdo("windowactivate", str(top.id))
                    time.sleep(0.1)
                self.d.xdo("key", "n")
                ask = not wait_for(lambda: not self.p.alive()
                                   or [w.id for w in self.dialogs()] != [w.id for w in ds], 1)
            else:
                ask = bool(why)  # Exit not reached: everything closed and asked again
                time.sleep(0.3)
        if self.p.alive():
            self.d.shot("monkey-leave")
            self.fail("the program did not end within 30 s of File > Exit (windows: %s%s)"
                      % (self.d.titles(), "; " + why if why else ""))
        out = self.p.output()
        for s in SANITIZER:
            if s in out:
                self.fail("sanitizer report:\n" + out[-4000:])
        if self.p.proc.returncode != 0:
            self.fail("the program ended with status %s" % self.p.proc.returncode)

    def run(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            action = self.pick()
            try:
                action()
            except subprocess.CalledProcessError as e:
                self.note("(xdotool failed: %s)" % e)
            time.sleep(self.rng.choice([0.0, 0.05, 0.1, 0.3]))
            self.check()
        self.leave()
        print("  seed %d: %d actions in %g s, %d new starts, slowest answer to a ping %.2f s"
              % (self.seed, self.count, seconds, self.restarts, self.slowest), flush=True)
        self.pinger.close()


@journey
def random_input(d):
    Monkey(d, SEED).run(SECONDS)


if __name__ == "__main__":
    run(__file__)
