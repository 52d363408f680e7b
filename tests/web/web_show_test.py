#!/usr/bin/env python3
"""The show in headless chromium against the native headless host.

    tests/web/web_show_test.py NATIVE_BUILD_DIR PAGE_DIR

Builds the page into PAGE_DIR (tools/build_web.sh, from the native build's
song file and fonts) and checks, each case against a native run of the same
scripted input:

  - frame for frame: the CRC and machine time of every frame, the text memory
    at the end and the exit code, on virtual time (clock=virtual), for named
    scripts and a few drawn from a fixed random seed;
  - the page paced by its own sound, as a person sees it: the first 20 s of
    rendered samples sample for sample, the text memory, and the frames up to
    the first one a busy page presented later than the native run;
  - the picture: a screenshot of the page standing at frame 300 equals the
    native 4:3 picture of frame 300 at the canvas's size (1600x1200, scale 5),
    and the canvas's own pixels equal the native 320x200 picture; the text
    screen's canvas pixels equal the native 720x400 picture;
  - keys: a key ends the credit roll, Shift held ends the closing, a key after
    the end plays the show again.

Exit code 0 when every check passes, 1 otherwise, 77 when emscripten or
chromium cannot be installed here.
"""

import base64
import os
import random
import sys

sys.dont_write_bytecode = True   # nothing left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import web_check  # noqa: E402
import web_show  # noqa: E402
from web_show import Script  # noqa: E402

WHOLE_SHOW = Script("the whole show: a key at frame 1300, Shift at 21 s", seed=3, key_at=(1300,), shift_at=21)

# Named scripts, each run on virtual time on both sides; `samples` seconds are compared too.
STRICT_CASES = [
    (WHOLE_SHOW, 20),
    (Script("the frames run out in the closing", seed=51234, key_at=(120,), frames=900), 0),
    (Script("Num and Caps Lock on, a key at frame 1, Shift at 3.5 s", seed=777, key_at=(1,), shift_at=3.5,
            locks_on="num,caps"), 0),
]


class Checks:
    def __init__(self):
        self.passed = self.failed = 0

    def __call__(self, name, ok, detail=""):
        print(f"{'ok' if ok else 'FAIL'} - {name}{': ' + detail if detail else ''}", flush=True)
        self.passed += bool(ok)
        self.failed += not ok


def strict_case(check, browser, native_dir, script, seconds):
    native = web_show.run_native(native_dir, script, wav=seconds > 0)
    page = web_show.run_page(browser, script, virtual_clock=True, keep_seconds=seconds)
    check(f"{script.name}: every frame", *web_show.compare_frames(native, page))
    check(f"{script.name}: text memory at the end", *web_show.compare_text(native, page))
    check(f"{script.name}: exit code", native.exit_code == page.exit_code,
          f"native {native.exit_code}, page {page.exit_code}")
    if seconds:
        check(f"{script.name}: the first {seconds} s of samples",
              *web_show.compare_samples(native, page, seconds * web_show.FM_RATE))


# Paced by the page's sound: the worklet for the whole show's first 20 s, the
# ScriptProcessor (where a page may have no worklet) for a shorter run.
PACED_CASES = [
    ("the AudioWorklet", "worklet", WHOLE_SHOW, 20),
    ("a ScriptProcessor", "script", Script("the credits, a key at frame 300, Shift at 6 s", seed=4711, key_at=(300,),
                                           shift_at=6), 6),
]


def paced_case(check, browser, native_dir, player_name, player, script, seconds):
    native = web_show.run_native(native_dir, script, wav=True)
    page = web_show.run_page(browser, script, virtual_clock=False, keep_seconds=seconds, timeout=120,
                             page=[("sound", player)] if player == "script" else [])
    name = f"paced by {player_name}"
    sound = page.page["sound"]
    print(f"# {name}: clock {sound['clock']}, {sound['rate']} Hz, {sound['gaps']} samples played late "
          f"or missing, {sound['late']} dropped")
    check(f"{name}: the sound played and paced the machine",
          sound["player"] == player and sound["clock"] == "sound" and sound["rate"] == web_show.FM_RATE,
          f"player {sound['player']}, clock {sound['clock']}, {sound['rate']} Hz")
    check(f"{name}: the first {seconds} s of samples", *web_show.compare_samples(native, page, seconds * web_show.FM_RATE))
    check(f"{name}: text memory at the end", *web_show.compare_text(native, page))
    apart = web_show.first_time_apart(native, page)
    limit = (apart - 1) if apart else None
    ok, detail = web_show.compare_frames(native, page, limit) if limit != 0 else (True, "no frame")
    if apart:
        detail += f" (frame {apart} came later than in the native run: the page was busy, and the clock moved up)"
    check(f"{name}: frames while the page kept up", ok, detail)


def canvas_rgb(browser):
    canvas = browser.evaluate("intro.canvasPixels()")
    rgba = base64.b64decode(canvas["rgba"])
    return canvas["width"], canvas["height"], bytes(v for i, v in enumerate(rgba) if i % 4 != 3)


def picture_cases(check, page_dir, native_dir):
    # 1600x1200: the native 4:3 picture at scale 5 is every dot five wide and six high, as the
    # page's pixelated canvas shows it; the strip of lights is below.
    script = Script("frame 300", seed=3, frames=300)
    native = web_show.run_native(native_dir, script, snapshot=(300, 5))
    small = web_show.run_native(native_dir, script, snapshot=(300, 1))
    with web_show.open_browser(page_dir, width=1600, height=1216) as browser:
        page = web_show.run_page(browser, script, virtual_clock=True)
        browser.wait_for("intro.drawn > 0 && !intro.textMode", timeout=10)
        shot = browser.screenshot()
        width, height, rgb = web_check.png_rgb(shot)
        crop = b"".join(rgb[(y * width) * 3:(y * width + 1600) * 3] for y in range(1200))
        nw, nh, want = web_check.png_rgb(native.picture)
        differing = sum(1 for i in range(0, min(len(crop), len(want)), 3) if crop[i:i + 3] != want[i:i + 3])
        check("a screenshot of the page at frame 300 is the native 4:3 picture of frame 300 at its size",
              (nw, nh) == (1600, 1200) and len(crop) == len(want) and differing == 0 and len(page.frames) == 300,
              f"native {nw}x{nh}, page {width}x{height} cropped to 1600x1200, {differing} pixels differ")
        cw, ch, pixels = canvas_rgb(browser)
        sw, sh, dots = web_check.png_rgb(small.picture)
        check("the canvas's pixels at frame 300 are the native 320x200 picture",
              (cw, ch) == (sw, sh) == (320, 200) and pixels == dots, f"canvas {cw}x{ch}, native {sw}x{sh}")

        # The text screen at the end of a run that stops in the closing: the canvas's 720x400 dots.
        script = Script("the closing at frame 900", seed=51234, key_at=(120,), frames=900)
        native = web_show.run_native(native_dir, script, snapshot=("last", 1))
        web_show.run_page(browser, script, virtual_clock=True)
        browser.wait_for("intro.drawn > 0 && intro.textMode", timeout=10)
        cw, ch, pixels = canvas_rgb(browser)
        nw, nh, want = web_check.png_rgb(native.picture)
        check("the canvas's text screen is the native 720x400 picture of the closing",
              (cw, ch) == (nw, nh) == (720, 400) and pixels == want, f"canvas {cw}x{ch}, native {nw}x{nh}")


def keys_case(check, browser):
    script = Script("keys", seed=9)
    web_show.start_page(browser, script, virtual_clock=False)
    browser.wait_for("intro.frames.length >= 100", timeout=30)
    # The lock keys: the state flips and its light follows at once, as the keyboard's firmware did it.
    browser.press("CapsLock")
    caps_on = browser.wait_for("(intro.lights & 4) !== 0 && intro.lights", timeout=10)
    browser.press("CapsLock")
    caps_off = browser.wait_for("(intro.lights & 4) === 0 && String(intro.lights)", timeout=10)
    check("Caps Lock lights its light and puts it out again", caps_on & 4 and caps_off == "0",
          f"lights {caps_on:#x}, then {int(caps_off):#x}")
    before = browser.evaluate("intro.textMode")
    browser.press("Space")
    at_key = browser.evaluate("intro.frames.length")
    browser.wait_for("intro.textMode", timeout=30)
    at_text = browser.evaluate("intro.frames.length")
    # A pass of the list is 13,425 frames; after a key the rest runs out at one frame a line.
    check("a key ends the credit roll", not before and at_text - at_key < 300,
          f"key at frame {at_key}, the closing from frame {at_text}")
    lights = browser.wait_for("intro.lights !== 0 && intro.lights", timeout=10)
    check("the closing's lock lights show on the page", lights != 0, f"lights {lights:#x}")
    shown = browser.evaluate("intro.showEnded")
    browser.key_down("ShiftLeft")
    browser.wait_for("intro.showEnded", timeout=10)
    browser.key_up("ShiftLeft")
    check("Shift held ends the closing", not shown)
    browser.press("Space")
    again = browser.wait_for("intro.ends.length === 1 && intro.runs === 2 && intro.frames.length > 0 && intro.ends",
                             timeout=30)
    check("a key after the end plays the show again", again[0]["code"] == 0, f"the first run ended with {again[0]['code']}")
    errors = browser.errors()
    check("no page errors", not errors, "; ".join(map(str, errors)))


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    native_dir, page_dir = (os.path.abspath(a) for a in sys.argv[1:])
    try:
        web_show.need_tools()
    except web_show.Skip as skip:
        print(f"web_show_test: skipped: {skip}")
        return web_show.SKIPPED
    web_show.build_page(native_dir, page_dir)
    check = Checks()
    with web_show.open_browser(page_dir) as browser:
        for script, seconds in STRICT_CASES + [(s, 0) for s in web_show.random_scripts(3, random.Random(20241222))]:
            strict_case(check, browser, native_dir, script, seconds)
        keys_case(check, browser)
        for case in PACED_CASES:
            paced_case(check, browser, native_dir, *case)
    picture_cases(check, page_dir, native_dir)
    print(f"web_show_test: {check.passed} passed, {check.failed} failed")
    return 0 if check.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
