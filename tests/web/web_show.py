"""The show's page (build-web/) against the native headless host: the same
scripted input on both, and what each made of it compared: the frames' CRCs
and times, the text memory at the end, the rendered samples, pictures.

Used by web_show_test.py (the test) and tools/web_same_runs.py (many random
runs). Standard library only, beside web_check.py.
"""

import array
import base64
import dataclasses
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import web_check  # noqa: E402

FM_RATE = 49716
PIT_HZ = 1193182
SKIPPED = 77


class Skip(Exception):
    """What the checks need cannot be had here (no emscripten, no browser)."""


@dataclasses.dataclass
class Script:
    """A run's scripted input, as the native host options name it."""
    name: str
    seed: int
    key_at: tuple = ()             # frames
    shift_at: float = None         # seconds
    frames: int = None
    locks_on: str = None           # "num,caps"

    def options(self):
        pairs = [("timer-seed", str(self.seed))]
        pairs += [("key-at", str(k)) for k in self.key_at]
        if self.shift_at is not None:
            pairs.append(("shift-at", f"{self.shift_at:g}"))
        if self.frames is not None:
            pairs.append(("frames", str(self.frames)))
        if self.locks_on:
            pairs.append(("locks-on", self.locks_on))
        return pairs

    def arguments(self):
        args = []
        for name, value in self.options():
            args += [f"--{name}", value]
        return args

    def query(self, virtual_clock, keep_seconds=0, page=(), frame_list=True):
        pairs = self.options() + list(page)
        if frame_list:
            pairs.append(("frame-list", ""))
        if virtual_clock:
            pairs.append(("clock", "virtual"))
        if keep_seconds:
            pairs.append(("keep-samples", f"{keep_seconds:g}"))
        return urllib.parse.urlencode(pairs)


@dataclasses.dataclass
class Outcome:
    """What one side made of a script."""
    frames: list                   # (crc, machine time) per frame, from frame 1
    text_memory: bytes = None      # the 4,000 bytes, when the run ended in text mode
    samples: array.array = None    # 16-bit mono at 49,716 Hz
    exit_code: int = None
    picture: bytes = None          # a PNG, when one was asked for
    page: dict = None              # the page's own figures
    cues: list = None              # the credit lines on screen: (start in ms, text), as the captions have them
    region: list = None            # the live region's texts, change by change (the page's, as an observer saw them)


def random_scripts(count, rng):
    """Scripts with random timer phases, keys and Shift times, each ending by itself."""
    scripts = []
    for _ in range(count):
        seed = rng.randrange(65536)
        keys = tuple(sorted(rng.sample(range(1, 700), rng.randint(1, 2))))
        shift = round(rng.uniform(0.5, 14.0), 2)
        scripts.append(Script(f"random: seed {seed}, keys at {list(keys)}, Shift at {shift} s",
                              seed=seed, key_at=keys, shift_at=shift))
    return scripts


# --- preparing ---

def need_tools():
    """emcc, both browsers and their driver, installed through tools/setup.sh --web when
    missing; Skip when they cannot be."""
    def missing():
        return (["emcc"] if not shutil.which("emcc") else []) + web_check.missing_tools()

    if missing():
        try:
            setup = subprocess.run([os.path.join(ROOT, "tools", "setup.sh"), "--web"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=1800)
            said = (setup.stderr.strip().splitlines() or ["no message"])[-1]
        except (OSError, subprocess.TimeoutExpired) as error:
            said = str(error)
        if missing():
            raise Skip(f"{', '.join(missing())} cannot be installed here (tools/setup.sh --web: {said})")


def build_page(native_dir, page_dir):
    """Builds the page into page_dir from the native build in native_dir."""
    env = dict(os.environ, NATIVE_BUILD_DIR=native_dir, WEB_OUT_DIR=page_dir)
    build = subprocess.run([os.path.join(ROOT, "tools", "build_web.sh")], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=1800)
    if build.returncode != 0:
        raise web_check.CheckError("tools/build_web.sh failed:\n" + build.stdout[-3000:])


# --- the native side ---

def run_native(native_dir, script, wav=False, snapshot=None, timeout=300):
    """The script on the native headless host. snapshot: (frame or "last", scale) for a picture."""
    with tempfile.TemporaryDirectory(prefix="web-show-native-") as scratch:
        trace, memory, sound, captions = (os.path.join(scratch, n) for n in ("trace.txt", "text.bin", "sound.wav", "lines.vtt"))
        args = [os.path.join(native_dir, "intro"), "--headless", "--trace", trace, "--text-memory", memory,
                "--captions", captions]
        args += script.arguments()
        if wav:
            args += ["--wav", sound]
        picture = os.path.join(scratch, "picture.png")
        if snapshot:
            args += ["--snapshot", f"{snapshot[0]}={picture}", "--snapshot-scale", str(snapshot[1])]
        # The song file is in the build's folder, the machine's current one.
        run = subprocess.run(args, cwd=native_dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True, timeout=timeout)
        if run.returncode == 1 and "no text memory" in run.stderr:
            # A run that ends in graphics mode has no text memory, and a failed run names none of its files.
            args.remove("--text-memory")
            args.remove(memory)
            run = subprocess.run(args, cwd=native_dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 text=True, timeout=timeout)
            run.returncode = 1
        frames = []
        with open(trace) as f:
            for line in f:
                if line.startswith("frame "):
                    _, _, time, crc = line.split()
                    frames.append((int(crc, 16), int(time)))
        outcome = Outcome(frames=frames, exit_code=run.returncode)
        if os.path.exists(captions):
            with open(captions) as f:
                cues = cues_of(f.read())
                outcome.cues = [(start, text) for start, _, text in cues]
                outcome.region = region_texts(cues)
        if os.path.exists(memory):
            with open(memory, "rb") as f:
                outcome.text_memory = f.read()
        if wav:
            with open(sound, "rb") as f:
                outcome.samples = samples_of(f.read()[44:])
        if snapshot and os.path.exists(picture):
            with open(picture, "rb") as f:
                outcome.picture = f.read()
        return outcome


def cues_of(vtt):
    """The cues of a WebVTT file as (start, end in milliseconds, text)."""
    def ms(stamp):
        h, m, s = stamp.split(":")
        return (int(h) * 60 + int(m)) * 60000 + round(float(s) * 1000)
    cues = []
    for block in vtt.split("\n\n")[1:]:
        head, _, text = block.strip("\n").partition("\n")
        start, end = head.split(" --> ")
        cues.append((ms(start), ms(end), text))
    return cues


def region_texts(cues):
    """What a live region that reads out each new line (the bottom one) shows, change by change, for these cues:
    a line that comes is read, lines that go leave the region as it was, and none on screen empty it."""
    texts, before = [], None
    for start, end, text in cues:
        lines = text.split("\n")
        if before and before[1] < start:
            texts.append("")
            before = None
        if not (before and before[2].split("\n")[:len(lines)] == lines):
            texts.append(lines[-1])
        before = (start, end, text)
    # Whether the last lines left before the run's end the cues cannot say.
    while texts and texts[-1] == "":
        texts.pop()
    return texts


def samples_of(data):
    samples = array.array("h")
    samples.frombytes(data)
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


# --- the page's side ---

def open_browser(page_dir, engine="chromium", width=960, height=736, touch=False):
    """A browser on the page's folder; the page's picture is then (width)x(height - 16) at (0, 0), the strip below."""
    return web_check.Browser(page_dir, engine=engine, width=width, height=height, timeout=60, touch=touch)


def cover_centre(browser):
    return browser.evaluate("(() => { const r = document.getElementById('cover').getBoundingClientRect(); "
                            "return [r.left + r.width / 2, r.top + r.height / 2]; })()")


# Keeps every text the live region is given, as a screen reader would be told it.
WATCH_REGION = ("(() => { const region = document.getElementById('lines'); window.regionTexts = []; "
                "new MutationObserver(records => { for (const r of records) "
                "window.regionTexts.push(r.addedNodes.length ? r.addedNodes[0].data : ''); })"
                ".observe(region, {childList: true}); })()")


def start_page(browser, script, virtual_clock, keep_seconds=0, page=(), from_disk=None, frame_list=True):
    """page: the page's own parameters besides clock and keep-samples, as (name, value) pairs;
    from_disk: a page file of the folder opened from the disk (file://) instead of index.html served;
    frame_list: each frame's CRC and time kept for intro.frames (the page makes none without)."""
    query = script.query(virtual_clock, keep_seconds, page, frame_list)
    if from_disk:
        browser.open_file(from_disk, query)
    else:
        browser.open("index.html?" + query)
    browser.wait_for("intro.state === 'ready'", timeout=30)
    browser.evaluate(WATCH_REGION)
    # The cover's click: the person's gesture that lets the page start sound.
    browser.click(*cover_centre(browser))


def run_page(browser, script, virtual_clock, keep_seconds=0, timeout=120, page=(), from_disk=None):
    """The script on the page, to its end; after the show's own end a key is pressed, as a person would."""
    start_page(browser, script, virtual_clock, keep_seconds, page, from_disk)
    browser.wait_for("intro.state === 'ended' || intro.state === 'failed'", timeout=timeout)
    figures = browser.evaluate("({state: intro.state, message: intro.message, showEnded: intro.showEnded, "
                               "frames: intro.frames, times: intro.frameTimes, lines: intro.lines, region: window.regionTexts, "
                               "polite: document.getElementById('lines').getAttribute('aria-live'), sound: intro.sound, "
                               "timing: intro.timing, textMode: intro.machineTextMode(), runs: intro.runs})")
    if figures["state"] == "failed":
        raise web_check.CheckError(f"the page failed: {figures['message']}")
    outcome = Outcome(frames=list(zip(figures["frames"], figures["times"])), page=figures)
    if figures["textMode"]:
        outcome.text_memory = base64.b64decode(browser.evaluate("intro.textMemory()"))
    if keep_seconds:
        outcome.samples = samples_of(base64.b64decode(browser.evaluate("intro.samples()")))
    if figures["showEnded"]:
        browser.press("Space")
    ends = browser.wait_for("intro.ends.length > 0 && intro.ends", timeout=10)
    outcome.exit_code = ends[0]["code"]
    return outcome


# --- comparing ---

def compare_frames(native, page, limit=None):
    """(ok, detail): the same CRC and time for every frame (the first `limit`, when given)."""
    n, p = native.frames[:limit] if limit else native.frames, page.frames[:limit] if limit else page.frames
    for i, (a, b) in enumerate(zip(n, p)):
        if a != b:
            return False, (f"frame {i + 1}: native crc {a[0]:08x} at {a[1]}, "
                           f"page crc {b[0]:08x} at {b[1]}")
    if len(n) != len(p):
        return False, f"{len(n)} native frames, {len(p)} on the page"
    return True, f"{len(n)} frames"


def compare_lines(native, page):
    """(ok, detail): the page's live region took the lines at the captions' times."""
    on_page = [((int(t) * 1000 + PIT_HZ // 2) // PIT_HZ, lines) for t, lines, _ in page.page["lines"] if lines]
    if on_page != native.cues:
        apart = next((i for i, (a, b) in enumerate(zip(native.cues, on_page)) if a != b), min(len(on_page), len(native.cues)))
        return False, (f"{len(native.cues)} cues, {len(on_page)} changes on the page; the first apart: "
                       f"{native.cues[apart:apart + 1]} against {on_page[apart:apart + 1]}")
    if page.page["polite"] != "polite":
        return False, f"the region is aria-live={page.page['polite']!r}"
    seen = list(page.page["region"] or [])
    while seen and seen[-1] == "":
        seen.pop()
    page.page["region"] = seen
    if seen != native.region:
        apart = next((i for i, (a, b) in enumerate(zip(native.region, page.page["region"])) if a != b),
                     min(len(native.region), len(page.page["region"])))
        return False, (f"the region's texts differ at change {apart}: {native.region[apart:apart + 2]} expected, "
                       f"{page.page['region'][apart:apart + 2]} seen")
    return True, f"{len(on_page)} sets of lines, {len(native.region)} texts read out"


def first_time_apart(native, page):
    """The first frame (from 1) that the two present at different machine times; None if none."""
    for i, (a, b) in enumerate(zip(native.frames, page.frames)):
        if a[1] != b[1]:
            return i + 1
    return None


def compare_samples(native, page, count):
    """(ok, detail): the first `count` samples equal, sample for sample."""
    n, p = native.samples[:count], page.samples[:count]
    if len(n) < count or len(p) < count:
        return False, f"too few samples: {len(n)} native, {len(p)} on the page, {count} wanted"
    if n == p:
        return True, f"{count} samples ({count / FM_RATE:g} s), sample for sample"
    first = next(i for i, (a, b) in enumerate(zip(n, p)) if a != b)
    differing = sum(1 for a, b in zip(n, p) if a != b)
    return False, f"{differing} of {count} samples differ, the first at {first} ({n[first]} native, {p[first]} page)"


def compare_text(native, page):
    if native.text_memory is None or page.text_memory is None:
        return False, (f"no text memory: native {'has' if native.text_memory else 'has none'}, "
                       f"page {'has' if page.text_memory else 'has none'}")
    if native.text_memory != page.text_memory:
        first = next(i for i, (a, b) in enumerate(zip(native.text_memory, page.text_memory)) if a != b)
        return False, f"text memory differs first at byte {first} (row {first // 160}, column {first % 160 // 2})"
    return True, "4,000 bytes"
