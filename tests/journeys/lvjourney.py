"""Journeys: the real lvex50 driven through an X server, as a person drives it.

Each journey file starts its own Xvfb with a window manager (openbox), starts the program from
the build's program folder (a private copy of the folder, so its settings file and per-user
files are its own), and reaches it only through X: XTest input by xdotool, the screen read back
with XGetImage, window properties, and the files the program writes. Nothing links the program
or reads its memory.

A journey file holds a few journeys that share one program start where they can:

    from lvjourney import Desktop, journey, run

    @journey
    def starts(d):
        p = d.start()
        main = d.main_window()
        d.check(...)

    if __name__ == "__main__":
        run(__file__)

`run` runs the file's journeys in order, each on a fresh desktop, and prints one line a journey
and "N passed, N failed" last. A failed journey leaves screenshots and the program's output in
the output folder (LV_JOURNEY_OUT, else `journeys-out` beside the program folder).
"""

import contextlib
import ctypes
import hashlib
import io
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import traceback

import numpy as np
from PIL import Image
from Xlib import X, Xatom, display as xdisplay, error as xerror, protocol

SCREEN = (1600, 1200)
# the caption of the program's progress indicator, the small window that shows while a long
# command runs (the program's windows take no input meanwhile: keys sent then are lost)
PROGRESS = r"^Lumivex 5\.0 PRO$"
CLK_TCK = os.sysconf("SC_CLK_TCK")


def keep_freed_memory():
    """Has this process's C heap keep what it frees instead of giving it back to the system.
    A grab of a large window (7 MB for 1550 x 1150) and the arrays made of it are freed after
    each look; given back, the next look faults every page in again, which on a virtual machine
    whose host takes back free pages costs 5 to 10 times the grab itself (150 ms for one look
    at the main window under load), time taken from the program watched on the same cores."""
    try:
        libc = ctypes.CDLL("libc.so.6")
    except OSError:
        return  # not glibc: its own habits
    libc.mallopt(-1, 512 << 20)  # M_TRIM_THRESHOLD: the heap's top is kept up to 512 MB
    libc.mallopt(-3, 32 << 20)  # M_MMAP_THRESHOLD: blocks below 32 MB come from the heap


keep_freed_memory()

# folders beside the program that saved macros, selections and workspaces go into: each program
# folder has copies of its own, so a journey's files never reach the build or another journey
USER_FOLDERS = ("Macroses", "Selections", "Workspaces", "brush")
# files of the program's folder that the program writes: the tool database (rewritten when it
# names other modules), the filters' catalogue, the print settings and the brush archive
WRITTEN_FILES = ("LVEXDB.DAT", "Plugindb4.dat", "ZKPRINT40.DAT", "ZKPRINT40.INI", "lvex50.BRS")
# the settings file the program is shipped with, which a fresh build's folder holds
SHIPPED_INI = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "shell", "lvex50.INI")


class JourneyFailure(AssertionError):
    pass


def bin_dir():
    d = os.environ.get("LV_BIN")
    if not d:
        raise SystemExit("LV_BIN (the build's program folder) is not set")
    return os.path.abspath(d)


def passable_by_others(path):
    """Whether every folder from the root down to path lets other users pass (o+x)."""
    path = os.path.abspath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


def wait_for(pred, timeout, step=0.05):
    """Calls pred until it answers something true or the time runs out; answers its last answer."""
    end = time.monotonic() + timeout
    while True:
        v = pred()
        if v or time.monotonic() >= end:
            return v
        time.sleep(step)


class Program:
    """One start of lvex50 from a private copy of the program folder."""

    def __init__(self, desktop, args, ini=True, env=None, folder=None, user=None, limits=(), cwd=None):
        self.d = desktop
        self.folder = folder or desktop.program_folder(ini=ini)
        if user is not None:
            desktop.hand_to(user, self.folder)
        self.log_path = os.path.join(desktop.tmp, "lvex50-%d.log" % len(desktop.programs))
        e = dict(desktop.env)
        if env:
            e.update(env)
        self.log = open(self.log_path, "wb")
        def as_user():
            for res, value in limits:  # e.g. a file size limit standing in for a full disk
                resource.setrlimit(res, (value, value))
            if limits:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # a write past the limit fails instead
            if user is not None:
                os.setgroups([])
                os.setgid(user)
                os.setuid(user)
        self.proc = subprocess.Popen([os.path.join(self.folder, "lvex50")] + list(args), cwd=cwd or desktop.work,
                                     env=e, stdout=self.log, stderr=subprocess.STDOUT,
                                     # a process group of its own (stop kills it whole) but the same
                                     # session, as when started from a terminal: with the kernel's
                                     # per-session groups (autogroup), a program alone in a session had
                                     # its quieter threads starved for seconds by busy programs of another
                                     # session on the same cores, so a turn or a paint came seconds late
                                     process_group=0,
                                     # without a step of its own the child is spawned (vfork): a fork
                                     # would make every page this process then writes fault again
                                     preexec_fn=as_user if user is not None or limits else None)
        self.pid = self.proc.pid
        desktop.programs.append(self)

    @property
    def ini(self):
        return os.path.join(self.folder, "lvex50.INI")

    def alive(self):
        return self.proc.poll() is None

    def cpu_ticks(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime

    def cpu_share(self, seconds):
        """The share of one core the program used over the next `seconds`."""
        a, t0 = self.cpu_ticks(), time.monotonic()
        time.sleep(seconds)
        b, t1 = self.cpu_ticks(), time.monotonic()
        return (b - a) / CLK_TCK / (t1 - t0)

    def wait_exit(self, timeout):
        """The program's exit status, None while it runs on. The leak checker, which looks for
        leaks once the program has ended, sometimes crashes itself (its tracer thread faults:
        "LeakSanitizer has encountered a fatal error") and ends the process with a status of its
        own: the program's ending counts as a clean one then, unless a sanitizer reported."""
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        if status:
            out = self.output()
            if "LeakSanitizer has encountered a fatal error" in out and not any(
                    r in out for r in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer")):
                return 0
        return status

    def output(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        if self.alive():
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.pid, signal.SIGKILL)
            self.proc.wait(10)
        self.log.close()


class Window:
    def __init__(self, desktop, xwin):
        self.d = desktop
        self.x = xwin
        self.id = xwin.id

    def __repr__(self):
        return "<window 0x%x %r>" % (self.id, self.title())

    def title(self):
        return self.d.title_of(self.x)

    def mapped(self):
        try:
            return self.x.get_attributes().map_state == X.IsViewable
        except xerror.XError:
            return False

    def rect(self):
        """(x, y, width, height) of the window on the screen; all 0 once the window is gone (a
        window listed a moment ago may have been destroyed since)."""
        try:
            g = self.x.get_geometry()
            t = self.x.translate_coords(self.d.root, 0, 0)
        except xerror.XError:
            return (0, 0, 0, 0)
        return (-t.x, -t.y, g.width, g.height)

    def frame_rect(self):
        """The window with the window manager's frame around it."""
        x, y, w, h = self.rect()
        try:
            p = self.x.get_full_property(self.d.atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL)
            if p and len(p.value) == 4:
                left, right, top, bottom = p.value
                return (x - left, y - top, w + left + right, h + top + bottom)
        except xerror.XError:
            pass
        return (x, y, w, h)

    def grab(self):
        x, y, w, h = self.rect()
        return self.d.grab((x, y, w, h))

    def center(self):
        x, y, w, h = self.rect()
        return (x + w // 2, y + h // 2)

    def click(self, rx, ry, button=1):
        x, y, _, _ = self.rect()
        self.d.click(x + rx, y + ry, button)

    def close_box(self):
        """As the window manager's close button does: WM_DELETE_WINDOW."""
        self.d.send_delete(self.x)

    def raise_(self):
        self.d.xdo("windowraise", str(self.id))

    def activate(self):
        self.d.xdo("windowactivate", "--sync", str(self.id))


class Desktop:
    """An Xvfb display of its own with openbox, and the programs started on it; its screen
    1600 x 1200 unless a journey asks for another size, and `depth` 8 makes it an 8-bit
    PseudoColor one, read back through the default colormap. With `wm` false no window manager
    runs on it: its windows are then the mapped children of the root that have a name."""

    def __init__(self, name, depth=24, screen=SCREEN, wm=True):
        self.name = name
        self.depth = depth
        self.screen = screen
        self.tmp = tempfile.mkdtemp(prefix="lvj-%s-" % name)
        self.work = os.path.join(self.tmp, "work")
        home = os.path.join(self.tmp, "home")
        run_dir = os.path.join(self.tmp, "run")
        for p in (self.work, home, run_dir):
            os.makedirs(p, mode=0o700)
        self.programs = []
        self.shots = []
        self.failures = []
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx%d" % (screen + (depth,)), "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.tmp, "xvfb.log"), "wb"))
        os.close(w)
        num = b""
        while not num.endswith(b"\n"):
            c = os.read(r, 16)
            if not c:
                break
            num += c
        os.close(r)
        if not num.strip():
            raise RuntimeError("Xvfb did not start")
        self.display_name = ":" + num.decode().strip()
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("LV_", "LUMIVEX"))}
        self.env.update(DISPLAY=self.display_name, HOME=home, XDG_RUNTIME_DIR=run_dir,
                        XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"), LANG="C.UTF-8")
        # no scanner backends unless a journey gives its own (scanning.py): the installed ones
        # probe the network for scanners, with threads and sockets of their own, from a desktop
        # that is to be the journey's alone
        sane = os.path.join(self.tmp, "sane.d")
        os.makedirs(sane, exist_ok=True)
        open(os.path.join(sane, "dll.conf"), "w").close()
        self.env.setdefault("SANE_CONFIG_DIR", sane)
        self.env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0")  # as scripts/test.sh
        self.env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        self.xd = xdisplay.Display(self.display_name)
        self.root = self.xd.screen().root
        self.wm = None
        if not wm:
            return
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=open(os.path.join(self.tmp, "openbox.log"), "wb"))
        if not wait_for(lambda: self.root.get_full_property(self.atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType), 10):
            raise RuntimeError("openbox did not start")

    # -- X ---------------------------------------------------------------------------------
    def atom(self, name):
        return self.xd.intern_atom(name)

    def title_of(self, xwin):
        try:
            p = xwin.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
            if p and p.value:
                v = p.value
                return v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)
            p = xwin.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
            if p and p.value:
                v = p.value
                return v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)
        except xerror.XError:
            pass
        return ""

    def client_windows(self):
        """The managed top-level windows, as the window manager lists them (stacking order, bottom first)."""
        if self.wm is None:
            out = []
            for c in self.root.query_tree().children:
                try:
                    if not c.get_attributes().override_redirect and c.get_wm_name():
                        out.append(Window(self, c))
                except xerror.XError:
                    pass
            return out
        p = self.root.get_full_property(self.atom("_NET_CLIENT_LIST_STACKING"), Xatom.WINDOW)
        if not p:
            return []
        return [Window(self, self.xd.create_resource_object("window", wid)) for wid in p.value]

    def windows(self, title_re=None, mapped=True):
        out = []
        for w in self.client_windows():
            if mapped and not w.mapped():
                continue
            if title_re is None or re.search(title_re, w.title()):
                out.append(w)
        return out

    def window_types(self, xwin):
        """The kinds a window says it is (_NET_WM_WINDOW_TYPE), as atom names."""
        try:
            p = xwin.get_full_property(self.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM)
            return [self.xd.get_atom_name(a) for a in p.value] if p else []
        except xerror.XError:
            return []

    def menus(self, min_size=8):
        """The popups but the splash: menus, drop-down lists and tips (a splash going as a menu
        comes would hide it from a count of popups)."""
        return self.popups(min_size, splash=False)

    def popups(self, min_size=40, splash=True):
        """Mapped override-redirect windows (menus, tips) and the splash (a managed window of the
        splash kind) larger than min_size."""
        out = []
        for c in self.root.query_tree().children:
            try:
                a = c.get_attributes()
                if a.override_redirect and a.map_state == X.IsViewable:
                    g = c.get_geometry()
                    if g.width >= min_size and g.height >= min_size:
                        out.append(Window(self, c))
            except xerror.XError:
                pass
        for w in self.client_windows() if splash else ():
            try:
                if w.mapped() and "_NET_WM_WINDOW_TYPE_SPLASH" in self.window_types(w.x):
                    g = w.x.get_geometry()
                    if g.width >= min_size and g.height >= min_size:
                        out.append(w)
            except xerror.XError:
                pass
        return out

    def find(self, title_re, timeout=10, mapped=True):
        """The first managed window whose title matches, waiting for it."""
        ws = wait_for(lambda: self.windows(title_re, mapped), timeout)
        if not ws:
            self.fail("no window titled /%s/ within %g s (windows: %s; %s)"
                      % (title_re, timeout, self.titles(), self.focus_report()))
        return ws[-1]

    def gone(self, title_re, timeout=10):
        return wait_for(lambda: not self.windows(title_re), timeout)

    def at_rest(self, timeout=30, besides=()):
        """Waits until no progress indicator shows, as a user waits for a command to finish
        before pressing the next key; `besides` the ids of windows titled alike that are no
        progress indicator (the main window with no image open). Answers whether none shows."""
        def showing():  # the caption first: one read a window where most are not it
            return [w for w in self.client_windows()
                    if w.id not in besides and re.search(PROGRESS, w.title()) and w.mapped()]
        return wait_for(lambda: not showing(), timeout)

    def titles(self):
        return [w.title() for w in self.windows()]

    def main_window(self, timeout=30):
        """The main window: the largest window titled "Lumivex..." (message boxes are titled so too)."""
        def area(w):
            try:
                _, _, width, height = w.rect()
                return width * height
            except xerror.XError:
                return 0

        def largest():
            ws = self.windows(r"^Lumivex")
            return max(ws, key=area) if ws else None
        w = wait_for(largest, timeout)
        if not w:
            self.fail("no main window within %g s (windows: %s)" % (timeout, self.titles()))
        return w

    def visible(self, win):
        """A boolean mask of the screen: true where `win` is not covered by a window above it.
        Windows that vanish while it looks count as not there."""
        m = np.zeros((self.screen[1], self.screen[0]), bool)

        def rect_of(c, frame):
            try:
                return c.frame_rect() if frame else c.rect()
            except xerror.XError:
                return None
        r = rect_of(win, False)
        if r is None:
            return m
        x, y, w, h = r
        m[max(y, 0):max(y + h, 0), max(x, 0):max(x + w, 0)] = True
        above = False
        covering = []
        for c in self.client_windows():
            if c.id == win.id:
                above = True
            elif above and c.mapped():
                covering.append(rect_of(c, True))
        covering += [rect_of(c, False) for c in self.popups(1)]
        for r in covering:
            if r:
                cx, cy, cw, ch = r
                m[max(cy, 0):max(cy + ch, 0), max(cx, 0):max(cx + cw, 0)] = False
        return m

    def palettes_aside(self, main=None):
        """Moves every window but the main one to the screen's right edge, as a user drags
        palettes out of the way of a picture."""
        main = main or self.main_window()
        y = 40
        for w in self.windows():
            if w.id == main.id:
                continue
            try:
                _, _, width, height = w.frame_rect()
            except xerror.XError:
                continue
            self.xdo("windowmove", str(w.id), str(self.screen[0] - width), str(y))
            y += 40
        time.sleep(0.3)

    def active_window(self):
        p = self.root.get_full_property(self.atom("_NET_ACTIVE_WINDOW"), Xatom.WINDOW)
        if p and p.value and p.value[0]:
            return Window(self, self.xd.create_resource_object("window", p.value[0]))
        return None

    def menu_lost(self, shown):
        """Why a menu did not open, for the failure: where the keyboard's focus was, which window
        the window manager named active, and whether the menu came in 20 s more (a slow program)
        or never (a lost key)."""
        splash = len(self.popups(8)) > len(self.menus())
        where = self.focus_report()
        late = wait_for(lambda: len(self.menus()) > shown, 20)
        return "%s%s; %s" % (where, ", the splash up" if splash else "",
                             "it opened later" if late else "not in 20 s more")

    def focus_report(self):
        """Where the keyboard's focus is and which window the window manager names active."""
        def named(xwin):
            if not xwin or isinstance(xwin, int):
                return {0: "none", 1: "the pointer's window"}.get(xwin, repr(xwin))
            if xwin.id == self.root.id:
                return "the root"
            # a frame's child or the window itself
            return "0x%x %r" % (xwin.id, self.title_of(xwin))
        try:
            focus = named(self.xd.get_input_focus().focus)
        except xerror.XError:
            focus = "gone"
        active = self.active_window()
        return "keyboard focus %s, active %s" % (focus, named(active.x) if active else "none")

    def send_delete(self, xwin):
        ev = protocol.event.ClientMessage(window=xwin, client_type=self.atom("WM_PROTOCOLS"),
                                          data=(32, [self.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        xwin.send_event(ev, event_mask=0)
        self.xd.flush()

    def grab(self, rect=None):
        """What the screen shows, as an H x W x 3 array of RGB bytes."""
        x, y, w, h = rect or (0, 0) + self.screen
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + w, self.screen[0]), min(y + h, self.screen[1])
        img = self.root.get_image(x0, y0, x1 - x0, y1 - y0, X.ZPixmap, 0xFFFFFFFF)
        if self.depth == 8:
            # colormap cells, one byte each in rows padded to 4 bytes: the colours they hold
            cmap = self.xd.screen().default_colormap
            cells = np.array([(c.red >> 8, c.green >> 8, c.blue >> 8) for c in cmap.query_colors(range(256))],
                             np.uint8)
            a = np.frombuffer(img.data, np.uint8).reshape(y1 - y0, -1)[:, :x1 - x0]
            return cells[a]
        a = np.frombuffer(img.data, np.uint8).reshape(y1 - y0, x1 - x0, 4)
        return a[:, :, 2::-1].copy()

    # -- input (XTest, through xdotool) ------------------------------------------------------
    def xdo(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env, check=True, stdout=subprocess.DEVNULL)

    def key(self, *keys):
        for k in keys:
            self.xdo("key", "--clearmodifiers", k)
            time.sleep(0.05)

    def type(self, text):
        self.map_letters(text)
        self.xdo("type", "--delay", "20", text)

    def map_letters(self, text):
        """Gives each letter of `text` that the keyboard map lacks a key of its own, for good, as
        a user's keyboard has its letters. Else xdotool lends a spare key the letter for each
        press and takes it back at once, and a program that reads the press after the map is
        restored (a loaded machine) sees another letter, or none."""
        want = [c for c in dict.fromkeys(text) if ord(c) > 0x7E]
        if not want:
            return
        first = self.xd.display.info.min_keycode
        table = self.xd.get_keyboard_mapping(first, self.xd.display.info.max_keycode - first + 1)
        have = {ks for row in table for ks in row}
        spare = [first + i for i, row in enumerate(table) if not any(row)]
        changed = False
        for c in want:
            ks = ord(c) if ord(c) < 0x100 else 0x01000000 + ord(c)
            if ks not in have and spare:  # with no spare key xdotool lends one, as before
                self.xd.change_keyboard_mapping(spare.pop(), [(ks, ks)])
                have.add(ks)
                changed = True
        if changed:
            self.xd.sync()
            time.sleep(0.3)  # the program reads the new map on its MappingNotify

    def move(self, x, y):
        self.xdo("mousemove", str(x), str(y))

    def click(self, x, y, button=1):
        self.xdo("mousemove", str(x), str(y))
        time.sleep(0.05)
        self.xdo("click", str(button))

    def drag(self, x0, y0, x1, y1, button=1, steps=8):
        self.xdo("mousemove", str(x0), str(y0))
        self.xdo("mousedown", str(button))
        for i in range(1, steps + 1):
            self.xdo("mousemove", str(x0 + (x1 - x0) * i // steps), str(y0 + (y1 - y0) * i // steps))
            time.sleep(0.02)
        self.xdo("mouseup", str(button))

    def menu(self, *path):
        """Chooses a menu item by the keys a user presses: Alt+first mnemonic, then the others, each
        once the menu it goes to has shown."""
        shown = len(self.menus())
        self.key("alt+" + path[0])
        # a loaded machine (two cores, sanitizers, journeys starting beside) takes its time
        if not wait_for(lambda: len(self.menus()) > shown, 15):
            self.fail("the menu %r did not open (%s)" % (path[0], self.menu_lost(shown)))
        for k in path[1:]:
            time.sleep(0.2)
            self.key(k)

    # -- the program ---------------------------------------------------------------------------
    def program_folder(self, ini=True):
        """A private program folder: the program itself linked (or copied) so that it finds its
        folder here, everything else pointing at the build's folder, the settings file, the files
        the program writes in place and the folders of saved macros, selections, workspaces and
        brush shapes copied, the converters' settings left for the program to write."""
        src = bin_dir()
        dst = os.path.join(self.tmp, "prog%d" % len(self.programs))
        os.makedirs(dst)
        for n in os.listdir(src):
            s, t = os.path.join(src, n), os.path.join(dst, n)
            if n == "lvex50":
                try:
                    os.link(s, t)
                except OSError:
                    shutil.copy2(s, t)
            elif n == "lvex50.INI":
                # the settings file as shipped: the build's copy is written by whatever ran
                # the program from the build's folder before
                if ini:
                    shutil.copy2(SHIPPED_INI if os.path.exists(SHIPPED_INI) else s, t)
            elif n.startswith(("test_", "bench_", ".~")) or n in ("testmodules", "imgio.ini") or \
                    re.fullmatch(r"lvex50\d*\.tbs", n):
                # tests, benchmarks, another program's settings file being replaced, the
                # converters' settings, which nothing ships: the program's saves and the
                # benchmarks leave their last options there; and the bars' states, which the
                # program writes at its close beside itself
                continue
            elif n in WRITTEN_FILES:
                shutil.copy2(s, t)  # what the program writes in place stays this journey's
            elif n in USER_FOLDERS and os.path.isdir(s):
                # what the program writes there stays here; the temporary files of a save under
                # way (a unit test's beside) are not copied, and one gone meanwhile is not missed
                try:
                    shutil.copytree(s, t, symlinks=True, ignore=shutil.ignore_patterns(".~*"))
                except shutil.Error as e:
                    lost = [x for x in e.args[0] if not os.path.exists(x[0])]
                    if len(lost) != len(e.args[0]):
                        raise
            else:
                os.symlink(s, t)
        return dst

    def start(self, *args, ini=True, env=None, folder=None, user=None, limits=(), cwd=None):
        """Starts lvex50 in the work folder (or `cwd`); `user` a user id to run it as (not root:
        folder permissions hold for it), `limits` (resource, value) pairs set for it, e.g.
        (resource.RLIMIT_FSIZE, 8192)."""
        return Program(self, args, ini=ini, env=env, folder=folder, user=user, limits=limits, cwd=cwd)

    def hand_to(self, uid, folder):
        """The journey's home, runtime and work folders and a program folder made the user's own."""
        os.chmod(self.tmp, 0o755)
        if not passable_by_others(bin_dir()):
            # the build lies in a folder other users cannot pass (a private temporary folder, as
            # mktemp makes): the program folder gets copies of the build's files, not links
            for n in os.listdir(folder):
                t = os.path.join(folder, n)
                if os.path.islink(t):
                    s = os.readlink(t)
                    os.unlink(t)
                    try:
                        if os.path.isdir(s):
                            shutil.copytree(s, t, symlinks=True)
                        else:
                            shutil.copy2(s, t)
                    except FileNotFoundError:
                        pass  # a file another program had only for a moment
        for top in (os.path.join(self.tmp, "home"), os.path.join(self.tmp, "run"), self.work, folder):
            for base, dirs, files in os.walk(top):
                for n in [base] + [os.path.join(base, f) for f in dirs + files]:
                    os.lchown(n, uid, uid)

    def fixture(self, name, *convert_args):
        """A picture made by ImageMagick in the journey's work folder (path answered)."""
        path = os.path.join(self.work, name)
        if not os.path.exists(path):
            subprocess.run(["convert"] + list(convert_args) + [path], check=True)
        return path

    # -- checks ------------------------------------------------------------------------------
    def shot(self, label):
        path = os.path.join(out_dir(), "%s-%s.png" % (self.name, re.sub(r"[^\w.-]+", "_", label)))
        try:
            Image.fromarray(self.grab()).save(path)
            self.shots.append(path)
        except Exception as e:  # a dead server leaves no picture, the failure still stands
            print("  (no screenshot: %s)" % e)
        return path

    def check_idle(self, p, when):
        """An idle program does no work: under 2 % of a core over 10 s, once things have settled."""
        time.sleep(2)
        share = p.cpu_share(10)
        self.check(share < 0.02, "idle %s, the program used %.1f %% of a core over 10 s" % (when, share * 100))
        self.check(p.alive(), "the program ended by itself")

    def fail(self, msg):
        raise JourneyFailure(msg)

    def check(self, cond, msg):
        if not cond:
            self.fail(msg)

    def close(self):
        for p in self.programs:
            p.stop()
        with contextlib.suppress(Exception):
            self.xd.close()
        for proc in (self.wm, self.xvfb):
            if proc is None:
                continue
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
        if os.environ.get("LV_JOURNEY_KEEP") != "1":
            shutil.rmtree(self.tmp, ignore_errors=True)


def out_dir():
    d = os.environ.get("LV_JOURNEY_OUT") or os.path.join(os.path.dirname(bin_dir()), "journeys-out")
    os.makedirs(d, exist_ok=True)
    return d


# -- what a picture shows ------------------------------------------------------------------------
def distinct_colours(a, limit=64):
    """How many distinct colours an RGB array holds (counting stops at `limit`)."""
    flat = (a[..., 0].astype(np.uint32) << 16) | (a[..., 1].astype(np.uint32) << 8) | a[..., 2]
    return min(len(np.unique(flat.ravel()[:: max(1, flat.size // 200000)])), limit)


def painted(a, min_colours=3):
    """A window shows more than its background: a few colours at least."""
    return a.size > 0 and distinct_colours(a) >= min_colours


def find_picture(screen, picture, min_rows=8):
    """Where `picture` (H x W x 3) shows 1:1 on `screen`: (x, y) of its top-left corner, or None.
    Only the part that fits the screen needs to match; its first row picks the candidates."""
    h, w = picture.shape[:2]
    first = picture[0, 0]
    ys, xs = np.nonzero(np.all(screen == first, axis=2))
    for y, x in zip(ys, xs):
        hh, ww = min(h, screen.shape[0] - y), min(w, screen.shape[1] - x)
        if hh < min_rows or ww < 8:
            continue
        if np.array_equal(screen[y, x:x + ww], picture[0, :ww]) and \
           np.array_equal(screen[y:y + hh, x:x + ww], picture[:hh, :ww]):
            return (int(x), int(y))
    return None


def locate(screen, picture, tol=0, visible=None, points=128):
    """Where `picture` shows on `screen` with every channel within `tol`: (x, y, largest difference)
    over the part of the picture that is visible (`visible`: a boolean mask of the screen, where
    other windows do not cover it), or None. The picture must lie whole within the screen. A few
    anchor pixels of the picture pick the candidate places; a sparse set of points the best one."""
    h, w = picture.shape[:2]
    sh, sw = screen.shape[:2]
    if h > sh or w > sw:
        return None
    if visible is None:
        visible = np.ones((sh, sw), bool)
    s16 = screen.astype(np.int16)
    p16 = picture.astype(np.int16)
    rng = np.random.default_rng(1)
    py, px = rng.integers(0, h, points), rng.integers(0, w, points)
    best = None
    tried = set()
    for ay, ax in ((0, 0), (h // 2, w // 2), (h - 1, w - 1), (0, w - 1), (h - 1, 0), (h // 4, w // 4)):
        region = s16[ay: sh - h + 1 + ay, ax: sw - w + 1 + ax]
        near = np.all(np.abs(region - p16[ay, ax]) <= tol, axis=2) & visible[ay: sh - h + 1 + ay, ax: sw - w + 1 + ax]
        ys, xs = np.nonzero(near)
        for y, x in zip(ys[:5000], xs[:5000]):
            if (y, x) in tried:
                continue
            tried.add((y, x))
            seen = visible[y + py, x + px]
            if seen.sum() < points // 4:
                continue
            dd = np.abs(s16[y + py, x + px] - p16[py, px]).max(axis=1)[seen].max()
            if dd <= tol and (best is None or dd < best[2]):
                best = (int(x), int(y), int(dd))
                if dd == 0:
                    break
        if best:
            break
    if best is None:
        return None
    x, y, _ = best
    diff = np.abs(s16[y:y + h, x:x + w] - p16).max(axis=2)[visible[y:y + h, x:x + w]]
    return (x, y, int(diff.max()) if diff.size else 0)


def box_shrink(picture, n):
    """The picture shrunk n times by averaging n x n blocks (rounded), the parts that fill a block."""
    h, w = picture.shape[0] // n * n, picture.shape[1] // n * n
    a = picture[:h, :w].astype(np.float64).reshape(h // n, n, w // n, n, 3).mean(axis=(1, 3))
    return np.floor(a + 0.5).astype(np.uint8)


def digest(path):
    """The file's SHA-256, to tell whether it changed."""
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def dismiss_splash(d):
    """The splash taken away (Shift), when it shows."""
    if d.popups(100):
        d.key("shift")
        wait_for(lambda: not d.popups(100), 5)


def start_shown(d, picture_path, picture, timeout=30):
    """The program started with the picture, the splash taken away, and the picture shown 1:1:
    the program, the main window and where the picture's top-left corner shows."""
    p = d.start(picture_path)
    main = d.main_window(60)
    dismiss_splash(d)
    # found while it is still being painted, the picture differs where it is not painted yet:
    # what counts is the picture whole
    last = [None]

    def whole():
        last[0] = locate(d.grab(), picture, 0, d.visible(d.main_window()))
        return last[0] if last[0] and last[0][2] == 0 else None
    at = wait_for(whole, timeout, step=0.25)
    d.check(at, "the picture is not shown 1:1 (%r)" % (last[0],))
    return p, main, at[:2]


def focus_active_image(d, main):
    """A click on the active image window's caption, beside its title (the first band of the
    active caption's navy below the main window's own caption): the keys go to the images then.
    (A click just below the caption would land on the image, where a selection tool acts.) Read
    from one picture of the screen, looked at again while the captions change: a window just
    opened or handed over is active a moment after its layers or picture show."""
    x, y, w, h = main.rect()

    def caption():
        navy = np.all(d.grab((x, y, w, h)) == (0, 0, 128), axis=2)
        rows = np.nonzero(navy[40:].sum(axis=1) > 20)[0] + 40
        if not len(rows):
            return None
        end = int(rows[0])
        while end + 1 < h and navy[end + 1].sum() > 20:
            end += 1
        row = (int(rows[0]) + end) // 2
        return int(np.nonzero(navy[row])[0].min()) + 20, row
    at = wait_for(caption, 15, 0.2)
    d.check(at, "no active image window's caption")
    d.click(x + at[0], y + at[1])
    time.sleep(0.3)


def drag_files(d, target, x, y, uri_list, timeout=10):
    """Another program's drag of files (XDND, as a file manager drags them) over our window
    `target` to the point (x, y) of the screen, dropped there when the program accepts it (left
    otherwise): whether it was accepted as a copy, and whether the program took the files at
    the end (XdndFinished). The source serves text/uri-list (bytes) from XdndSelection."""
    xd = xdisplay.Display(d.display_name)
    try:
        atom = xd.intern_atom
        src = xd.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        src.set_selection_owner(atom("XdndSelection"), X.CurrentTime)
        dest = xd.create_resource_object("window", target.id)

        def send(kind, *l):
            ev = protocol.event.ClientMessage(window=dest, client_type=atom(kind), data=(32, list(l) + [0] * (5 - len(l))))
            dest.send_event(ev)
            xd.flush()

        def next_message(kind):
            end = time.time() + timeout
            while time.time() < end:
                while xd.pending_events():
                    ev = xd.next_event()
                    if ev.type == X.SelectionRequest:
                        ok = ev.target == atom("text/uri-list")
                        if ok:
                            ev.requestor.change_property(ev.property, ev.target, 8, uri_list)
                        ev.requestor.send_event(protocol.event.SelectionNotify(
                            time=ev.time, requestor=ev.requestor, selection=ev.selection, target=ev.target,
                            property=ev.property if ok else X.NONE))
                        xd.flush()
                    elif ev.type == X.ClientMessage and ev.client_type == atom(kind):
                        return ev.data[1]
                time.sleep(0.02)
            return None
        send("XdndEnter", src.id, 5 << 24, atom("text/uri-list"))
        send("XdndPosition", src.id, 0, (x << 16) | y, X.CurrentTime, atom("XdndActionCopy"))
        status = next_message("XdndStatus")
        accepted = status is not None and status[1] & 1 == 1 and status[4] == atom("XdndActionCopy")
        if not accepted:
            send("XdndLeave", src.id)
            return False, False
        send("XdndDrop", src.id, 0, X.CurrentTime)
        finished = next_message("XdndFinished")
        return True, finished is not None and finished[1] & 1 == 1
    finally:
        xd.close()


def open_typed(d, text):
    """Ctrl+O, the text typed into the Open dialog's name field, and Return: the dialog goes."""
    d.key("ctrl+o")
    d.find(r"^Open$", 10)
    time.sleep(0.4)
    d.type(text)
    d.key("Return")
    d.check(d.gone(r"^Open$", 10), "the Open dialog stays open after %r" % text)


def clipboard_png(d):
    """The CLIPBOARD's PNG as another program reads it (xclip), or None."""
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "image/png"], env=d.env,
                       capture_output=True, timeout=20)
    if r.returncode != 0 or not r.stdout.startswith(b"\x89PNG"):
        return None
    return np.asarray(Image.open(io.BytesIO(r.stdout)).convert("RGB"))


def clipboard_text(d):
    """The CLIPBOARD's text as another program reads it (xclip), or an empty text."""
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=d.env, capture_output=True, timeout=20)
    return r.stdout.decode("latin-1") if r.returncode == 0 else ""


def shows(d, picture, tol=0, timeout=20):
    """The picture shown in the main window (where nothing covers it): its place and largest
    difference, waiting for it; None when it does not show."""
    return wait_for(lambda: locate(d.grab(), picture, tol, d.visible(d.main_window())), timeout, step=0.25)


def shows_zoomed_out(d, picture, n, timeout=20):
    """Shown at 1/n: the picture's pixels sampled every n-th (any phase) or n x n averages, within a level."""
    def once():
        screen, vis = d.grab(), d.visible(d.main_window())
        for e in [box_shrink(picture, n)] + [picture[i::n, j::n] for i in range(n) for j in range(n)]:
            got = locate(screen, e, 1, vis)
            if got:
                return got
        return None
    return wait_for(once, timeout, step=0.25)


def navigator_thumbnail(d):
    """The width and height of the Navigator's thumbnail: the coloured part of the palette (not
    its frame, its face or white), below its caption and above its zoom controls; None when
    there is no Navigator or nothing coloured."""
    nav = d.windows(r"^Navigator$")
    if not nav:
        return None
    a = nav[0].grab().astype(int)[30:-40]
    ys, xs = np.nonzero(a.max(axis=2) - a.min(axis=2) > 40)
    return (int(xs.max() - xs.min() + 1), int(ys.max() - ys.min() + 1)) if ys.size else None


def color_fill(d):
    """Tools > Fill area > Color applied with its first settings (black), its window moved off
    the picture first. Opening it again replaces a window still open with a new one: the new
    one is taken."""
    old = {w.id for w in d.windows(r"^Color Fill\s*$")}
    d.menu("t", *(["Down"] * 4), "Return", "Return")
    tool = wait_for(lambda: next((w for w in d.windows(r"^Color Fill\s*$") if w.id not in old), None), 10)
    d.check(tool, "Color Fill does not open")
    d.xdo("windowmove", str(tool.id), "900", "900")
    wait_for(lambda: tool.rect()[:2] != (0, 0) and tool.rect()[1] > 800, 5)
    tool.activate()
    d.check(wait_for(lambda: getattr(d.active_window(), "id", None) == tool.id, 5), "Color Fill does not come forward")
    time.sleep(0.3)
    d.key("Return")


# the Paint bar docked at the left of the main window: its first button's centre in the main
# window and the button pitch; the Text button is the twelfth. The Text window's editor, in the
# window (its caption drawn by itself)
PAINT_BAR = (23, 98)
PAINT_BAR_PITCH = 23
TEXT_BUTTON = 11
TEXT_EDITOR = (160, 250)


def text_window(d, main, at, to):
    """The Paint bar's Text button, then a click on the screen point `at`: the Text window that
    opens, moved to the screen point `to` (away from the picture), with a click in its editor."""
    mx, my, _, _ = main.rect()
    d.click(mx + PAINT_BAR[0], my + PAINT_BAR[1] + TEXT_BUTTON * PAINT_BAR_PITCH)
    time.sleep(0.3)
    d.click(*at)
    text = d.find(r"^Text$", 15)
    d.xdo("windowmove", "--sync", str(text.id), str(to[0]), str(to[1]))
    time.sleep(0.3)
    text.click(*TEXT_EDITOR)
    time.sleep(0.3)
    return text


def numeric_transform(d, menu, *keys):
    """The Numeric Transform dialog opened by the menu keys, the keys given pressed in it (one
    starting with "=" types the rest over the focused field's text), and Return."""
    d.menu(*menu)
    d.find(r"^Numeric Transform$", 10)
    time.sleep(0.4)
    for k in keys:
        if k.startswith("="):
            d.key("End", "shift+Home")
            d.type(k[1:])
        else:
            d.key(k)
        time.sleep(0.15)
    d.key("Return")
    d.check(d.gone(r"^Numeric Transform$", 10), "the Numeric Transform dialog stays after Return")


def load_rgb(path):
    return np.asarray(Image.open(path).convert("RGB"))


def name_file(d, title, path):
    """The file dialog of that title: the path typed and taken."""
    d.find(title, 10).activate()
    time.sleep(0.3)
    d.key("ctrl+a")
    d.type(path)
    d.key("Return")


def psd_file(path, layers, merged=None, places=None, hidden=()):
    """A layered file, bottom first: (name, pixels (h, w, 3)[, alpha (h, w)]), opaque where no
    alpha is given; the picture has the first layer's size, and each layer its own at its place
    in `places` (left, top), else at 0, 0 (all of one size then); the layers named in `hidden`
    hidden; the merged image `merged`, else the top layer. Written by psd-tools' records
    (ImageMagick here writes blend keys byte-swapped)."""
    from psd_tools.constants import BlendMode, ChannelID, ColorMode, Compression
    from psd_tools.psd import PSD
    from psd_tools.psd.header import FileHeader
    from psd_tools.psd.image_data import ImageData
    from psd_tools.psd.layer_and_mask import (ChannelData, ChannelDataList, ChannelImageData, ChannelInfo,
                                              LayerAndMaskInformation, LayerFlags, LayerInfo, LayerRecord,
                                              LayerRecords)
    H, W = layers[0][1].shape[:2]
    records, datas = [], []
    for k, (name, rgb, *alpha) in enumerate(layers):
        h, w = rgb.shape[:2]
        x0, y0 = places[k] if places else (0, 0)
        chans, infos = ChannelDataList(), []
        for cid, plane in ((ChannelID.TRANSPARENCY_MASK, alpha[0] if alpha else np.full((h, w), 255, np.uint8)),
                           (ChannelID.CHANNEL_0, rgb[..., 0]), (ChannelID.CHANNEL_1, rgb[..., 1]),
                           (ChannelID.CHANNEL_2, rgb[..., 2])):
            cd = ChannelData(compression=Compression.RAW)
            cd.set_data(np.ascontiguousarray(plane).tobytes(), w, h, 8)
            infos.append(ChannelInfo(id=cid, length=len(cd.data) + 2))
            chans.append(cd)
        records.append(LayerRecord(top=y0, left=x0, bottom=y0 + h, right=x0 + w, channel_info=infos,
                                   blend_mode=BlendMode.NORMAL, name=name,
                                   flags=LayerFlags(visible=name not in hidden)))
        datas.append(chans)
    info = LayerInfo(layer_count=len(records), layer_records=LayerRecords(records),
                     channel_image_data=ChannelImageData(datas))
    header = FileHeader(channels=3, height=H, width=W, depth=8, color_mode=ColorMode.RGB)
    image = ImageData(compression=Compression.RAW)
    top = layers[-1][1] if merged is None else merged
    image.set_data([np.ascontiguousarray(top[..., c]).tobytes() for c in range(3)], header)
    psd = PSD(header=header, layer_and_mask_information=LayerAndMaskInformation(layer_info=info), image_data=image)
    with open(path, "wb") as f:
        psd.write(f)
    return path


# -- running a file's journeys -----------------------------------------------------------------
_journeys = []


def journey(fn=None, depth=24):
    """Marks a journey; `@journey(depth=8)` gives it a desktop whose screen has 8 bits a pixel."""
    if fn is None:
        return lambda f: journey(f, depth)
    fn.depth = depth
    _journeys.append(fn)
    return fn


def run(file):
    name = os.path.splitext(os.path.basename(file))[0]
    only = sys.argv[1:]
    passed = failed = 0
    for fn in _journeys:
        if only and fn.__name__ not in only:
            continue
        label = "%s.%s" % (name, fn.__name__)
        t0 = time.monotonic()
        d = None
        try:
            d = Desktop(label, fn.depth)
            fn(d)
            for p in d.programs:
                out = p.output()
                # a report, not the leak checker's own crash at exit ("LeakSanitizer has
                # encountered a fatal error" when its tracer thread faults), which finds nothing
                if "ERROR: AddressSanitizer" in out or "runtime error:" in out or "ERROR: LeakSanitizer" in out:
                    raise JourneyFailure("sanitizer report:\n" + out[-4000:])
            passed += 1
            print("ok   %s (%.1f s)" % (label, time.monotonic() - t0), flush=True)
        except Exception as e:
            failed += 1
            print("FAIL %s (%.1f s): %s" % (label, time.monotonic() - t0, e), flush=True)
            if not isinstance(e, JourneyFailure):
                traceback.print_exc()
            if d:
                print("  screenshot: %s" % d.shot("failed"))
                if os.environ.get("LV_JOURNEY_STACKS"):  # where each thread of a program still running is
                    for i, p in enumerate(d.programs):
                        if p.alive():
                            path = os.path.join(out_dir(), "%s-stacks-%d.txt" % (label, i))
                            try:
                                with open(path, "w") as f:
                                    subprocess.run(["gdb", "-p", str(p.pid), "-batch", "-ex", "thread apply all bt"],
                                                   stdout=f, stderr=subprocess.STDOUT, timeout=120)
                                print("  stacks: %s" % path)
                            except (OSError, subprocess.SubprocessError) as e:
                                print("  (no stacks: %s)" % e)
                for i, p in enumerate(d.programs):
                    path = os.path.join(out_dir(), "%s-lvex50-%d.log" % (label, i))
                    with open(path, "w") as f:
                        f.write(p.output())
                    print("  program output: %s" % path)
        finally:
            if d:
                d.close()
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed or not passed else 0)
