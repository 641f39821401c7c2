"""Idle and busy cost of lvex50 on X (run by scripts/bench-idle.sh; LV_BIN names the build's
program folder, the journeys' harness is on the module path).

1. No image: the program started, its splash taken away; CPU over SECONDS from /proc.
2. One image open (handed to the running program): CPU over SECONDS again.
3. Twenty image windows and the palettes: strokes painted by xdotool in the active image while
   perf samples the program (call graphs), and the share of the samples under PeekMessageA and
   under the window-tree walks printed with the heaviest functions.
"""
import os
import re
import subprocess
import sys
import time

from lvjourney import CLK_TCK, Desktop, load_rgb, locate, painted, wait_for

SECONDS = float(os.environ.get("SECONDS_IDLE", "30"))
WINDOWS = int(os.environ.get("WINDOWS", "20"))
STROKES = int(os.environ.get("STROKES", "40"))
# functions that walk the window tree (the user layer's handle lookup, the paint search, the
# children lists); reported by their share of the samples (self and with callees)
WALKS = [r"lvu::W\(", r"findPaint", r"lvu::childrenOf", r"EnumChildWindows", r"lvu::walk"]


def task_stat(pid):
    """utime + stime of the whole process (ticks), and the context switches of each of its
    threads (by thread id)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    switches = {}
    for t in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, t)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches[t] = switches.get(t, 0) + int(line.split()[1])
        except OSError:
            pass
    return ticks, switches


def wakeups(before, after):
    """Context switches between two reads: a thread that ended between them took its count
    with it, so only threads seen at the second read count (a new one with all of its own)."""
    return sum(n - before.get(t, 0) for t, n in after.items())


def run_ns(pid):
    """The CPU time of the whole process in nanoseconds by the scheduler's own count (the
    process's CPU clock: its threads' run time, those that have ended included; the tick count
    of /proc/PID/stat charges a whole tick to a thread that runs as it fires, which a thread
    woken by a timer often does, and a sum over /proc/PID/task loses the threads that end
    between two reads)."""
    return time.clock_gettime_ns((~pid << 3) | 2)  # CPUCLOCK_SCHED of the process


def settle(pid, quiet=5.0, limit=60.0):
    """Waits until the process's threads have stayed the same for `quiet` seconds (at most
    `limit`); answers the seconds waited. Start-up leaves work on threads of its own that end
    when done: the scanner search asks SANE's backends, and a network backend waits for
    answers for several seconds. That is start-up's work, not the idle program's."""
    start = time.monotonic()
    seen, since = None, start
    while time.monotonic() - start < limit:
        now = set(os.listdir("/proc/%d/task" % pid))
        if now != seen:
            seen, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            break
        time.sleep(0.25)
    return time.monotonic() - start


def idle(p, label):
    waited = settle(p.pid)  # start-up work and the first animation settle
    print("(%s: the threads settled %.1f s after the measurement was due)" % (label, waited), flush=True)
    t0, s0 = task_stat(p.pid)
    n0 = run_ns(p.pid)
    m0 = time.monotonic()
    time.sleep(SECONDS)
    t1, s1 = task_stat(p.pid)
    n1 = run_ns(p.pid)
    span = time.monotonic() - m0
    print("idle, %-16s %6.3f %% of a core over %.0f s by the scheduler's count; %d ticks of %.0f ms in "
          "/proc/PID/stat (%.3f %%, resolution %.3f %%); %.1f wake-ups/s"
          % (label + ":", 100.0 * (n1 - n0) / 1e9 / span, span, t1 - t0, 1000.0 / CLK_TCK,
             100.0 * (t1 - t0) / CLK_TCK / span, 100.0 / CLK_TCK / span, wakeups(s0, s1) / span), flush=True)


def shares(report, patterns):
    """Children (inclusive) and self shares of the symbols matching each pattern in a perf report."""
    out = {}
    for pat in patterns:
        incl = selfp = 0.0
        for line in report:
            m = re.match(r"\s*([\d.]+)%\s+([\d.]+)%\s+\S+\s+\[.\]\s+(.*)$", line)
            if m and re.search(pat, m.group(3)):
                incl = max(incl, float(m.group(1)))
                selfp += float(m.group(2))
        out[pat] = (incl, selfp)
    return out


def main():
    d = Desktop("bench-idle")
    try:
        p = d.start()
        main = d.main_window(60)
        wait_for(lambda: painted(main.grab(), 8), 10)
        if wait_for(lambda: d.popups(100), 5):
            d.key("shift")
            wait_for(lambda: not d.popups(100), 5)
        idle(p, "no image")

        pics = []
        for k in range(WINDOWS):
            pics.append(d.fixture("pic%02d.png" % k, "-size", "640x480", "-seed", str(k + 1), "plasma:fractal",
                                  "-depth", "8"))
        first = load_rgb(pics[0])
        d.start(pics[0]).wait_exit(60)
        if not wait_for(lambda: locate(d.grab(), first, 0, d.visible(main)), 30, step=0.25):
            print("the first picture was not shown")
        idle(p, "one image open")

        for path in pics[1:]:
            d.start(path).wait_exit(60)
        time.sleep(2)
        # the paint brush (the tools bar's seventh button), and strokes across the active image
        # window's lower part (the palettes lie over its upper half)
        x, y, w, h = main.rect()
        d.click(x + 22, y + 144)
        cx, cy = x + 370, y + 500
        data = os.environ.get("PERF_DATA") or os.path.join(d.tmp, "perf.data")
        perf = subprocess.Popen(["perf", "record", "-q", "-F", "999", "--call-graph", "dwarf,32768", "-o", data,
                                 "-p", str(p.pid)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        t0, _ = task_stat(p.pid)
        m0 = time.monotonic()
        for k in range(STROKES):
            dy = (k % 10) * 8 - 40
            d.drag(cx - 250, cy + dy, cx + 250, cy - dy, steps=24)
        t1, _ = task_stat(p.pid)
        span = time.monotonic() - m0
        perf.send_signal(2)
        perf.wait(120)
        print("(the screen after the strokes: %s)" % d.shot("bench-idle-strokes"))
        print("busy, %d image windows: %d strokes in %.1f s, %.1f %% of a core" %
              (WINDOWS, STROKES, span, 100.0 * (t1 - t0) / CLK_TCK / span), flush=True)
        rep = subprocess.run(["perf", "report", "-i", data, "--children", "--stdio", "--no-header",
                              "--sort", "dso,symbol", "-g", "none", "--percent-limit", "0.3"],
                             capture_output=True, text=True).stdout.splitlines()
        for pat, (incl, selfp) in shares(rep, ["PeekMessageA"] + WALKS).items():
            print("  %-20s %5.1f %% of the samples with callees, %5.1f %% itself" % (pat.replace("\\", ""), incl, selfp))
        print("  heaviest (with callees, itself, where):")
        rows = [l for l in rep if re.match(r"\s*[\d.]+%", l)]
        for line in rows[:25]:
            print("   " + line.strip()[:150])
    finally:
        d.close()


if __name__ == "__main__":
    sys.exit(main())
