#!/usr/bin/python3
"""How long Korvani's window leaves a window manager waiting while a load goes
in, measured the way a window manager measures it: _NET_WM_PING client
messages to the main window, the next one as soon as each reply arrives, and
the longest round trip kept.

Each run starts the demo site and the real program on a bare X server (no
window manager, no accessibility bridge), waits until the player pane and the
advert strip have loaded and the site has been quiet for a while, pings the
idle window for 3 s, then hands a page over (`korvani ADDRESS`, as a second
launch does) and pings until its first row has started playing (the site
logs the player page's request) and a little after. Five runs per page; the
figures are the medians of each run's longest round trip, for the whole load
and apart for its two stretches: up to the player page's request (hand-over,
fetch, list, first row chosen) and the player page starting in its pane.
On the 100,000-row page one more stretch follows: a five-character filter
typed into the list (Ctrl+F, then each key through XTEST, pinged after each),
whose longest round trip must stay within one frame.

usage: ping_during_load.py KORVANI DEMO_SITE [--runs N] [--page large|huge]
KORVANI_PING_TRACE=MS prints each round trip of a load longer than MS.
Run it under an X server of its own: xvfb-run -a -s "-screen 0 1280x1024x24".
Exit status 1 when a goal is missed, 2 when a run could not be measured.
"""
import argparse
import json
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display, protocol
from Xlib import error as Xerror
from Xlib.ext import xtest

LARGE_ALBUM = "http://www.videosite.example/albumplay/LargeAlbum0.html"
HUGE_ALBUM = "http://www.videosite.example/albumplay/HugeAlbum0.html"
# Page, what it is called, and whether a filter is typed into its list. The
# longest round trip of a load must stay within one frame: a multiple of the
# idle round trip, under 1 ms on a quiet fast machine, would fail a 5 ms stall.
PAGES = [
    ("large album (4,000 rows)", LARGE_ALBUM, False),
    ("100,000-row page", HUGE_ALBUM, True),
]
FILTER_TYPED = "12345"
AFTER_KEY = 0.1            # pinging goes on this long after each key
FRAME_MS = 1000.0 / 60
# What the two panes load once the window is shown.
PANE_PAGES = ("/adt/korvani001/start.html", "/adt/korvani001/ad1.html")
PLAYER_PAGE = "/programs/view/popplayer.action?iid_code="

IDLE_SECONDS = 3.0
QUIET_SECONDS = 1.5        # the site heard nothing for this long: the panes are done
AFTER_FIRST_ROW = 0.3      # pinging goes on this long after the first row started
PING_TIMEOUT = 10.0        # a reply later than this fails the run
STEP_TIMEOUT = 60.0        # start-up, panes, load: each at most this long


class Failure(Exception):
    pass


class WindowGone(Exception):
    """The pinged window was destroyed; the program may have replaced it."""


class Pinger:
    """One X connection that pings one window and waits for each reply."""

    def __init__(self):
        self.display = display.Display()
        self.root = self.display.screen().root
        # Qt sends its answer to the root window for the clients that asked
        # for its structure events or redirect its children; the notify masks
        # see it and, unlike SubstructureRedirect, leave mapping alone.
        self.root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
        self.wm_protocols = self.display.intern_atom("WM_PROTOCOLS")
        self.net_wm_ping = self.display.intern_atom("_NET_WM_PING")
        self.net_wm_pid = self.display.intern_atom("_NET_WM_PID")
        self.serial = 0
        self.gone = set()
        self.display.set_error_handler(self._error)

    def _error(self, error, request):
        if isinstance(error, Xerror.BadWindow):
            self.gone.add(error.resource_id)

    def main_window(self, pid):
        """The program's largest mapped top-level window that takes pings."""
        best, best_area = None, 0
        for window in self.root.query_tree().children:
            try:
                pid_property = window.get_full_property(self.net_wm_pid, X.AnyPropertyType)
                if not pid_property or pid_property.value[0] != pid:
                    continue
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                protocols = window.get_wm_protocols() or []
                if self.net_wm_ping not in protocols:
                    continue
                geometry = window.get_geometry()
            except Exception:  # the window went away meanwhile
                continue
            area = geometry.width * geometry.height
            if area > best_area:
                best, best_area = window, area
        return best

    def ping(self, window):
        """Round trip of one ping in milliseconds."""
        self.serial = (self.serial + 1) % 0xFFFFFFFF
        serial = self.serial
        event = protocol.event.ClientMessage(
            window=window, client_type=self.wm_protocols,
            data=(32, [self.net_wm_ping, serial, window.id, 0, 0]))
        start = time.monotonic()
        window.send_event(event, event_mask=0)
        self.display.flush()
        deadline = start + PING_TIMEOUT
        while True:
            while self.display.pending_events():
                reply = self.display.next_event()
                if reply.type == X.DestroyNotify and reply.window.id == window.id:
                    self.gone.add(window.id)
                if window.id in self.gone:
                    raise WindowGone()
                if (reply.type == X.ClientMessage and reply.window == self.root
                        and reply.client_type == self.wm_protocols):
                    _, data = reply.data
                    if data[0] == self.net_wm_ping and data[1] == serial:
                        return (time.monotonic() - start) * 1000.0
            if window.id in self.gone:
                raise WindowGone()
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure("no answer to a ping within %.0f s" % PING_TIMEOUT)
            select.select([self.display.fileno()], [], [], left)


def type_filter(pinger, window):
    """The longest round trip while a filter is typed into the window's list."""
    d = pinger.display
    # No window manager gives the focus: the window takes it as a click would.
    window.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()

    def key(name, down):
        xtest.fake_input(d, X.KeyPress if down else X.KeyRelease, d.keysym_to_keycode(XK.string_to_keysym(name)))

    longest = 0.0
    for keys in [("Control_L", "f")] + [(c,) for c in FILTER_TYPED]:
        for name in keys:
            key(name, True)
        for name in reversed(keys):
            key(name, False)
        d.flush()
        end = time.monotonic() + AFTER_KEY
        longest = max(longest, ping_until(pinger, window, lambda: time.monotonic() >= end)[0])
    return longest


class RequestLog:
    """The demo site's request log: one line per request, address second."""

    def __init__(self, path):
        self.path = path

    def addresses(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return [line.split("\t")[1] for line in f.read().splitlines() if "\t" in line]
        except FileNotFoundError:
            return []


class Run:
    """The demo site and one Korvani on it, in folders of the run's own."""

    def __init__(self, korvani, site, home, address=None):
        self.korvani = korvani
        self.home = home
        self.log = RequestLog(os.path.join(home, "requests.log"))
        self.site = subprocess.Popen([site, "--port", "0", "--log", self.log.path],
                                     stdout=subprocess.PIPE, text=True)
        first = self.site.stdout.readline().split()
        if len(first) != 2 or first[0] != "PORT":
            raise Failure("the demo site did not say its port")
        self.environment = dict(os.environ)
        for name in ("no_proxy", "NO_PROXY", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                     "QT_QPA_PLATFORM"):
            self.environment.pop(name, None)
        runtime = os.path.join(home, "runtime")
        os.mkdir(runtime, 0o700)
        self.environment.update({
            "http_proxy": "http://127.0.0.1:%s" % first[1],
            "https_proxy": "http://127.0.0.1:%s" % first[1],
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "QTWEBENGINE_DISABLE_SANDBOX": "1",
            "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu",
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "NO_AT_BRIDGE": "1",
            "QT_ACCESSIBILITY": "0",
            "LANG": "C.UTF-8",
        })
        self.program = subprocess.Popen([korvani] + ([address] if address else []), env=self.environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def hand_over(self, address):
        return subprocess.Popen([self.korvani, address], env=self.environment,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        for process in (self.program, self.site):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def wait_for(condition, what, ping=None):
    """Waits for `condition`, calling `ping` meanwhile when there is one."""
    deadline = time.monotonic() + STEP_TIMEOUT
    while not condition():
        if time.monotonic() > deadline:
            raise Failure("%s took more than %.0f s" % (what, STEP_TIMEOUT))
        if ping is not None:
            ping()
        else:
            time.sleep(0.02)


# KORVANI_PING_TRACE=MS: every round trip of a load longer than MS is printed
# with its start on the monotonic clock, which `perf record` shares.
TRACE_MS = float(os.environ.get("KORVANI_PING_TRACE", "inf"))


def ping_until(pinger, window, done, phase=lambda: 0, phases=1, trace=False):
    """The longest round trip of each phase (`phase()` names the current one)."""
    longest = [0.0] * phases
    try:
        while not done():
            at = phase()
            start = time.monotonic()
            round_trip = pinger.ping(window)
            if trace and round_trip > TRACE_MS:
                print("  ping at %.6f: %.1f ms (phase %d)" % (start, round_trip, at), file=sys.stderr)
            longest[at] = max(longest[at], round_trip)
    except WindowGone:
        raise Failure("the main window was replaced while it was measured")
    return longest


def measure_once(korvani, site, address, typed):
    """(idle, load, up to the player page, its start, typing): the longest
    round trip of each, in milliseconds (typing: None unless `typed`)."""
    with tempfile.TemporaryDirectory(prefix="korvani-ping-") as home:
        run = Run(korvani, site, home)
        try:
            pinger = Pinger()
            window = None

            def found():
                nonlocal window
                if run.program.poll() is not None:
                    raise Failure("Korvani ended with status %s" % run.program.returncode)
                window = pinger.main_window(run.program.pid)
                return window is not None

            wait_for(found, "the main window")

            # Both panes loaded, and then nothing more asked of the site for a while.
            seen = {"count": -1, "since": time.monotonic()}

            def settled():
                addresses = run.log.addresses()
                if len(addresses) != seen["count"]:
                    seen["count"], seen["since"] = len(addresses), time.monotonic()
                panes = all(any(a.endswith(page) for a in addresses) for page in PANE_PAGES)
                return panes and time.monotonic() - seen["since"] >= QUIET_SECONDS

            def ping_while_starting():
                # The window may still be replaced while the program starts.
                try:
                    pinger.ping(window)
                except WindowGone:
                    wait_for(found, "the main window")

            wait_for(settled, "loading both panes", ping_while_starting)

            end = time.monotonic() + IDLE_SECONDS
            idle = ping_until(pinger, window, lambda: time.monotonic() >= end)[0]

            before = len(run.log.addresses())
            handed_over = run.hand_over(address)
            state = {"played": None}

            def first_row_started():
                now = time.monotonic()
                if state["played"] is None:
                    if any(PLAYER_PAGE in a for a in run.log.addresses()[before:]):
                        state["played"] = now
                    elif now - start > STEP_TIMEOUT:
                        raise Failure("the first row did not start within %.0f s" % STEP_TIMEOUT)
                    return False
                return now - state["played"] >= AFTER_FIRST_ROW

            start = time.monotonic()
            if TRACE_MS != float("inf"):
                print("  program pid %d, hand-over at %.6f" % (run.program.pid, start), file=sys.stderr)
            # Apart: up to the player page's request (hand-over, fetch, list,
            # the first row chosen), and the player page starting in the pane.
            before_player, after_player = ping_until(pinger, window, first_row_started,
                                                     lambda: 0 if state["played"] is None else 1, 2,
                                                     trace=True)
            handed_over.wait(10)
            typing = type_filter(pinger, window) if typed else None
            return idle, max(before_player, after_player), before_player, after_player, typing
        finally:
            run.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("korvani")
    parser.add_argument("site")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--page", choices=["large", "huge"], action="append",
                        help="only this page (large album, 100,000-row page); both by default")
    arguments = parser.parse_args()
    pages = [p for p, key in zip(PAGES, ("large", "huge")) if not arguments.page or key in arguments.page]

    print("\nWindow-manager pings to the main window under Xvfb (no window manager), %d runs per page, "
          "medians of each run's longest round trip" % arguments.runs)
    goals, results, failed = [], {}, False
    for name, address, typed in pages:
        idles, loads, listings, starts, typings = [], [], [], [], []
        for _ in range(arguments.runs):
            try:
                idle, load, listing, start, typing = measure_once(arguments.korvani, arguments.site, address, typed)
            except Failure as failure:
                # One run that could not be measured does not hide the others.
                print("  %s: a run failed: %s" % (name, failure))
                failed = True
                continue
            idles.append(idle)
            loads.append(load)
            listings.append(listing)
            starts.append(start)
            if typing is not None:
                typings.append(typing)
        if not idles:
            continue
        idle, load = statistics.median(idles), statistics.median(loads)
        results[name] = {"idle_ms": idles, "load_ms": loads, "to_player_request_ms": listings,
                         "player_start_ms": starts}
        print("  %-26s idle %6.1f ms, load %6.1f ms (x%.1f)   runs: idle %s, load %s" % (
            name, idle, load, load / idle if idle > 0 else 0,
            " ".join("%.1f" % v for v in idles), " ".join("%.1f" % v for v in loads)))
        print("  %-26s of which up to the player page's request %6.1f ms, the player page starting %6.1f ms" % (
            "", statistics.median(listings), statistics.median(starts)))
        goals.append(("%s: longest ping round trip during the load <= one frame (%.1f ms)" % (name, FRAME_MS),
                      load <= FRAME_MS))
        if typings:
            typing = statistics.median(typings)
            results[name]["filter_typed_ms"] = typings
            print("  %-26s a filter typed (\"%s\") %6.1f ms   runs: %s" % (
                "", FILTER_TYPED, typing, " ".join("%.1f" % v for v in typings)))
            goals.append(("%s: longest ping round trip while a filter is typed <= one frame (%.1f ms)" % (
                name, FRAME_MS), typing <= FRAME_MS))
    print("\nGoals (window-manager pings)")
    for what, met in goals:
        print("  [%s] %s" % ("met " if met else "MISS", what))
    print(json.dumps(results))
    if failed:
        return 2
    return 0 if all(met for _, met in goals) else 1


if __name__ == "__main__":
    sys.exit(main())
