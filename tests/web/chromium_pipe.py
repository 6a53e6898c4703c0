"""Headless Chromium driven over its DevTools protocol, on the pipe it offers instead of a
socket (--remote-debugging-pipe: commands on descriptor 3, answers and events on 4, each a JSON
object ended by NUL), so no port is opened and nothing but Python's standard library is needed.

    with Chromium(fake_microphone="pluck.wav") as browser:
        page = browser.open("http://127.0.0.1:8000/?input=tone:82.41")
        page.evaluate("1 + 1")

Every browser gets a fresh profile folder, removed afterwards with the process, pass or fail.
"""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time

CHROMIUM_NAMES = ("chromium", "chromium-browser", "google-chrome")


def find_chromium():
    for name in CHROMIUM_NAMES:
        path = shutil.which(name)
        if path:
            return path
    return None


class ProtocolError(Exception):
    pass


class PageTimeout(AssertionError):
    """The page never gave what a test waited for."""


class Chromium:
    def __init__(self, fake_microphone=None, microphone_allowed=True,
                 autoplay_policy="no-user-gesture-required", preexec=None, extra_args=()):
        self.fake_microphone = fake_microphone
        self.autoplay_policy = autoplay_policy
        self.preexec = preexec
        self.microphone_allowed = microphone_allowed
        self.extra_args = list(extra_args)
        self.process = None
        self.profile = None
        self.next_id = 0
        self.buffer = b""
        self.events = []

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix="quorv-chromium-")
        args = [
            find_chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-default-browser-check", "--mute-audio", "--autoplay-policy=" + self.autoplay_policy,
            "--user-data-dir=" + self.profile, "--remote-debugging-pipe",
        ]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses to run its sandbox as root
        if self.fake_microphone is not None:
            args += ["--use-fake-device-for-media-stream",
                     "--use-file-for-fake-audio-capture=" + self.fake_microphone]
        if self.microphone_allowed:
            args.append("--use-fake-ui-for-media-stream")
        args += self.extra_args
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        # The browser reads on 3 and writes on 4 (both kept open through pass_fds, which closes
        # every other descriptor after this runs).
        def child_descriptors():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)
            if self.preexec:
                self.preexec()
        self.process = subprocess.Popen(
            args + ["about:blank"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, pass_fds=(to_browser_read, from_browser_write, 3, 4),
            preexec_fn=child_descriptors)
        os.close(to_browser_read)
        os.close(from_browser_write)
        return self

    def __exit__(self, *exc):
        try:
            if self.process and self.process.poll() is None:
                try:
                    self.send("Browser.close", timeout=5)
                except Exception:
                    pass
                try:
                    self.process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
        finally:
            for fd in (self.to_browser, self.from_browser):
                try:
                    os.close(fd)
                except OSError:
                    pass
            shutil.rmtree(self.profile, ignore_errors=True)
        return False

    def _read_message(self, deadline):
        import select
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from Chromium")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if ready:
                chunk = os.read(self.from_browser, 1 << 16)
                if not chunk:
                    raise ProtocolError("Chromium closed its pipe")
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=30):
        self.next_id += 1
        command = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            command["sessionId"] = session
        os.write(self.to_browser, json.dumps(command).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            message = self._read_message(deadline)
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise ProtocolError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def pump(self, seconds):
        """Takes the events that come within `seconds`."""
        deadline = time.monotonic() + seconds
        try:
            while True:
                self.events.append(self._read_message(deadline))
        except TimeoutError:
            pass

    def open(self, url):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, session)
        page.send("Page.enable")
        page.send("Runtime.enable")
        if not self.microphone_allowed:
            origin = url.split("/", 3)
            self.send("Browser.setPermission", {
                "permission": {"name": "microphone"}, "setting": "denied",
                "origin": origin[0] + "//" + origin[2]})
        page.send("Page.navigate", {"url": url})
        return page


class Page:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, session=self.session, timeout=timeout)

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                 "awaitPromise": True})
        if "exceptionDetails" in result:
            raise ProtocolError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=20, interval=0.05):
        """Until `expression` is truthy in the page; its value, or PageTimeout."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except ProtocolError:
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise PageTimeout(f"the page never gave {expression} in {timeout} s")
            time.sleep(interval)

    def press(self, key):
        """One key as a person types it: its keydown (with its text) and keyup."""
        params = {"type": "keyDown", "key": key}
        if len(key) == 1:
            params["text"] = key
        self.send("Input.dispatchKeyEvent", params)
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": key})

    def choose_file(self, selector, path):
        """The file input `selector` given `path`, as a person picks a file with it."""
        root = self.send("DOM.getDocument")["root"]["nodeId"]
        node = self.send("DOM.querySelector", {"nodeId": root, "selector": selector})["nodeId"]
        self.send("DOM.setFileInputFiles", {"files": [path], "nodeId": node})

    def screenshot(self, path, width=880, height=640):
        """The page in a window of `width` x `height` CSS pixels, as a PNG at `path`."""
        self.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                         "deviceScaleFactor": 1, "mobile": False})
        time.sleep(0.3)  # a frame drawn at the new size
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def console_errors(self):
        errors = []
        for event in self.browser.events:
            if event.get("sessionId") != self.session:
                continue
            if event.get("method") == "Runtime.exceptionThrown":
                errors.append(json.dumps(event["params"]["exceptionDetails"])[:500])
        return errors
