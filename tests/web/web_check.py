#!/usr/bin/env python3
"""Drives Debian's chromium, headless, over the DevTools protocol, for checks of
pages that this project builds. Standard library only.

    with Browser(folder) as b:             # serves folder on 127.0.0.1, starts chromium
        b.open("index.html")               # waits for the page's load event
        b.evaluate("1 + 1")                # -> 2 (promises are awaited)
        b.wait_for("window.ready === true", timeout=10)
        b.press("Space"); b.key_down("ShiftLeft"); b.key_up("ShiftLeft")
        b.click(100, 50)                   # a left click, as a person's
        png = b.screenshot()               # PNG bytes; png_size(png), png_pixel(png, x, y)

Every wait has a time limit; leaving the block ends chromium (its whole process
group), stops the server and removes the browser's temporary profile, whichever
way it is left.

Run as a program, it checks itself on a page that loads the FM core's parity
program built for the web (tests/web/fm_parity.sh) and compares its checksum
with the native build's; it also tries keys, a screenshot and Web Audio. Exit
code 0 when every check passes, 1 otherwise, 77 when chromium or emcc is
missing.
"""

import base64
import functools
import hashlib
import http.server
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


class CheckError(Exception):
    """A page, the browser or the protocol did not do what was asked."""


class JavaScriptError(CheckError):
    """Evaluated JavaScript threw."""


# --- a small websocket client (RFC 6455), enough for the DevTools protocol ---

class WebSocket:
    GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

    def __init__(self, url, timeout):
        parts = urllib.parse.urlsplit(url)
        if parts.scheme != "ws":
            raise CheckError(f"not a ws:// address: {url}")
        host, port = parts.hostname, parts.port or 80
        path = parts.path + (f"?{parts.query}" if parts.query else "")
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self._buffer = b""
        try:
            key = base64.b64encode(os.urandom(16)).decode()
            request = (f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\n"
                       "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                       f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
            self.sock.sendall(request.encode())
            deadline = time.monotonic() + timeout
            while b"\r\n\r\n" not in self._buffer:
                self._fill(deadline)
            head, self._buffer = self._buffer.split(b"\r\n\r\n", 1)
            lines = head.decode("latin-1").split("\r\n")
            if not lines[0].startswith("HTTP/1.1 101"):
                raise CheckError(f"websocket handshake refused: {lines[0]}")
            headers = {k.strip().lower(): v.strip()
                       for k, _, v in (line.partition(":") for line in lines[1:])}
            accept = base64.b64encode(hashlib.sha1((key + self.GUID).encode()).digest()).decode()
            if headers.get("sec-websocket-accept") != accept:
                raise CheckError("websocket handshake: wrong Sec-WebSocket-Accept")
        except BaseException:
            self.sock.close()
            raise

    def _fill(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError("websocket: no answer in time")
        self.sock.settimeout(remaining)
        try:
            chunk = self.sock.recv(1 << 16)
        except socket.timeout:
            raise TimeoutError("websocket: no answer in time") from None
        if not chunk:
            raise CheckError("websocket: the browser closed the connection")
        self._buffer += chunk

    def _take(self, n, deadline):
        while len(self._buffer) < n:
            self._fill(deadline)
        data, self._buffer = self._buffer[:n], self._buffer[n:]
        return data

    def _send_frame(self, opcode, payload):
        header = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 1 << 16:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        repeated = (mask * (n // 4 + 1))[:n]
        masked = (int.from_bytes(payload, "big") ^ int.from_bytes(repeated, "big")).to_bytes(n, "big")
        self.sock.sendall(header + mask + masked)

    def send(self, text):
        self._send_frame(0x1, text.encode())

    def receive(self, deadline):
        """The next text or binary message, answering pings on the way."""
        message, opcode = b"", None
        while True:
            b0, b1 = self._take(2, deadline)
            fin, op, masked, n = b0 & 0x80, b0 & 0x0F, b1 & 0x80, b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._take(2, deadline))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._take(8, deadline))[0]
            mask = self._take(4, deadline) if masked else None
            payload = self._take(n, deadline)
            if mask:
                payload = bytes(c ^ mask[i % 4] for i, c in enumerate(payload))
            if op == 0x8:
                raise CheckError("websocket: the browser closed the connection")
            if op == 0x9:
                self._send_frame(0xA, payload)
                continue
            if op == 0xA:
                continue
            if op in (0x1, 0x2):
                message, opcode = payload, op
            elif op == 0x0 and opcode is not None:
                message += payload
            else:
                raise CheckError(f"websocket: unexpected frame {op:#x}")
            if fin:
                return message.decode() if opcode == 0x1 else message

    def close(self):
        try:
            self._send_frame(0x8, struct.pack(">H", 1000))
        except OSError:
            pass
        self.sock.close()


# --- the DevTools protocol over one page's websocket ---

class DevTools:
    def __init__(self, ws):
        self.ws = ws
        self.next_id = 0
        self.events = []      # every event received, oldest first, as (method, params)

    def call(self, method, params=None, timeout=10.0):
        self.next_id += 1
        call_id = self.next_id
        self.ws.send(json.dumps({"id": call_id, "method": method, "params": params or {}}))
        deadline = time.monotonic() + timeout
        while True:
            try:
                message = json.loads(self.ws.receive(deadline))
            except TimeoutError:
                raise TimeoutError(f"{method}: no answer in {timeout} s") from None
            if message.get("id") == call_id:
                if "error" in message:
                    raise CheckError(f"{method}: {message['error'].get('message')}")
                return message.get("result", {})
            if "method" in message:
                self.events.append((message["method"], message.get("params", {})))

    def wait_event(self, method, timeout=10.0, since=0):
        """The first event called method at index since or later in self.events."""
        deadline = time.monotonic() + timeout
        while True:
            for name, params in self.events[since:]:
                if name == method:
                    return params
            since = len(self.events)
            try:
                message = json.loads(self.ws.receive(deadline))
            except TimeoutError:
                raise TimeoutError(f"no {method} in {timeout} s") from None
            if "method" in message:
                self.events.append((message["method"], message.get("params", {})))


# --- keys: name -> (key, code, Windows key code, location, text) ---

KEYS = {
    "Space": (" ", "Space", 32, 0, " "),
    "Enter": ("Enter", "Enter", 13, 0, "\r"),
    "Escape": ("Escape", "Escape", 27, 0, ""),
    "ShiftLeft": ("Shift", "ShiftLeft", 16, 1, ""),
    "ShiftRight": ("Shift", "ShiftRight", 16, 2, ""),
    "ControlLeft": ("Control", "ControlLeft", 17, 1, ""),
    "AltLeft": ("Alt", "AltLeft", 18, 1, ""),
    "NumLock": ("NumLock", "NumLock", 144, 0, ""),
    "CapsLock": ("CapsLock", "CapsLock", 20, 0, ""),
    "ScrollLock": ("ScrollLock", "ScrollLock", 145, 0, ""),
    "F5": ("F5", "F5", 116, 0, ""),
}
for _c in "abcdefghijklmnopqrstuvwxyz":
    KEYS[_c] = (_c, f"Key{_c.upper()}", ord(_c.upper()), 0, _c)
for _d in "0123456789":
    KEYS[_d] = (_d, f"Digit{_d}", ord(_d), 0, _d)

MODIFIERS = {"AltLeft": 1, "ControlLeft": 2, "ShiftLeft": 8, "ShiftRight": 8}


# --- PNG pictures, as Page.captureScreenshot gives them ---

def png_size(png):
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        raise CheckError("not a PNG picture")
    return struct.unpack(">II", png[16:24])


def png_rgb(png):
    """(width, height, r,g,b bytes row by row) of an 8-bit RGB or RGBA picture, not interlaced."""
    width, height = png_size(png)
    depth, colour, interlace = png[24], png[25], png[28]
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise CheckError("png_rgb reads 8-bit RGB or RGBA pictures only")
    pos, chunks = 8, []
    while pos < len(png):
        n, kind = struct.unpack(">I4s", png[pos:pos + 8])
        if kind == b"IDAT":
            chunks.append(png[pos + 8:pos + 8 + n])
        pos += 12 + n
    raw = zlib.decompress(b"".join(chunks))
    bpp = 3 if colour == 2 else 4
    stride = width * bpp
    previous = bytearray(stride)
    rows = []
    for row in range(height):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, previous))
        elif kind in (3, 4):
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = previous[i]
                if kind == 3:
                    line[i] = (line[i] + (a + b) // 2) & 0xFF
                else:
                    c = previous[i - bpp] if i >= bpp else 0
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        previous = line
        rows.append(bytes(line) if bpp == 3 else bytes(v for i, v in enumerate(line) if i % 4 != 3))
    return width, height, b"".join(rows)


def png_pixel(png, x, y):
    """The (r, g, b) of one pixel of an 8-bit RGB or RGBA picture, not interlaced."""
    width, height = png_size(png)
    if not (0 <= x < width and 0 <= y < height):
        raise CheckError(f"({x}, {y}) is outside the {width}x{height} picture")
    depth, colour, interlace = png[24], png[25], png[28]
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise CheckError("png_pixel reads 8-bit RGB or RGBA pictures only")
    pos, data = 8, b""
    while pos < len(png):
        n, kind = struct.unpack(">I4s", png[pos:pos + 8])
        if kind == b"IDAT":
            data += png[pos + 8:pos + 8 + n]
        pos += 12 + n
    raw = zlib.decompress(data)
    bpp = 3 if colour == 2 else 4
    stride = width * bpp
    previous = bytearray(stride)
    for row in range(y + 1):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        previous = line
    return tuple(previous[x * bpp:x * bpp + 3])


# --- the static server and the browser ---

class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".mjs": "text/javascript", ".html": "text/html"}

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


def _live_processes(pgid, marker):
    """Processes (not zombies) in process group pgid, or whose command line holds marker."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read().decode(errors="replace")
        except OSError:
            continue
        if fields[0] != "Z" and (int(fields[2]) == pgid or (marker and marker in cmdline)):
            found.append(int(entry))
    return found


class Browser:
    """Serves a folder on 127.0.0.1 and opens its pages in headless chromium."""

    def __init__(self, folder, width=800, height=600, timeout=30.0, extra_args=()):
        self.folder, self.width, self.height = folder, width, height
        self.timeout, self.extra_args = timeout, list(extra_args)
        self.server = self.process = self.ws = self.devtools = None
        self.scratch = self.profile = self.log_path = None
        self.leftover = []    # processes of chromium's that would not end (none, normally)

    # start and stop

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _start(self):
        chromium = shutil.which("chromium")
        if not chromium:
            raise CheckError("chromium is not installed (tools/setup.sh --web installs it)")
        handler = functools.partial(_QuietHandler, directory=self.folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base_url = f"http://127.0.0.1:{self.server.server_address[1]}/"

        # One temporary folder holds the profile and everything chromium would
        # otherwise keep in the home folder (its crash reports' database, caches).
        self.scratch = tempfile.mkdtemp(prefix="web-check-")
        self.profile = os.path.join(self.scratch, "profile")
        home = os.path.join(self.scratch, "home")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"))
        for folder in (self.profile, env["XDG_CONFIG_HOME"], env["XDG_CACHE_HOME"], env["XDG_DATA_HOME"]):
            os.makedirs(folder)
        self.log_path = os.path.join(self.scratch, "chromium.log")
        args = [chromium, "--headless=new", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync",
                "--disable-default-apps", "--no-default-browser-check",
                f"--user-data-dir={self.profile}", "--remote-debugging-port=0",
                f"--window-size={self.width},{self.height}"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args += self.extra_args + ["about:blank"]
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=log, env=env, start_new_session=True)

        # chromium writes its port to DevToolsActivePort in the profile.
        deadline = time.monotonic() + self.timeout
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        port = None
        while port is None:
            if self.process.poll() is not None:
                raise CheckError(f"chromium ended at start (code {self.process.returncode}): "
                                 f"{self.log_tail()}")
            try:
                with open(port_file) as f:
                    first = f.readline().strip()
                    port = int(first) if first else None
            except (OSError, ValueError):
                pass
            if port is None:
                if time.monotonic() > deadline:
                    raise TimeoutError("chromium gave no DevTools port in time")
                time.sleep(0.05)

        page = None
        direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        while page is None:
            try:
                with direct.open(f"http://127.0.0.1:{port}/json/list", timeout=5) as r:
                    targets = json.load(r)
                page = next((t for t in targets if t.get("type") == "page"), None)
            except OSError:
                pass
            if page is None:
                if time.monotonic() > deadline:
                    raise TimeoutError("chromium showed no page in time")
                time.sleep(0.05)
        self.ws = WebSocket(page["webSocketDebuggerUrl"], timeout=self.timeout)
        self.devtools = DevTools(self.ws)
        for domain in ("Page", "Runtime"):
            self.devtools.call(f"{domain}.enable")
        # The page's viewport is exactly width x height, whatever the window's frame takes.
        self.devtools.call("Emulation.setDeviceMetricsOverride", {
            "width": self.width, "height": self.height, "deviceScaleFactor": 1, "mobile": False})

    def close(self):
        if self.process:
            self._end_chromium()
            self.process = None
        if self.ws:
            self.ws.close()
            self.ws = self.devtools = None
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)
            self.scratch = None

    def _end_chromium(self):
        """Asks the browser to close, then ends what is left of it: its process
        group (Popen gave it a session of its own) and the crash handlers, which
        leave that group but carry the scratch folder on their command lines."""
        if self.devtools:
            try:
                self.devtools.call("Browser.close", timeout=5)
            except (CheckError, TimeoutError, OSError):
                pass
        pgid = self.process.pid
        for sig in (None, signal.SIGTERM, signal.SIGKILL):
            if sig is not None:
                try:
                    os.killpg(pgid, sig)
                except ProcessLookupError:
                    pass
            try:
                self.process.wait(timeout=5)
                break
            except subprocess.TimeoutExpired:
                continue
        for sig in (None, signal.SIGKILL):
            for pid in self._leftovers(pgid) if sig else ():
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 5
            while self._leftovers(pgid) and time.monotonic() < deadline:
                time.sleep(0.05)
        self.leftover = self._leftovers(pgid)

    def _leftovers(self, pgid):
        return _live_processes(pgid, self.scratch)

    def log_tail(self, lines=20):
        try:
            with open(self.log_path, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except (OSError, TypeError):
            return ""

    # pages

    def open(self, path, timeout=None):
        """Loads a page of the served folder and waits for its load event."""
        timeout = timeout or self.timeout
        local = os.path.join(self.folder, urllib.parse.urlsplit(path).path.lstrip("/"))
        if not os.path.isfile(local):
            raise CheckError(f"no page {path} in {self.folder}")
        since = len(self.devtools.events)
        result = self.devtools.call("Page.navigate", {"url": urllib.parse.urljoin(self.base_url, path)},
                                    timeout=timeout)
        if result.get("errorText"):
            raise CheckError(f"cannot open {path}: {result['errorText']}")
        self.devtools.wait_event("Page.loadEventFired", timeout=timeout, since=since)

    def evaluate(self, expression, timeout=None):
        """The value of a JavaScript expression (a promise's, once it settles)."""
        timeout = timeout or self.timeout
        result = self.devtools.call("Runtime.evaluate", {
            "expression": expression, "returnByValue": True, "awaitPromise": True,
            "timeout": int(timeout * 1000)}, timeout=timeout + 1)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise JavaScriptError(f"{expression}: {text}")
        return result.get("result", {}).get("value")

    def wait_for(self, expression, timeout=10.0, interval=0.05):
        """Evaluates expression until it is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression, timeout=max(1.0, deadline - time.monotonic()))
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"not true in {timeout} s: {expression} (last {value!r})")
            time.sleep(interval)

    def errors(self):
        """Uncaught exceptions and console errors of the pages so far."""
        found = []
        for method, params in self.devtools.events:
            if method == "Runtime.exceptionThrown":
                d = params.get("exceptionDetails", {})
                found.append(d.get("exception", {}).get("description") or d.get("text"))
            elif method == "Runtime.consoleAPICalled" and params.get("type") == "error":
                found.append(" ".join(str(a.get("value", a.get("description")))
                                      for a in params.get("args", [])))
        return found

    # input

    def _key_event(self, kind, name, modifiers):
        key, code, key_code, location, text = KEYS[name]
        params = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": key_code,
                  "nativeVirtualKeyCode": key_code, "location": location, "modifiers": modifiers}
        if kind == "keyDown" and text:
            params["text"] = params["unmodifiedText"] = text
        elif kind == "keyDown":
            params["type"] = "rawKeyDown"
        self.devtools.call("Input.dispatchKeyEvent", params)

    def key_down(self, name, modifiers=0):
        self._key_event("keyDown", name, modifiers | MODIFIERS.get(name, 0))

    def key_up(self, name, modifiers=0):
        self._key_event("keyUp", name, modifiers)

    def press(self, name, modifiers=0):
        self.key_down(name, modifiers)
        self.key_up(name, modifiers)

    def click(self, x, y, count=1):
        """A left click at (x, y) of the viewport, as a person's: the page may start sound on it."""
        for kind in ("mousePressed", "mouseReleased"):
            self.devtools.call("Input.dispatchMouseEvent", {
                "type": kind, "x": x, "y": y, "button": "left", "buttons": 1 if kind == "mousePressed" else 0,
                "clickCount": count})

    # pictures

    def screenshot(self):
        result = self.devtools.call("Page.captureScreenshot", {"format": "png"}, timeout=self.timeout)
        return base64.b64decode(result["data"])


# --- the self-check ---

def _build_parity(out):
    """Builds the parity programs; returns the native samples' CRC-32, or None if skipped."""
    script = os.path.join(HERE, "fm_parity.sh")
    build = subprocess.run([script, "--build-only", out], timeout=600)
    if build.returncode == 77:
        return None
    if build.returncode != 0:
        raise CheckError("tests/web/fm_parity.sh --build-only failed")
    with tempfile.TemporaryDirectory() as scratch:
        samples = os.path.join(scratch, "native.raw")
        subprocess.run([os.path.join(out, "fm_parity_native"), samples], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        with open(samples, "rb") as f:
            return zlib.crc32(f.read())


def self_check():
    if not shutil.which("chromium"):
        print("web_check: skipped: chromium is not installed (tools/setup.sh --web installs it)")
        return 77
    out = os.path.join(ROOT, "build-web", "fm-parity")
    expected = _build_parity(out)
    if expected is None:
        print("web_check: skipped: emcc is not installed (tools/setup.sh --web installs it)")
        return 77

    passed, failed = 0, 0

    def check(name, ok, detail=""):
        nonlocal passed, failed
        print(f"{'ok' if ok else 'FAIL'} - {name}{': ' + detail if detail else ''}")
        passed, failed = passed + bool(ok), failed + (not ok)

    with tempfile.TemporaryDirectory(prefix="web-check-site-") as site:
        for name in os.listdir(os.path.join(out, "www")):
            shutil.copy(os.path.join(out, "www", name), site)
        for name in os.listdir(os.path.join(HERE, "pages")):
            shutil.copy(os.path.join(HERE, "pages", name), site)

        started = time.monotonic()
        with Browser(site, width=640, height=400,
                     extra_args=["--autoplay-policy=no-user-gesture-required"]) as b:
            b.open("parity.html")
            got = b.wait_for("window.parity && window.parity.done && window.parity", timeout=60)
            check("the page's FM core gives the native build's checksum",
                  got.get("checksum") == expected,
                  f"page {got.get('checksum', 0):08x} ({got.get('error') or 'no error'}), "
                  f"native {expected:08x}, rendered in {got.get('milliseconds', 0):.0f} ms")

            b.evaluate("window.keysSeen = []")
            b.press("a")
            b.key_down("ShiftLeft")
            b.press("Space", modifiers=8)
            b.key_up("ShiftLeft")
            b.press("NumLock")
            keys = b.wait_for("window.keysSeen.length >= 8 && window.keysSeen", timeout=10)
            want = ["down a KeyA", "up a KeyA", "down Shift ShiftLeft shift", "down   Space shift",
                    "up   Space shift", "up Shift ShiftLeft", "down NumLock NumLock", "up NumLock NumLock"]
            check("key events reach the page in order, with their codes and Shift", keys == want,
                  f"{keys}")

            png = b.screenshot()
            size = png_size(png)
            red = png_pixel(png, 20, 20)     # the page's red square covers (10..110, 10..110)
            white = png_pixel(png, 300, 300)
            check("a screenshot shows the page at the window's size",
                  size == (640, 400) and red == (255, 0, 0) and white == (255, 255, 255),
                  f"{size[0]}x{size[1]}, {red} inside the square, {white} outside")

            b.open("audio.html")
            audio = b.evaluate("probeAudio()", timeout=20)
            check("AudioContext({sampleRate: 49716}) runs at 49,716 Hz",
                  audio.get("sampleRate") == 49716, json.dumps(audio))
            check("an AudioWorklet loads from the server and runs at the context's rate",
                  audio.get("worklet") == "loaded" and audio.get("workletSampleRate") == 49716,
                  f"worklet {audio.get('worklet')}, its rate {audio.get('workletSampleRate')}")
            errors = b.errors()
            check("no page errors", not errors, "; ".join(map(str, errors)))
            pgid, scratch = b.process.pid, b.scratch
        check("chromium's processes have all ended and its scratch folder is gone",
              not b.leftover and not _live_processes(pgid, scratch) and not os.path.exists(scratch),
              f"left: {b.leftover}" if b.leftover else "")
        print(f"web_check: browser session {time.monotonic() - started:.1f} s")

    print(f"web_check: {passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(self_check())
