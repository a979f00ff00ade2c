#!/usr/bin/env python3
"""Loads a page in headless Chromium as a phone shows it and prints what a
script expression gives there.

Usage: phone_view.py PAGE_FILE EXPRESSION [SECONDS]

The browser emulates a phone's screen (375 x 667 CSS pixels, scale 2, the
mobile layout rules: a page without a viewport of its own is laid out on
a wide one), loads file://PAGE_FILE and waits for the load to end. It then
prints one JSON line {"width": the layout viewport's width, "value": the
expression's value}. The browser is driven through its DevTools pipe, so
nothing listens on a port; its profile lives in a temporary folder of its
own. Exit status 0 on success, 1 on any failure (said on stderr). SECONDS
(default 60) bounds the whole run.
"""
import fcntl
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

PHONE = {"width": 375, "height": 667, "deviceScaleFactor": 2, "mobile": True}


class Pipe:
    """The DevTools pipe: NUL-terminated JSON messages on fds 3 and 4."""

    def __init__(self, to_browser, from_browser, deadline):
        self.to_browser = to_browser
        self.from_browser = from_browser
        self.deadline = deadline
        self.pending = b""
        self.last_id = 0
        self.events = []

    def call(self, method, params=None, session=None):
        self.last_id += 1
        message = {"id": self.last_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        reply = self.reply(self.last_id)
        if "error" in reply:
            raise RuntimeError(method + ": " + json.dumps(reply["error"]))
        return reply.get("result", {})

    def reply(self, wanted):
        while True:
            message = self.next_message()
            if message.get("id") == wanted:
                return message
            if "method" in message:
                # An event that came before the reply: kept for event().
                self.events.append(message)

    def event(self, method, session):
        """Waits for the browser's next event METHOD of SESSION."""
        while True:
            message = self.events.pop(0) if self.events else self.next_message()
            if message.get("method") == method and message.get("sessionId") == session:
                return message

    def next_message(self):
        while b"\0" not in self.pending:
            left = self.deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError("the browser did not answer in time")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.pending += chunk
        raw, self.pending = self.pending.split(b"\0", 1)
        return json.loads(raw)


def evaluate(pipe, session, expression):
    result = pipe.call("Runtime.evaluate", {"expression": expression, "returnByValue": True}, session)
    if "exceptionDetails" in result:
        raise RuntimeError("the expression failed: " + json.dumps(result["exceptionDetails"]))
    return result["result"].get("value")


def view(pipe, page, expression):
    targets = pipe.call("Target.getTargets")["targetInfos"]
    tabs = [t["targetId"] for t in targets if t["type"] == "page"]
    if not tabs:
        raise RuntimeError("the browser has no page")
    session = pipe.call("Target.attachToTarget", {"targetId": tabs[0], "flatten": True})["sessionId"]
    pipe.call("Emulation.setDeviceMetricsOverride", PHONE, session)
    url = "file://" + urllib.parse.quote(os.path.abspath(page))
    pipe.call("Page.enable", {}, session)
    pipe.call("Page.navigate", {"url": url}, session)
    # A load event of the blank page may still come first: each one is
    # checked against the page asked for.
    while evaluate(pipe, session, "location.href === %s && document.readyState" % json.dumps(url)) != "complete":
        pipe.event("Page.loadEventFired", session)
    return {"width": evaluate(pipe, session, "document.documentElement.clientWidth"),
            "value": evaluate(pipe, session, expression)}


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip(), file=sys.stderr)
        return 1
    page, expression = argv[1], argv[2]
    if not os.path.isfile(page):
        print("phone_view: no page " + page, file=sys.stderr)
        return 1
    deadline = time.monotonic() + (float(argv[3]) if len(argv) == 4 else 60.0)
    profile = tempfile.mkdtemp(prefix="gf-phone-")
    to_read, to_browser = os.pipe()
    from_browser, to_write = os.pipe()

    def pipe_fds():
        # Moved above 4 first: either end may be fd 3 or 4 itself.
        read_end = fcntl.fcntl(to_read, fcntl.F_DUPFD, 10)
        write_end = fcntl.fcntl(to_write, fcntl.F_DUPFD, 10)
        os.dup2(read_end, 3)
        os.dup2(write_end, 4)

    browser = subprocess.Popen(
        ["/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
         "--no-first-run", "--remote-debugging-pipe", "--user-data-dir=" + profile, "about:blank"],
        pass_fds=(3, 4), preexec_fn=pipe_fds, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=profile), start_new_session=True)
    os.close(to_read)
    os.close(to_write)
    try:
        print(json.dumps(view(Pipe(to_browser, from_browser, deadline), page, expression)))
        return 0
    except (RuntimeError, OSError, ValueError, KeyError) as failure:
        print("phone_view: " + str(failure), file=sys.stderr)
        return 1
    finally:
        # The browser ends when its pipe closes; one that does not is killed.
        os.close(to_browser)
        os.close(from_browser)
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()
        # Its helper processes share its process group: none outlives the run.
        try:
            os.killpg(browser.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
