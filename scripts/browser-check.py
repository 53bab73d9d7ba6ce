#!/usr/bin/python3
"""Is the installed extension active in a browser, and does its menu item's
handler reach the installed korvani-open?

  browser-check.py chromium PROFILE [--expect-missing]
  browser-check.py firefox PROFILE [--expect-missing]

Starts the browser the way a user does (Debian's /usr/bin launchers, which
read /etc/chromium.d), headless, on the profile folder given (made when
missing), with nothing loaded by hand and no developer mode. It then opens
the extension's options page and calls the context menu's click handler
there on a javascript: link: only korvani-open answers that with its own
reason, so the answer shows the native-messaging host was found and run.
Prints what it saw; exits 0 when the extension behaved as expected, 1 when
not. With --expect-missing, success means the browser did not load it
(Chromium: while another extension's service worker runs).

Chromium is driven over the DevTools protocol, Firefox over WebDriver BiDi;
both are JSON over a websocket (python3-websockets).
"""

import asyncio
import itertools
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.request
import uuid

import websockets

CHROMIUM_ID = "aenplnhcffokahngepdmngjpfcoiihli"
FIREFOX_ID = "korvani@trelvane.example"
REFUSED_LINK = "javascript:void(0)"
REFUSAL = {"ok": False, "error": "not an http or https address"}
TIMEOUT = 60

# Runs in the options page: the menu's click handler, as the menu calls it.
CLICK_MENU = """
(async () => {
  const extension = await import((globalThis.browser ?? chrome).runtime.getURL("korvani.js"));
  return JSON.stringify(await extension.playInKorvani(
      {menuItemId: extension.kMenuItemId, linkUrl: %s, pageUrl: "about:blank"}, undefined));
})()
""" % json.dumps(REFUSED_LINK)


class Connection:
    """Numbered JSON commands over one websocket; events are set aside."""

    def __init__(self, socket):
        self.socket = socket
        self.ids = itertools.count(1)

    async def send(self, method, params=None, session=None):
        number = next(self.ids)
        message = {"id": number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        await self.socket.send(json.dumps(message))
        while True:
            reply = json.loads(await asyncio.wait_for(self.socket.recv(), TIMEOUT))
            if reply.get("id") != number:
                continue
            if "error" in reply:
                raise RuntimeError(f"{method}: {reply['error']} {reply.get('message', '')}")
            return reply["result"]


def start(command, environment, log):
    with open(log, "w", encoding="utf-8") as output:
        return subprocess.Popen(command, env=environment, stdout=output, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, start_new_session=True)


def tail(log):
    text = log.read_text(errors="replace") if log.exists() else ""
    return "".join(f"  | {line}\n" for line in text.splitlines()[-20:])


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


async def wait_for(predicate, what):
    for _ in range(TIMEOUT * 10):
        value = predicate()
        if value:
            return value
        await asyncio.sleep(0.1)
    raise RuntimeError(f"timed out waiting for {what}")


async def check_chromium(profile, environment, expect_missing):
    profile.mkdir(parents=True, exist_ok=True)
    port_file = profile / "DevToolsActivePort"
    port_file.unlink(missing_ok=True)
    log = profile.with_name(profile.name + ".log")
    browser = start(["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     f"--user-data-dir={profile}", "--remote-debugging-port=0", "about:blank"], environment, log)
    try:
        port = await wait_for(lambda: port_file.exists() and port_file.read_text().split("\n")[0], "DevTools")
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/version", timeout=TIMEOUT) as answer:
            address = json.load(answer)["webSocketDebuggerUrl"]
        async with websockets.connect(address, max_size=None) as socket:
            devtools = Connection(socket)
            worker = f"chrome-extension://{CHROMIUM_ID}/background.js"

            async def workers():
                targets = (await devtools.send("Target.getTargets"))["targetInfos"]
                return {target["url"] for target in targets if target["type"] == "service_worker"}

            for _ in range(TIMEOUT * 10):
                running = await workers()
                if worker in running or (expect_missing and running):
                    break
                await asyncio.sleep(0.1)
            if expect_missing:
                print(f"chromium: service workers running: {sorted(running)}")
                return bool(running) and worker not in running
            if worker not in running:
                print(f"chromium: the extension's service worker ({worker}) never ran")
                return False
            print(f"chromium: the extension {CHROMIUM_ID} is active")
            options = f"chrome-extension://{CHROMIUM_ID}/options.html"
            page = await devtools.send("Target.createTarget", {"url": options})
            session = (await devtools.send("Target.attachToTarget",
                                           {"targetId": page["targetId"], "flatten": True}))["sessionId"]
            await wait_for_document(devtools, session, options)
            result = await devtools.send("Runtime.evaluate", {"expression": CLICK_MENU, "awaitPromise": True,
                                                              "returnByValue": True}, session)
            return judge("chromium", result.get("exceptionDetails") or result["result"].get("value"))
    finally:
        stop(browser)
        print(tail(log), end="")


async def wait_for_document(devtools, session, address):
    # A new tab starts on about:blank, complete at once.
    expression = f"location.href === {json.dumps(address)} && document.readyState === 'complete'"
    for _ in range(TIMEOUT * 10):
        state = await devtools.send("Runtime.evaluate", {"expression": expression, "returnByValue": True}, session)
        if state["result"].get("value") is True:
            return
        await asyncio.sleep(0.1)
    raise RuntimeError("the options page never finished loading")


def judge(browser, answer):
    print(f"{browser}: the menu's handler answered {answer}")
    if not isinstance(answer, str) or json.loads(answer) != REFUSAL:
        print(f"{browser}: expected korvani-open's own answer {json.dumps(REFUSAL)}")
        return False
    return True


async def check_firefox(profile, environment, expect_missing):
    profile.mkdir(parents=True, exist_ok=True)
    # The extension's pages get an address of our choosing; the rest of the
    # profile is whatever Firefox made or makes of it.
    page_uuid = str(uuid.uuid4())
    with open(profile / "user.js", "a", encoding="utf-8") as prefs:
        prefs.write('user_pref("extensions.webextensions.uuids", %s);\n'
                    % json.dumps(json.dumps({FIREFOX_ID: page_uuid})))
    log = profile.with_name(profile.name + ".log")
    browser = start(["firefox-esr", "--headless", "--no-remote", "--profile", str(profile),
                     "--remote-debugging-port=0", "--remote-allow-system-access"], environment, log)
    try:
        port = await wait_for(lambda: listening_port(log), "WebDriver BiDi")
        async with websockets.connect(f"ws://127.0.0.1:{port}/session", max_size=None) as socket:
            bidi = Connection(socket)
            await bidi.send("session.new", {"capabilities": {}})
            context = (await bidi.send("browsingContext.getTree"))["contexts"][0]["context"]
            options = f"moz-extension://{page_uuid}/options.html"
            try:
                await bidi.send("browsingContext.navigate", {"context": context, "url": options, "wait": "complete"})
            except RuntimeError as error:  # no such extension: its address leads nowhere
                print(f"firefox: {error}")
            for _ in range(TIMEOUT * 10):
                state = await bidi.send("script.evaluate", {
                    "expression": "[location.href, document.readyState, typeof document.getElementById('play')]",
                    "target": {"context": context}, "awaitPromise": False})
                href, ready, form = [item.get("value") for item in state["result"]["value"]]
                if ready == "complete":
                    break
                await asyncio.sleep(0.1)
            loaded = href == options and form == "object"
            if expect_missing:
                print(f"firefox: the extension's page {'loaded' if loaded else 'did not load'} ({href})")
                await bidi.send("session.end")
                return not loaded
            if not loaded:
                print(f"firefox: the extension's options page did not load ({href})")
                return False
            print(f"firefox: the extension {FIREFOX_ID} is active")
            result = await bidi.send("script.evaluate", {"expression": CLICK_MENU, "target": {"context": context},
                                                         "awaitPromise": True})
            await bidi.send("session.end")
            return judge("firefox", result["result"].get("value", result))
    finally:
        stop(browser)
        print(tail(log), end="")


def listening_port(log):
    match = re.search(r"WebDriver BiDi listening on ws://[^:]+:(\d+)", log.read_text(errors="replace"))
    return match and match.group(1)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("chromium", "firefox"):
        print(__doc__, file=sys.stderr)
        return 2
    browser, profile = sys.argv[1], pathlib.Path(sys.argv[2]).absolute()
    expect_missing = "--expect-missing" in sys.argv[3:]
    environment = dict(os.environ)
    # korvani-open is started by the browser with this environment: a
    # private runtime folder keeps it away from any Korvani running here.
    runtime = tempfile.mkdtemp(prefix="korvani-runtime-")
    environment.update(XDG_RUNTIME_DIR=runtime, MOZ_HEADLESS="1")
    try:
        if browser == "chromium":
            ok = asyncio.run(check_chromium(profile, environment, expect_missing))
        else:
            ok = asyncio.run(check_firefox(profile, environment, expect_missing))
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
