#!/usr/bin/python3
"""Korvani's cold start against a bare web window, side by side in one run.

Each run starts the demo site and one program in folders of its own, with no
window running, on an X server without a window manager:
  korvani ALBUM                      the real program, through its launcher
  korvani-bare-window PLAYER         one web view straight on the player page
  korvani-bare-window PLAYER ADVERT  two views on the pages Korvani shows
and takes, from the moment just before the exec:
  - window viewable: the MapNotify of the process's top-level window
    (found by _NET_WM_PID; the launcher keeps its process id);
  - player page requested: the demo site logs the request (polled every
    2 ms, so figures are good to about that);
  - PSS while playing: once the clip has been requested and has played for a
    while, the proportional set size of the process and all its descendants
    (Chromium's zygote, renderers, GPU and utility processes), summed from
    /proc/PID/smaps_rollup; the median of a few samples. PSS shares a page
    out among every process that maps it, other programs' too: another
    Qt WebEngine program running on the machine lowers it by tens of MiB,
    now and then. The goal is therefore judged on the tree's PSS as it would
    be with the tree alone on the machine: each page frame one of its
    processes maps, counted once (from /proc/PID/pagemap, as root); the
    PSS as measured is shown beside it.
Runs alternate (Korvani, one view, two views, ...) after one untimed round
that warms the disk cache and learns the first episode's player address.
Eleven timed runs of each by default: five cannot judge a 5% goal on a
shared machine. The rows: window viewable and player page requested against
the one-view window, memory against the two-view window. Medians, with each
side's spread (lowest to highest run) beside them; exit status 1 when a goal
is missed, 2 when a run could not be measured.

usage: coldstart.py BUILD_DIR [--runs N] [--json FILE]
Run it under an X server of its own: xvfb-run -a -s "-screen 0 1280x1024x24".
"""
import argparse
import array
import json
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display

ALBUM = "http://www.videosite.example/albumplay/FgpMiUUsazU.html"
ADVERT = "http://www.trelvane.example/adt/korvani001/ad1.html"
PLAYER_PAGE = "/programs/view/popplayer.action?iid_code="
CLIP = "/media/clip.webm"

# What counts as playing: the clip was asked for this long ago.
PLAYING_FOR = 4.0
PSS_SAMPLES = 3
PSS_SPACING = 0.5
STEP_TIMEOUT = 60.0
POLL = 0.002

# Row, what Korvani's figure is set against, goal (at most this ratio).
GOALS = [
    ("exec -> window viewable", "one view", 1.05),
    ("exec -> player page requested", "one view", 1.15),
    ("PSS while the episode plays (the tree alone)", "two views", 1.05),
]


class Failure(Exception):
    pass


def request_log(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return [line.split("\t")[1] for line in f.read().splitlines() if line.count("\t") >= 1]
    except FileNotFoundError:
        return []


def descendants(root):
    """The process and every process below it, by the parents /proc names."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # The name may hold blanks and parentheses: the fields follow the last ')'.
        parent = int(stat[stat.rfind(")") + 2:].split()[1])
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def pss_kib(root):
    total = 0
    for pid in descendants(root):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass  # it ended meanwhile
    return total


PAGE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
FRAME = (1 << 55) - 1


def alone_kib(root):
    """The tree's memory as its PSS would be with no other program on the
    machine: every page in memory that one of its processes maps, counted
    once (its page frames, from /proc/PID/pagemap; needs root)."""
    frames = set()
    for pid in descendants(root):
        try:
            spans, span = [], None
            with open("/proc/%d/smaps" % pid) as f:
                for line in f:
                    field = line.split(None, 2)
                    if field[0] == "Rss:":
                        if int(field[1]) > 0:
                            spans.append(span)
                    elif not field[0].endswith(":"):
                        start, end = field[0].split("-")
                        span = (int(start, 16), int(end, 16))
            with open("/proc/%d/pagemap" % pid, "rb", buffering=0) as pagemap:
                for start, end in spans:
                    # A big reservation holds few pages: read it a piece at a time.
                    for piece in range(start, end, 1 << 30):
                        count = (min(end, piece + (1 << 30)) - piece) // PAGE
                        entries = array.array("Q")
                        entries.frombytes(os.pread(pagemap.fileno(), count * 8, piece // PAGE * 8))
                        frames.update(e & FRAME for e in entries if e & PRESENT)
        except OSError:
            pass  # it ended meanwhile
    frames.discard(0)  # no frame numbers without root: nothing to count
    return len(frames) * PAGE // 1024


class Screen:
    """One X connection that sees every top-level window being mapped."""

    def __init__(self):
        self.display = display.Display()
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.net_wm_pid = self.display.intern_atom("_NET_WM_PID")
        self.display.sync()

    def drain(self, pid, now):
        """The time now when a top-level window of `pid` was among the maps
        that arrived, else None."""
        mapped = None
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type != X.MapNotify or event.override or mapped is not None:
                continue
            try:
                owner = event.window.get_full_property(self.net_wm_pid, X.AnyPropertyType)
            except Exception:  # it went away meanwhile
                continue
            if owner and owner.value[0] == pid:
                mapped = now
        return mapped

    def wait(self, seconds):
        select.select([self.display.fileno()], [], [], seconds)


def measure(screen, command, build):
    """(viewable s, player requested s, PSS KiB, PSS alone KiB, player address) of one run."""
    with tempfile.TemporaryDirectory(prefix="korvani-coldstart-") as home:
        log = os.path.join(home, "requests.log")
        site = subprocess.Popen([os.path.join(build, "demo", "korvani-demo-site"), "--port", "0", "--log", log],
                                stdout=subprocess.PIPE, text=True)
        program = None
        try:
            first = site.stdout.readline().split()
            if len(first) != 2 or first[0] != "PORT":
                raise Failure("the demo site did not say its port")
            environment = dict(os.environ)
            for name in ("no_proxy", "NO_PROXY", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                         "QT_QPA_PLATFORM", "QTWEBENGINE_CHROMIUM_FLAGS", "QT_QUICK_BACKEND", "QSG_RHI_BACKEND"):
                environment.pop(name, None)
            runtime = os.path.join(home, "runtime")
            os.mkdir(runtime, 0o700)
            environment.update({
                "http_proxy": "http://127.0.0.1:%s" % first[1],
                "https_proxy": "http://127.0.0.1:%s" % first[1],
                "HOME": home,
                "XDG_RUNTIME_DIR": runtime,
                "XDG_CONFIG_HOME": os.path.join(home, "config"),
                "XDG_DATA_HOME": os.path.join(home, "data"),
                "XDG_CACHE_HOME": os.path.join(home, "cache"),
                "QTWEBENGINE_DISABLE_SANDBOX": "1",
                "DBUS_SESSION_BUS_ADDRESS": "disabled:",
                "NO_AT_BRIDGE": "1",
                "LANG": "C.UTF-8",
            })
            screen.drain(-1, 0)
            start = time.monotonic()
            program = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            viewable = requested = clip = None
            player = None
            while True:
                now = time.monotonic()
                if viewable is None:
                    mapped = screen.drain(program.pid, now)
                    if mapped is not None:
                        viewable = mapped - start
                if requested is None or clip is None:
                    addresses = request_log(log)
                    if requested is None:
                        hits = [a for a in addresses if PLAYER_PAGE in a]
                        if hits:
                            requested, player = now - start, hits[0]
                    if clip is None and any(a.endswith(CLIP) for a in addresses):
                        clip = now
                if viewable is not None and requested is not None and clip is not None:
                    break
                if program.poll() is not None:
                    raise Failure("%s ended with status %s" % (command[0], program.returncode))
                if now - start > STEP_TIMEOUT:
                    raise Failure("%s: no %s within %.0f s" % (
                        os.path.basename(command[0]),
                        "window" if viewable is None else "player page" if requested is None else "clip",
                        STEP_TIMEOUT))
                screen.wait(POLL)
            time.sleep(max(0.0, clip + PLAYING_FOR - time.monotonic()))
            samples = []
            for i in range(PSS_SAMPLES):
                if i:
                    time.sleep(PSS_SPACING)
                samples.append((pss_kib(program.pid), alone_kib(program.pid)))
            if program.poll() is not None:
                raise Failure("%s ended while it played" % command[0])
            return (viewable, requested, statistics.median(s[0] for s in samples),
                    statistics.median(s[1] for s in samples), player)
        finally:
            for process in (program, site):
                if process is not None and process.poll() is None:
                    process.send_signal(signal.SIGTERM)
                    try:
                        process.wait(15)
                    except subprocess.TimeoutExpired:
                        process.kill()
                        process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--json", help="also write each run's figures to this file")
    parser.add_argument("--before", metavar="BUILD_DIR",
                        help="another build's korvani (an earlier version), run in turn with the others")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    korvani = [os.path.join(build, "korvani"), ALBUM]
    bare = os.path.join(build, "korvani-bare-window")
    screen = Screen()

    # The untimed round: warm caches, and the address the first episode plays.
    try:
        player = measure(screen, korvani, build)[4]
        measure(screen, [bare, player, ADVERT], build)
    except Failure as failure:
        print("the warm-up round failed: %s" % failure)
        return 2
    programs = [("Korvani", korvani), ("one view", [bare, player]), ("two views", [bare, player, ADVERT])]
    if arguments.before:
        programs.append(("before", [os.path.join(os.path.abspath(arguments.before), "korvani"), ALBUM]))
        try:
            measure(screen, programs[-1][1], build)
        except Failure as failure:
            print("the earlier build's warm-up run failed: %s" % failure)
            return 2
    figures = {name: {"viewable_s": [], "player_requested_s": [], "pss_kib": [], "alone_kib": []}
               for name, _ in programs}
    for _ in range(arguments.runs):
        for name, command in programs:
            try:
                viewable, requested, pss, alone, _ = measure(screen, command, build)
            except Failure as failure:
                print("  %s: a run failed: %s" % (name, failure))
                return 2
            figures[name]["viewable_s"].append(viewable)
            figures[name]["player_requested_s"].append(requested)
            figures[name]["pss_kib"].append(pss)
            figures[name]["alone_kib"].append(alone)

    def median(name, key):
        return statistics.median(figures[name][key])

    print("Cold start under Xvfb, %d alternating runs each, medians (player page: %s)" % (arguments.runs, player))
    columns = [name for name, _ in programs if name != "Korvani"] + ["Korvani"]
    print("  %-34s" % "" + "".join("%12s" % name for name in columns))
    rows = [("exec -> window viewable (s)", "viewable_s", 1.0, "%12.3f"),
            ("exec -> player page requested (s)", "player_requested_s", 1.0, "%12.3f"),
            ("PSS, the tree alone (MiB)", "alone_kib", 1024.0, "%12.1f"),
            ("PSS as measured (MiB)", "pss_kib", 1024.0, "%12.1f")]
    def spread(name, key, scale):
        values = figures[name][key]
        text = ("%.3f-%.3f" if scale == 1.0 else "%.1f-%.1f") % (min(values) / scale, max(values) / scale)
        return "%14s" % text

    for title, key, scale, form in rows:
        print("  %-34s" % title + "".join(form % (median(n, key) / scale) for n in columns))
        print("  %-32s" % "  spread" + "".join(spread(n, key, scale) for n in columns))
        for name in ("before", "Korvani"):
            if name in figures:
                print("  %-34s" % ("  runs, " + name) + " " + " ".join(
                    ("%.3f" if scale == 1.0 else "%.1f") % (v / scale) for v in figures[name][key]))
    if "before" in figures:
        print("\nThe earlier build against the same bare windows")
        for (title, against, bound), (_, key, _, _) in zip(GOALS, rows):
            print("  %s: before %.2fx, now %.2fx" % (title, median("before", key) / median(against, key),
                                                   median("Korvani", key) / median(against, key)))
    print("\nGoals")
    verdict = 0
    for (title, against, bound), (_, key, _, _) in zip(GOALS, rows):
        ratio = median("Korvani", key) / median(against, key)
        met = ratio <= bound
        verdict = verdict if met else 1
        print("  [%s] %s: Korvani / %s %.2fx (goal: at most %.2fx)" % ("met " if met else "MISS", title, against,
                                                                       ratio, bound))
    if arguments.json:
        with open(arguments.json, "w") as f:
            json.dump({"player": player, "runs": figures}, f, indent=1)
    return verdict


if __name__ == "__main__":
    sys.exit(main())
