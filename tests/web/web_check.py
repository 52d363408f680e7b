#!/usr/bin/env python3
"""Drives Debian's chromium and firefox-esr, headless, for checks of pages
that this project builds: through browser_driver.js (puppeteer-core from npm,
tests/web/package.json; the DevTools protocol for chromium, WebDriver BiDi for
firefox). Otherwise the standard library only.

    with Browser(folder, engine="firefox") as b:  # serves folder on 127.0.0.1, starts the browser
        b.open("index.html")               # waits for the page's load event
        b.open_file("korvel.html")         # the same from the disk (file://)
        b.evaluate("1 + 1")                # -> 2 (promises are awaited)
        b.wait_for("window.ready === true", timeout=10)
        b.press("Space"); b.key_down("ShiftLeft"); b.key_up("ShiftLeft")
        b.click(100, 50)                   # a left click, as a person's
        b.tap(100, 50); b.touch_start(100, 50); b.touch_end()   # with touch=True
        png = b.screenshot()               # PNG bytes; png_size(png), png_pixel(png, x, y)

Every wait has a time limit; leaving the block ends the browser (its process
groups), stops the server and removes the browser's temporary profile,
whichever way it is left.

Run as a program, it checks itself in both engines on a page that loads the
FM core's parity program built for the web (tests/web/fm_parity.sh) and
compares its checksum with the native build's; it also tries keys, a
screenshot and Web Audio. Exit code 0 when every check passes, 1 otherwise,
77 when a browser, node, puppeteer-core or emcc is missing.
"""

import base64
import functools
import http.server
import json
import queue
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


class CheckError(Exception):
    """A page, the browser or the protocol did not do what was asked."""


class JavaScriptError(CheckError):
    """Evaluated JavaScript threw."""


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


ENGINES = {"chromium": "/usr/bin/chromium", "firefox": "/usr/bin/firefox-esr"}
DRIVER = os.path.join(HERE, "browser_driver.js")


def missing_tools(engines=tuple(ENGINES)):
    """What the browser checks need and this machine lacks, as words for a message."""
    missing = [f"{engine} ({path})" for engine, path in ENGINES.items()
               if engine in engines and not os.path.exists(path)]
    if not shutil.which("node"):
        missing.append("node")
    if "firefox" in engines and not shutil.which("pulseaudio"):
        missing.append("pulseaudio")
    if not os.path.isdir(os.path.join(HERE, "node_modules", "puppeteer-core")):
        missing.append("puppeteer-core (tests/web/node_modules)")
    return missing


class Browser:
    """Serves a folder on 127.0.0.1 and opens its pages in a headless browser,
    chromium or firefox, through browser_driver.js (puppeteer-core)."""

    def __init__(self, folder, engine="chromium", width=800, height=600, timeout=30.0, touch=False):
        if engine not in ENGINES:
            raise CheckError(f"no browser engine {engine}")
        self.folder, self.engine, self.width, self.height = folder, engine, width, height
        self.timeout, self.touch = timeout, touch
        self.server = self.process = None
        self.scratch = self.log_path = None
        self.browser_pid = None
        self.sound_server = None
        self.version = ""
        self.leftover = []    # processes of the browser's that would not end (none, normally)
        self._lines = queue.Queue()
        self._next_id = 0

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
        missing = missing_tools((self.engine,))
        if missing:
            raise CheckError(f"cannot drive {self.engine}: no {', '.join(missing)} (tools/setup.sh --web installs them)")
        handler = functools.partial(_QuietHandler, directory=self.folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base_url = f"http://127.0.0.1:{self.server.server_address[1]}/"

        # One temporary folder holds the profile and everything the browser would
        # otherwise keep in the home folder (crash reports, caches).
        self.scratch = tempfile.mkdtemp(prefix="web-check-")
        profile = os.path.join(self.scratch, "profile")
        home = os.path.join(self.scratch, "home")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), TMPDIR=self.scratch)
        for folder in (profile, env["XDG_CONFIG_HOME"], env["XDG_CACHE_HOME"], env["XDG_DATA_HOME"]):
            os.makedirs(folder)
        self.log_path = os.path.join(self.scratch, "browser.log")
        if self.engine == "firefox":
            env["PULSE_SERVER"] = self._start_sound_server(env)
        args = ["node", DRIVER, self.engine, str(self.width), str(self.height), "1" if self.touch else "0", profile]
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                                            env=env, start_new_session=True, text=True, bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()
        ready = self._answer(lambda m: "ready" in m, self.timeout, "the browser's start")
        if not ready["ready"]:
            raise CheckError(f"{self.engine} did not start: {ready.get('error')}")
        self.browser_pid, self.version = ready["pid"], ready["version"]

    def _start_sound_server(self, env):
        """A sound server of the browser's own, PulseAudio with a sink that plays to nothing in
        real time: firefox runs an AudioContext only on a sound device, and a test machine has
        none (chromium's headless mode has a device of its own). Returns its address."""
        runtime = os.path.join(self.scratch, "pulse")
        os.makedirs(runtime, mode=0o700)
        socket_path = os.path.join(runtime, "native")
        with open(os.path.join(self.scratch, "pulse.log"), "wb") as log:
            self.sound_server = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                 "--disable-shm", "--log-target=stderr", "-L", "module-null-sink sink_name=nothing",
                 "-L", f"module-native-protocol-unix auth-anonymous=1 socket={socket_path}"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True,
                env=dict(env, XDG_RUNTIME_DIR=runtime))
        deadline = time.monotonic() + self.timeout
        while not os.path.exists(socket_path):
            if self.sound_server.poll() is not None:
                raise CheckError(f"pulseaudio ended at start (code {self.sound_server.returncode})")
            if time.monotonic() > deadline:
                raise TimeoutError("pulseaudio made no socket in time")
            time.sleep(0.05)
        return f"unix:{socket_path}"

    def _end_sound_server(self):
        if self.sound_server:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(self.sound_server.pid, sig)
                except (ProcessLookupError, PermissionError):
                    pass
                try:
                    self.sound_server.wait(timeout=5)
                    break
                except subprocess.TimeoutExpired:
                    continue
            self.sound_server = None

    def _read(self):
        for line in self.process.stdout:
            try:
                self._lines.put(json.loads(line))
            except ValueError:
                pass
        self._lines.put(None)

    def _answer(self, wanted, timeout, what):
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError(f"{what}: no answer from {self.engine} in {timeout:g} s")
            try:
                message = self._lines.get(timeout=remaining)
            except queue.Empty:
                continue
            if message is None:
                raise CheckError(f"{what}: the browser's driver ended: {self.log_tail()}")
            if wanted(message):
                return message

    def call(self, op, timeout=None, **args):
        """One operation of browser_driver.js; its value."""
        timeout = timeout or self.timeout
        self._next_id += 1
        request_id = self._next_id
        try:
            self.process.stdin.write(json.dumps({"id": request_id, "op": op, "timeout": timeout, **args}) + "\n")
            self.process.stdin.flush()
        except (OSError, ValueError) as error:
            raise CheckError(f"{op}: the browser's driver has gone ({error}): {self.log_tail()}") from None
        answer = self._answer(lambda m: m.get("id") == request_id, timeout + 5, op)
        if "error" in answer:
            raise CheckError(f"{self.engine}: {op}: {answer['error']}")
        return answer["value"]

    def close(self):
        if self.process:
            self._end_browser()
            self.process = None
        self._end_sound_server()
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)
            self.scratch = None

    def _end_browser(self):
        """Asks the browser to close, then ends what is left of it: the driver's
        process group, the browser's (puppeteer starts it in a group of its own)
        and any process that carries the scratch folder on its command line."""
        if self.process.poll() is None:
            try:
                self.call("close", timeout=10)
            except (CheckError, TimeoutError):
                pass
        groups = [self.process.pid] + ([self.browser_pid] if self.browser_pid else [])
        for sig in (None, signal.SIGTERM, signal.SIGKILL):
            if sig is not None:
                for group in groups:
                    try:
                        os.killpg(group, sig)
                    except (ProcessLookupError, PermissionError):
                        pass
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                continue
            if not any(self._leftovers(group) for group in groups):
                break
        for pid in [p for group in groups for p in self._leftovers(group)]:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 5
        while any(self._leftovers(group) for group in groups) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.leftover = [p for group in groups for p in self._leftovers(group)]
        for stream in (self.process.stdin, self.process.stdout):
            try:
                stream.close()
            except OSError:
                pass

    def _leftovers(self, pgid):
        return _live_processes(pgid, self.scratch)

    def processes(self):
        """Every live process of the browser's."""
        found = set(_live_processes(self.browser_pid, self.scratch)) if self.browser_pid else set()
        return sorted(found)

    def log_tail(self, lines=20):
        try:
            with open(self.log_path, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except (OSError, TypeError):
            return ""

    # pages

    def open(self, path, timeout=None):
        """Loads a page of the served folder and waits for its load event."""
        local = os.path.join(self.folder, urllib.parse.urlsplit(path).path.lstrip("/"))
        if not os.path.isfile(local):
            raise CheckError(f"no page {path} in {self.folder}")
        self.call("open", timeout=timeout, url=urllib.parse.urljoin(self.base_url, path))

    def open_url(self, url, timeout=None):
        """Loads a page by its whole address (another server's) and waits for its load event."""
        self.call("open", timeout=timeout, url=url)

    def app(self):
        """Chromium: {url, errors, data, installabilityErrors} of the page's manifest; None elsewhere."""
        return self.call("app")

    def offline(self, on):
        self.call("offline", on=on)

    def open_file(self, path, query="", timeout=None):
        """Loads a page of the folder from the disk (file://), as a person opening the file does."""
        local = os.path.abspath(os.path.join(self.folder, path))
        if not os.path.isfile(local):
            raise CheckError(f"no page {path} in {self.folder}")
        url = "file://" + urllib.parse.quote(local) + (f"?{query}" if query else "")
        self.call("open", timeout=timeout, url=url)

    def evaluate(self, expression, timeout=None):
        """The value of a JavaScript expression (a promise's, once it settles)."""
        try:
            return self.call("evaluate", timeout=timeout, expression=expression)
        except CheckError as error:
            raise JavaScriptError(f"{expression}: {error}") from None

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

    def messages(self):
        """The page's console lines and uncaught errors so far: [{type, text}]."""
        return self.call("messages")

    def errors(self):
        """Uncaught exceptions and console errors of the pages so far."""
        # The browser asks every page for an icon; a page without one is no error of its own.
        return [m["text"] for m in self.messages() if m["type"] in ("error", "pageerror")
                and not m.get("url", "").endswith("/favicon.ico")]

    # input

    def key_down(self, name):
        """A key by its KeyboardEvent.code; True when the page made the event itself (see browser_driver.js)."""
        return self.call("key", kind="down", name=name)["synthetic"]

    def key_up(self, name):
        return self.call("key", kind="up", name=name)["synthetic"]

    def press(self, name):
        return self.call("key", kind="press", name=name)["synthetic"]

    def click(self, x, y):
        """A left click at (x, y) of the viewport, as a person's: the page may start sound on it."""
        self.call("click", x=x, y=y)

    def touch_start(self, x, y):
        self.call("touch", kind="start", x=x, y=y)

    def touch_move(self, x, y):
        self.call("touch", kind="move", x=x, y=y)

    def touch_end(self):
        self.call("touch", kind="end", x=0, y=0)

    def tap(self, x, y):
        self.call("touch", kind="tap", x=x, y=y)

    def set_viewport(self, width, height, touch=None):
        self.width, self.height = width, height
        self.touch = self.touch if touch is None else touch
        self.call("viewport", width=width, height=height, touch=self.touch)

    # pictures

    def screenshot(self):
        return base64.b64decode(self.call("screenshot", timeout=max(self.timeout, 60)))

    def metrics(self):
        """chromium's page metrics (TaskDuration: the main thread's busy seconds); None in firefox."""
        return self.call("metrics")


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


class EngineTable:
    """Checks made in each engine, printed as they come and at the end as one
    table: a row a check, by name, the engines side by side."""

    def __init__(self, engines):
        self.engines = list(engines)
        self.rows = {}        # name -> {engine: (ok, detail)}, in the order first seen

    def __call__(self, engine, name, ok, detail=""):
        print(f"{'ok' if ok else 'FAIL'} - [{engine}] {name}{': ' + detail if detail else ''}", flush=True)
        self.rows.setdefault(name, {})[engine] = (bool(ok), detail)

    def failed(self, engine, name, error):
        self(engine, name, False, f"{type(error).__name__}: {error}")

    def counts(self):
        results = [r for row in self.rows.values() for r in row.values()]
        return sum(ok for ok, _ in results), sum(not ok for ok, _ in results)

    def print(self, program):
        width = min(100, max((len(name) for name in self.rows), default=10))
        print(f"\n{'':{width}}  " + "  ".join(f"{engine:9s}" for engine in self.engines))
        for name, row in self.rows.items():
            cells = []
            for engine in self.engines:
                ok, _ = row.get(engine, (None, ""))
                cells.append(f"{'-' if ok is None else 'ok' if ok else 'FAIL':9s}")
            print(f"{name[:width]:{width}}  " + "  ".join(cells))
        passed, failed = self.counts()
        print(f"{program}: {passed} passed, {failed} failed")
        return 0 if failed == 0 else 1


def self_check():
    missing = missing_tools()
    if missing:
        print(f"web_check: skipped: no {', '.join(missing)} (tools/setup.sh --web installs them)")
        return 77
    out = os.path.join(ROOT, "build-web", "fm-parity")
    expected = _build_parity(out)
    if expected is None:
        print("web_check: skipped: emcc is not installed (tools/setup.sh --web installs it)")
        return 77

    table = EngineTable(ENGINES)
    with tempfile.TemporaryDirectory(prefix="web-check-site-") as site:
        for name in os.listdir(os.path.join(out, "www")):
            shutil.copy(os.path.join(out, "www", name), site)
        for name in os.listdir(os.path.join(HERE, "pages")):
            shutil.copy(os.path.join(HERE, "pages", name), site)
        for engine in ENGINES:
            started = time.monotonic()
            try:
                session_check(table, engine, site, expected)
            except (CheckError, TimeoutError) as error:
                table.failed(engine, "the browser session", error)
            print(f"web_check: {engine} session {time.monotonic() - started:.1f} s")
    return table.print("web_check")


def session_check(table, engine, site, expected):
    def check(name, ok, detail=""):
        table(engine, name, ok, detail)

    with Browser(site, engine=engine, width=640, height=400) as b:
        b.open("parity.html")
        got = b.wait_for("window.parity && window.parity.done && window.parity", timeout=60)
        check("the page's FM core gives the native build's checksum",
              got.get("checksum") == expected,
              f"page {got.get('checksum', 0):08x} ({got.get('error') or 'no error'}), "
              f"native {expected:08x}, rendered in {got.get('milliseconds', 0):.0f} ms")

        b.evaluate("window.keysSeen = []")
        b.press("a")
        b.key_down("ShiftLeft")
        b.press("Space")
        b.key_up("ShiftLeft")
        made = b.press("NumLock")
        keys = b.wait_for("window.keysSeen.length >= 8 && window.keysSeen", timeout=10)
        want = ["down a KeyA", "up a KeyA", "down Shift ShiftLeft shift", "down   Space shift",
                "up   Space shift", "up Shift ShiftLeft", "down NumLock NumLock", "up NumLock NumLock"]
        check("key events reach the page in order, with their codes and Shift", keys == want,
              f"{keys}" + (" (Num Lock made by the page: WebDriver has no lock keys)" if made else ""))

        png = b.screenshot()
        size = png_size(png)
        red = png_pixel(png, 20, 20)     # the page's red square covers (10..110, 10..110)
        white = png_pixel(png, 300, 300)
        check("a screenshot shows the page at the window's size",
              size == (640, 400) and red == (255, 0, 0) and white == (255, 255, 255),
              f"{size[0]}x{size[1]}, {red} inside the square, {white} outside")

        b.open("audio.html")
        b.click(10, 10)   # a person's gesture: browsers start sound only after one
        audio = b.evaluate("probeAudio()", timeout=20)
        check("AudioContext({sampleRate: 49716}) runs at 49,716 Hz",
              audio.get("sampleRate") == 49716, json.dumps(audio))
        check("an AudioWorklet loads from the server and runs at the context's rate",
              audio.get("worklet") == "loaded" and audio.get("workletSampleRate") == 49716,
              f"worklet {audio.get('worklet')}, its rate {audio.get('workletSampleRate')}")
        errors = b.errors()
        check("no page errors", not errors, "; ".join(map(str, errors)))
        groups, scratch = (b.process.pid, b.browser_pid), b.scratch
    check("the browser's processes have all ended and its scratch folder is gone",
          not b.leftover and not any(_live_processes(g, scratch) for g in groups) and not os.path.exists(scratch),
          f"left: {b.leftover}" if b.leftover else "")


if __name__ == "__main__":
    sys.exit(self_check())
