#!/usr/bin/env python3
"""A second launch raises the running window under a window manager that
prevents focus stealing (xfwm4), when it passes the launch's startup id; a
control launch without it is refused the focus, which shows the check can
fail. Run under an X server of its own; it starts a D-Bus session of its own
for xfwm4's settings:
    xvfb-run -a python3 raise_on_handover.py KORVANI
Exit status 0 when both hold, 1 otherwise, 77 when xfwm4, xfconf, D-Bus or
python3-xlib is missing."""

import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

try:
    from Xlib import X, Xatom, display, protocol
except ImportError:
    print("SKIP: python3-xlib is missing")
    sys.exit(77)

for tool in ("xfwm4", "xfconf-query", "dbus-run-session"):
    if shutil.which(tool) is None:
        print(f"SKIP: {tool} is missing")
        sys.exit(77)

KORVANI = sys.argv[1]
CAPTION = "Korvani无广告简易播放器Ver1.1"
UPDATE_PAGE = "Korvani无广告播放器###1.1###".encode()
XFWM4_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="prevent_focus_stealing" type="bool" value="true"/>
    <property name="focus_new" type="bool" value="true"/>
    <property name="use_compositing" type="bool" value="false"/>
  </property>
</channel>
"""


class Site(http.server.BaseHTTPRequestHandler):
    """Every host, as an HTTP proxy: the update page's text for everything."""

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(UPDATE_PAGE)))
        self.end_headers()
        self.wfile.write(UPDATE_PAGE)

    do_POST = do_GET

    def log_message(self, *args):
        pass


def wait_for(what, condition, seconds):
    # Polls, as QTRY_* does, until the condition holds or the deadline
    # passes: the window manager's state is read from the X server, which
    # sends this client no event when it changes.
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise TimedOut(what)


class TimedOut(Exception):
    pass


class Screen:
    def __init__(self):
        self.d = display.Display()
        self.root = self.d.screen().root
        self.atom = lambda name: self.d.intern_atom(name)
        # Never mapped: only its property changes' time stamps are read.
        self.clock = self.root.create_window(0, 0, 1, 1, 0, self.d.screen().root_depth,
                                             event_mask=X.PropertyChangeMask)

    def active(self):
        prop = self.root.get_full_property(self.atom("_NET_ACTIVE_WINDOW"), Xatom.WINDOW)
        return prop.value[0] if prop and len(prop.value) else 0

    def name(self, window_id):
        try:
            prop = self.d.create_resource_object("window", window_id).get_full_property(
                self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
            return prop.value.decode() if prop else ""
        except Exception:
            return ""

    def client_named(self, prefix):
        prop = self.root.get_full_property(self.atom("_NET_CLIENT_LIST"), Xatom.WINDOW)
        for window_id in (prop.value if prop else []):
            if self.name(window_id).startswith(prefix):
                return window_id
        return 0

    def demands_attention(self, window_id):
        try:
            prop = self.d.create_resource_object("window", window_id).get_full_property(
                self.atom("_NET_WM_STATE"), Xatom.ATOM)
        except Exception:
            return False
        return prop is not None and self.atom("_NET_WM_STATE_DEMANDS_ATTENTION") in prop.value

    def now(self, window=None):
        """The server's time: the stamp of a property change of our own."""
        window = window or self.clock
        clock = self.atom("KORVANI_TEST_CLOCK")
        window.change_property(clock, Xatom.STRING, 8, b"t")
        self.d.flush()
        # Only our own property's change: the window manager's changes to the
        # same window are queued too, and are older.
        while True:
            event = self.d.next_event()
            if event.type == X.PropertyNotify and event.window == window and event.atom == clock:
                return event.time

    def describe(self):
        """Every managed window with what the window manager and its client
        say about it: what a failure needs to be understood afterwards."""
        def prop(window, name, kind):
            try:
                value = window.get_full_property(self.atom(name), kind)
                return list(value.value) if value else None
            except Exception:
                return "?"

        def atom_names(values):
            return [self.d.get_atom_name(v) for v in values] if isinstance(values, list) else values

        lines = [f"active window {hex(self.active())}"]
        clients = prop(self.root, "_NET_CLIENT_LIST", Xatom.WINDOW) or []
        for window_id in clients:
            window = self.d.create_resource_object("window", window_id)
            transient = prop(window, "WM_TRANSIENT_FOR", Xatom.WINDOW)
            lines.append(f"  {hex(window_id)} {self.name(window_id)!r}"
                         f" type={atom_names(prop(window, '_NET_WM_WINDOW_TYPE', Xatom.ATOM))}"
                         f" state={atom_names(prop(window, '_NET_WM_STATE', Xatom.ATOM))}"
                         f" user_time={prop(window, '_NET_WM_USER_TIME', Xatom.CARDINAL)}"
                         f" transient_for={[hex(t) for t in transient] if isinstance(transient, list) else transient}")
        return "\n".join(lines)

    def activate_as_pager(self, window, when):
        """What a task bar does on a click: always honoured."""
        event = protocol.event.ClientMessage(window=window, client_type=self.atom("_NET_ACTIVE_WINDOW"),
                                             data=(32, [2, when, 0, 0, 0]))
        self.root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.flush()


def main():
    home = os.environ.get("KORVANI_RAISE_HOME")
    if home is None:
        # xfconfd, which D-Bus starts, reads its settings from the session's
        # own XDG_CONFIG_HOME: a session of our own, started with ours.
        home = tempfile.mkdtemp(prefix="korvani-raise-")
        settings = os.path.join(home, "config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(settings)
        with open(os.path.join(settings, "xfwm4.xml"), "w") as f:
            f.write(XFWM4_SETTINGS)
        env = dict(os.environ, KORVANI_RAISE_HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"))
        try:
            return subprocess.run(["dbus-run-session", "--", sys.executable, *sys.argv], env=env).returncode
        finally:
            shutil.rmtree(home, ignore_errors=True)
    env = dict(os.environ)
    env.update({
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        "LANG": "C.UTF-8",
    })
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("DESKTOP_STARTUP_ID", None)
    env.pop("XDG_ACTIVATION_TOKEN", None)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)

    site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
    threading.Thread(target=site.serve_forever, daemon=True).start()
    env["http_proxy"] = f"http://127.0.0.1:{site.server_address[1]}"

    screen = Screen()
    processes = []
    try:
        return check(screen, env, processes)
    except TimedOut as timeout:
        print(f"FAIL: timed out waiting for {timeout}")
        print(screen.describe())
        return 1
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(15)
            except subprocess.TimeoutExpired:
                process.kill()
        site.shutdown()


def check(screen, env, processes):
    wm = subprocess.Popen(["xfwm4", "--compositor=off", "--replace"], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(wm)
    wait_for("xfwm4", lambda: screen.root.get_full_property(
        screen.atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW), 20)
    setting = subprocess.run(["xfconf-query", "-c", "xfwm4", "-p", "/general/prevent_focus_stealing"],
                             env=env, capture_output=True, text=True)
    print(f"xfwm4 prevent_focus_stealing = {setting.stdout.strip() or setting.stderr.strip()}")

    korvani = subprocess.Popen([KORVANI], env=env, stdout=subprocess.DEVNULL)
    processes.append(korvani)
    wait_for("the Korvani window", lambda: screen.client_named(CAPTION), 60)
    # Asked by name each time: a starting program may replace its window.
    korvani_active = lambda: screen.active() == screen.client_named(CAPTION)
    try:
        wait_for("the Korvani window to be active", korvani_active, 10)
    except TimedOut:
        # Whether a new window gets the focus is the window manager's
        # business, not what is checked here; the window must only be
        # the active one before the other program takes the focus.
        print("note: xfwm4 left the new window unfocused; activating it as a task bar would")
        print(screen.describe())
        screen.activate_as_pager(screen.d.create_resource_object("window", screen.client_named(CAPTION)),
                                 screen.now())
        wait_for("the Korvani window to be active", korvani_active, 10)

    # Another program's window takes the focus, as the user works in it.
    other = screen.root.create_window(0, 0, 300, 200, 0, screen.d.screen().root_depth,
                                      event_mask=X.PropertyChangeMask)
    other.set_wm_name("another program")
    other.change_property(screen.atom("_NET_WM_NAME"), screen.atom("UTF8_STRING"), 8, b"another program")

    def take_focus():
        stamp = screen.now(other)
        other.change_property(screen.atom("_NET_WM_USER_TIME"), Xatom.CARDINAL, 32, [stamp])
        screen.activate_as_pager(other, stamp)
        wait_for("the other window to be active", lambda: screen.active() == other.id, 10)

    other.map()
    screen.d.flush()
    take_focus()

    def user_types_in_other():
        # A click in it, through the server's input: what xfwm4 counts as
        # the user's last action.
        from Xlib.ext import xtest
        geometry = other.get_geometry()
        origin = other.translate_coords(screen.root, 0, 0)
        x, y = -origin.x + geometry.width // 2, -origin.y + geometry.height // 2
        xtest.fake_input(screen.d, X.MotionNotify, x=x, y=y)
        xtest.fake_input(screen.d, X.ButtonPress, 1)
        xtest.fake_input(screen.d, X.ButtonRelease, 1)
        screen.d.sync()
        typed = screen.now(other)
        other.change_property(screen.atom("_NET_WM_USER_TIME"), Xatom.CARDINAL, 32, [typed])
        screen.d.flush()
        return typed

    # Control: a launch without a token, after the user's last keystroke
    # in the other window.
    user_types_in_other()
    subprocess.run([KORVANI], env=env, check=True, timeout=10)
    outcome = wait_for("xfwm4's answer to the launch without a token",
                       lambda: "raised" if korvani_active() else
                       ("refused" if screen.demands_attention(screen.client_named(CAPTION)) else None), 10)
    if os.environ.get("KORVANI_RAISE_DEBUG"):
        print(screen.describe())
    if outcome != "refused":
        print("FAIL: without a token the window took the focus: this check cannot fail here")
        return 1
    print("control: without a token the window was refused the focus")

    take_focus()
    typed = user_types_in_other()
    # The launch comes after that keystroke, as a click on a launcher would:
    # later by the server's clock, which counts in milliseconds.
    stamp = screen.now(other)
    while stamp <= typed:
        stamp = screen.now(other)
    env_token = dict(env, DESKTOP_STARTUP_ID=f"korvani-test-{os.getpid()}_TIME{stamp}")
    subprocess.run([KORVANI], env=env_token, check=True, timeout=10)
    wait_for("the Korvani window to be active after the launch with a token", korvani_active, 10)
    print("with the launch's startup id the window took the focus")
    return 0


if __name__ == "__main__":
    sys.exit(main())
