#!/usr/bin/env python3
"""The show's page in headless chromium and firefox against the native headless host.

    tests/web/web_show_test.py NATIVE_BUILD_DIR PAGE_DIR

Builds the page into PAGE_DIR (tools/build_web.sh, from the native build's
song file and fonts) and checks in each engine, each case against a native run
of the same scripted input, printing one table, the engines side by side:

  - frame for frame: the CRC and machine time of every frame, the text memory
    at the end and the exit code, on virtual time (clock=virtual), for named
    scripts and a few drawn from a fixed random seed;
  - the page paced by its own sound, as a person sees it: the first 20 s of
    rendered samples sample for sample, the text memory, and the frames up to
    the first one a busy page presented later than the native run; by the
    AudioWorklet and by a ScriptProcessor, served, and korvel.html opened from
    the disk;
  - the picture: a screenshot of the page standing at frame 300 equals the
    native 4:3 picture of frame 300 at the canvas's size (1600x1200, scale 5),
    and the canvas's own pixels equal the native 320x200 picture; the text
    screen's canvas pixels equal the native 720x400 picture;
  - keys: a key ends the credit roll, Shift held ends the closing, a key after
    the end plays the show again; touch on a 390x844 phone's viewport: a tap
    ends the roll, touching and holding ends the closing, a tap plays again;
  - the page itself: ?help, a bad query shown at once, the lights under the
    picture in a tall window, the folder build opened from the disk, nothing
    of the text screen on the console; korvel.html and korvel-web.zip.

Exit code 0 when every check passes, 1 otherwise, 77 when emscripten, a
browser or the browsers' driver cannot be installed here.
"""

import base64
import dataclasses
import functools
import gzip
import http.server
import json
import os
import random
import re
import shutil
import sys
import tempfile
import threading
import time
import zipfile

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


# The native runs of the scripts, made once for both engines: (name, wav, snapshot) -> Outcome.
NATIVE = {}


def native_run(native_dir, script, wav=False, snapshot=None):
    key = (script.name, wav, snapshot)
    if key not in NATIVE:
        NATIVE[key] = web_show.run_native(native_dir, script, wav=wav, snapshot=snapshot)
    return NATIVE[key]


def strict_case(check, browser, native_dir, script, seconds):
    native = native_run(native_dir, script, wav=seconds > 0)
    page = web_show.run_page(browser, script, virtual_clock=True, keep_seconds=seconds)
    check(f"{script.name}: every frame", *web_show.compare_frames(native, page))
    check(f"{script.name}: text memory at the end", *web_show.compare_text(native, page))
    check(f"{script.name}: exit code", native.exit_code == page.exit_code,
          f"native {native.exit_code}, page {page.exit_code}")
    check(f"{script.name}: the live region's lines at the captions' times", *web_show.compare_lines(native, page))
    if seconds:
        check(f"{script.name}: the first {seconds} s of samples",
              *web_show.compare_samples(native, page, seconds * web_show.FM_RATE))
    return page


CREDITS_KEY_SHIFT = Script("the credits, a key at frame 300, Shift at 6 s", seed=4711, key_at=(300,), shift_at=6)

# Paced by the page's sound: the worklet for the whole show's first 20 s, the ScriptProcessor
# (where a page may have no worklet) for a shorter run, and the single file opened from the
# disk, its worklet started from a Blob.
PACED_CASES = [
    ("the AudioWorklet", "worklet", WHOLE_SHOW, 20, None),
    ("a ScriptProcessor", "script", CREDITS_KEY_SHIFT, 6, None),
    ("the AudioWorklet in korvel.html from the disk", "worklet", CREDITS_KEY_SHIFT, 6, "korvel.html"),
]


def paced_case(check, browser, native_dir, player_name, player, script, seconds, from_disk):
    native = native_run(native_dir, script, wav=True)
    page = web_show.run_page(browser, script, virtual_clock=False, keep_seconds=seconds, timeout=120,
                             page=[("sound", player)] if player == "script" else [], from_disk=from_disk)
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


def busy_page_case(check, browser, native_dir):
    """The page's main thread blocked for 300 ms during the roll: the machine (in its worker) and
    the worklet go on, the tune without a gap, sample for sample."""
    script = Script("the main thread blocked for 300 ms at frame 200", seed=5, frames=450)
    native = native_run(native_dir, script, wav=True)
    web_show.start_page(browser, script, virtual_clock=False, keep_seconds=6)
    browser.wait_for("intro.framesPresented() >= 200 && intro.sound.clock === 'sound'", timeout=30)
    # The worklet tells its figures once a second: those before the block, from the second one on.
    gaps_before = browser.evaluate("intro.sound.gaps")
    blocked = browser.evaluate("(() => { const from = performance.now(), f = intro.framesPresented(); "
                               "while (performance.now() - from < 300) {} return [f, intro.framesPresented()]; })()")
    # The frames the worker presented meanwhile reach the page once its thread is free again.
    went_on = browser.wait_for(f"intro.framesPresented() > {blocked[0] + 21} && intro.framesPresented()", timeout=10)
    browser.wait_for("intro.ends.length > 0", timeout=60)
    sound = browser.evaluate("intro.sound")
    page = web_show.Outcome(frames=[], samples=web_show.samples_of(base64.b64decode(browser.evaluate("intro.samples()"))))
    seconds = 6
    ok, detail = web_show.compare_samples(native, page, seconds * web_show.FM_RATE)
    check("the main thread blocked for 300 ms in the roll: the worklet played on without a gap, the same samples",
          ok and sound["gaps"] == 0 and sound["late"] == 0 and sound["player"] == "worklet",
          f"{detail}; {sound['gaps']} samples missing ({gaps_before} of them before the block), {sound['late']} late; "
          f"frames {blocked[0]} when blocked, {went_on} after")


def canvas_rgb(browser):
    # Two animation frames on: the page's own frame callback has drawn what the run left.
    browser.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))")
    canvas = browser.evaluate("intro.canvasPixels()")
    rgba = base64.b64decode(canvas["rgba"])
    return canvas["width"], canvas["height"], bytes(v for i, v in enumerate(rgba) if i % 4 != 3)


def picture_cases(check, browser, native_dir):
    # 1600x1200: the native 4:3 picture at scale 5 is every dot five wide and six high, as the
    # page's pixelated canvas shows it; the strip of lights is below.
    browser.set_viewport(1600, 1216)
    script = Script("frame 300", seed=3, frames=300)
    native = native_run(native_dir, script, snapshot=(300, 5))
    small = native_run(native_dir, script, snapshot=(300, 1))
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
    native = native_run(native_dir, script, snapshot=("last", 1))
    web_show.run_page(browser, script, virtual_clock=True)
    browser.wait_for("intro.drawn > 0 && intro.textMode", timeout=10)
    cw, ch, pixels = canvas_rgb(browser)
    nw, nh, want = web_check.png_rgb(native.picture)
    check("the canvas's text screen is the native 720x400 picture of the closing",
          (cw, ch) == (nw, nh) == (720, 400) and pixels == want, f"canvas {cw}x{ch}, native {nw}x{nh}")


def keys_case(check, browser):
    script = Script("keys", seed=9)
    web_show.start_page(browser, script, virtual_clock=False)
    browser.wait_for("intro.framesPresented() >= 100", timeout=30)
    # The lock keys: the state flips and its light follows at once, as the keyboard's firmware did it.
    made = browser.press("CapsLock")
    caps_on = browser.wait_for("(intro.lights & 4) !== 0 && intro.lights", timeout=10)
    browser.press("CapsLock")
    caps_off = browser.wait_for("(intro.lights & 4) === 0 && String(intro.lights)", timeout=10)
    check("Caps Lock lights its light and puts it out again", caps_on & 4 and caps_off == "0",
          f"lights {caps_on:#x}, then {int(caps_off):#x}"
          + (" (the key event made by the page: WebDriver's keys have no Caps Lock)" if made else ""))
    before = browser.evaluate("intro.textMode")
    browser.press("Space")
    at_key = browser.evaluate("intro.framesPresented()")
    browser.wait_for("intro.textMode", timeout=30)
    at_text = browser.evaluate("intro.framesPresented()")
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
    again = browser.wait_for("intro.ends.length === 1 && intro.runs === 2 && intro.framesPresented() > 0 && intro.ends",
                             timeout=30)
    check("a key after the end plays the show again", again[0]["code"] == 0, f"the first run ended with {again[0]['code']}")


def console_case(check, browser, text_memory):
    """What the page wrote to the browser's console: nothing of the text screen, no terminal colours."""
    rows = {text_memory[r * 160:(r + 1) * 160:2].decode("latin-1").strip() for r in range(25)}
    rows = {row for row in rows if len(row) >= 8}
    said = [m["text"] for m in browser.messages()]
    printed = [line for line in said if "\x1b" in line or any(row in line for row in rows)]
    check("nothing of the text screen, nor a terminal's colour codes, goes to the console", rows and not printed,
          f"{len(said)} console lines, {len(printed)} of the text screen" + (f": {printed[0][:60]!r}" if printed else ""))


def cover_text(browser):
    return browser.evaluate("document.getElementById('cover').innerText")


def layout_of(browser):
    """Where the picture, the strip and the lights stand, in the viewport's pixels."""
    return browser.evaluate("""(() => {
        const box = (id) => { const r = document.getElementById(id).getBoundingClientRect();
                              return {left: r.left, top: r.top, right: r.right, bottom: r.bottom}; };
        return {screen: box('screen'), strip: box('strip'), light: box('scroll-light'),
                width: innerWidth, height: innerHeight};
    })()""")


def page_cases(check, browser, page_dir):
    """The page's own faults: its help, a bad query at once, the strip in a tall window, the
    folder build opened from the disk."""
    browser.open("index.html?help")
    state = browser.wait_for("intro.state !== 'loading' && intro.state", timeout=30)
    help_box = browser.evaluate("""(() => { const pre = document.querySelector('#cover pre');
        if (!pre) return null; const r = pre.getBoundingClientRect();
        return {text: pre.innerText, top: r.top, left: r.left, align: getComputedStyle(pre).textAlign}; })()""")
    lines = help_box["text"].splitlines() if help_box else []
    # A row's name ends where two spaces begin its words; a row may name two keys ("Alt+Pause, Ctrl+F8").
    heads = [head for line in lines if line.startswith("  ") and line.strip()
             for head in re.split(r" {2,}", line.strip())[0].split(", ")]
    wanted = {"timer-seed=N", "key-at=FRAME", "shift-at=SECONDS", "locks-on=LIST", "frames=N", "clock=virtual",
              "keep-samples=S", "frame-list", "volume=N", "help",
              "Ctrl+F9", "Alt+Pause", "Ctrl+F8", "Ctrl+F10", "Ctrl+F11", "Ctrl+F12"}
    refused = [h for h in heads if h.split("=")[0] in ("headless", "fullscreen", "wav", "dro", "trace", "record",
                                                       "snapshot", "snapshot-scale", "text-memory",
                                                       "keyboard-lights")]
    check("?help shows the page's own options and keys, a row a line, from the top of the picture",
          state == "help" and help_box and wanted <= set(heads) and not refused and help_box["top"] >= 0
          and help_box["align"] in ("left", "start"),
          f"state {state}, {len(lines)} lines, missing {sorted(wanted - set(heads))}, refused ones listed {refused}, "
          f"top at {help_box and help_box['top']}")

    # In the page's own words, and wrapped under each row's text column in a narrow box.
    window_words = [w for w in ("a window", "the window", "window's") if w in help_box["text"]] if help_box else []
    browser.set_viewport(500, 900)
    browser.wait_for("document.getElementById('cover').getBoundingClientRect().width <= 500", timeout=10)
    wrap = browser.evaluate("""(() => {
        const row = [...document.querySelectorAll('#cover pre span')].find((s) => s.textContent.startsWith('  timer-seed='));
        if (!row) return null;
        const text = row.firstChild;
        const range = document.createRange();
        range.setStart(text, 0); range.setEnd(text, text.length);
        // A line box's pieces stand at its top; the second line's first piece is where the row wraps to.
        const pieces = [...range.getClientRects()], first = Math.min(...pieces.map((r) => r.top));
        const below = pieces.filter((r) => r.top > first + 4), next = Math.min(...below.map((r) => r.top));
        const second = below.length ? Math.min(...below.filter((r) => r.top < next + 4).map((r) => r.left)) : null;
        // The row's words begin at column 28 (page_options.cpp).
        range.setStart(text, 28); range.setEnd(text, 29);
        return {wrapped: below.length > 0, second, column: range.getBoundingClientRect().left};
    })()""")
    browser.set_viewport(960, 736)
    check("?help in the page's own words, each row wrapped under its text column in a narrow box (500 px)",
          not window_words and wrap and wrap["wrapped"] and abs(wrap["second"] - wrap["column"]) < 2,
          f"window words {window_words}; the timer-seed row {wrap}")

    for query, wanted in QUERY_REFUSALS:
        browser.open("index.html?" + query)
        state = browser.wait_for("intro.state !== 'loading' && intro.state", timeout=30)
        shown = cover_text(browser)
        check(f"?{query} is refused on the cover at once, before any click",
              state == "failed" and shown.startswith(wanted) and "native" not in shown
              and all(ord(c) >= 32 or c == "\n" for c in shown),
              f"state {state}, the cover says {shown!r}")

    # Too little memory for the show: its runtime error, and what it means, on the cover.
    browser.open("index.html?memory-kb=1&clock=virtual")
    browser.wait_for("intro.state === 'ready'", timeout=30)
    browser.click(*web_show.cover_centre(browser))
    state = browser.wait_for("(intro.state === 'failed' || intro.state === 'ended') && intro.state", timeout=30)
    shown = cover_text(browser)
    check("?memory-kb=1: the show's runtime error and its meaning on the cover",
          state == "failed" and shown.startswith("korvel: the show stopped") and "Runtime error 203" in shown
          and "out of memory" in shown and "memory-kb=1" in shown, f"state {state}, the cover says {shown!r}")

    # A tall window: the strip and its lights right under the picture, not at the window's foot.
    browser.set_viewport(500, 900)
    browser.open("index.html")
    browser.wait_for("intro.state === 'ready'", timeout=30)
    at = layout_of(browser)
    hint = "turn the phone" in cover_text(browser)
    check("a tall window with a mouse is told nothing of turning it", not hint, cover_text(browser))
    check("in a tall window (500x900) the lock lights stand right under the picture",
          at["strip"]["top"] == at["screen"]["bottom"] and at["screen"]["bottom"] <= at["light"]["top"]
          < at["screen"]["bottom"] + 16 and at["screen"]["right"] - 80 < at["light"]["left"] < at["screen"]["right"],
          f"picture {at['screen']['top']:g}..{at['screen']['bottom']:g}, lights at {at['light']['top']:g}")
    browser.set_viewport(960, 736)

    browser.open_file("index.html")
    state = browser.wait_for("intro.state !== 'loading' && intro.state", timeout=30)
    shown = cover_text(browser)
    check("the folder build opened from the disk says in one line what to do instead",
          state == "failed" and "korvel.html" in shown and "tools/serve_web.sh" in shown and "\n" not in shown.strip(),
          f"the cover says {shown!r}")


# A query's part the page refuses, and the start of what the cover says.
QUERY_REFUSALS = [
    ("timer-seed=70000", "korvel: --timer-seed takes a number from 0 to 65535"),
    ("wav=a.wav", "korvel: --wav is not for a page"),
    ("frames=3&wav=a.wav", "korvel: --wav is not for a page"),
    ("fullscreen", "korvel: --fullscreen (double-click the picture) is not for a page"),
    ("fm-waveforms=0", "korvel: --fm-waveforms takes no value"),
    ("=x", "korvel: ?=x has no name"),
    ("timer-seed=3&=x", "korvel: ?=x has no name"),
    ("clock=fast", "korvel: ?clock takes virtual, not ?clock=fast"),
    ("sound=loud", "korvel: ?sound takes script or worklet, not ?sound=loud"),
    ("keep-samples=lots", "korvel: ?keep-samples takes a number of seconds up to 600"),
    ("keep-samples=600.5", "korvel: ?keep-samples takes a number of seconds up to 600"),
    ("keep-samples=5&keep-samples=6", "korvel: ?keep-samples is given twice"),
    ("volume=101", "korvel: ?volume takes a number from 0 to 100"),
    ("frame-list=yes", "korvel: ?frame-list takes no value"),
    # The page's own messages escape what they show, as the program's do, and a NUL cuts nothing.
    ("volume=5%00", "korvel: ?volume takes a number from 0 to 100, not ?volume=5\\x00"),
    ("clock=virtual%1B[31m", "korvel: ?clock takes virtual, not ?clock=virtual\\x1B[31m"),
    ("keep-samples=1%0A2", "korvel: ?keep-samples takes a number of seconds up to 600, not ?keep-samples=1\\n2"),
    ("timer-seed=3%00x", "korvel: ?timer-seed=3\\x00x holds a NUL (%00), which no option takes"),
]


def chord(browser, modifier, key):
    browser.key_down(modifier)
    browser.press(key)
    browser.key_up(modifier)


def loudest(browser, reads=6):
    """The loudest of a few readings of the level played, over about a third of a second."""
    levels = []
    for _ in range(reads):
        levels.append(browser.evaluate("intro.sound.level()"))
        time.sleep(0.05)
    return max(levels)


def host_keys_case(check, browser, native_dir):
    """The page's own keys during the roll: pause, mute, volume, quit; none of them reaches the show."""
    script = Script("host keys", seed=9)
    web_show.start_page(browser, script, virtual_clock=False, keep_seconds=4)
    browser.wait_for("intro.framesPresented() >= 70 && intro.sound.clock === 'sound'", timeout=30)
    for modifier, key, name in [("ControlLeft", "F8", "Ctrl+F8"), ("AltLeft", "Pause", "Alt+Pause")]:
        chord(browser, modifier, key)
        browser.wait_for("intro.paused", timeout=10)
        time.sleep(0.3)
        before = browser.evaluate("intro.framesPresented()")
        level = loudest(browser, reads=12)
        after = browser.evaluate("intro.framesPresented()")
        caption = browser.evaluate("document.getElementById('caption').textContent")
        chord(browser, modifier, key)
        went_on = browser.wait_for(f"!intro.paused && intro.framesPresented() > {after} + 35", timeout=10)
        sounding = loudest(browser)
        check(f"{name} pauses: no frame and no sound while paused, the caption says so; again, it goes on",
              before == after and level == 0 and caption.startswith("paused") and went_on and sounding > 0.001,
              f"frames {before} then {after}, level {level:.4f} while paused and {sounding:.4f} after, "
              f"the caption {caption!r}")
    playing = loudest(browser)
    chord(browser, "ControlLeft", "F10")
    browser.wait_for("intro.sound.muted", timeout=10)
    time.sleep(0.2)
    muted, caption = loudest(browser), browser.evaluate("document.getElementById('caption').textContent")
    chord(browser, "ControlLeft", "F10")
    time.sleep(0.2)
    unmuted = loudest(browser)
    check("Ctrl+F10 mutes the sound and turns it on again", playing > 0.001 and muted == 0 and unmuted > 0.001
          and caption.startswith("muted"), f"level {playing:.4f}, muted {muted:.4f}, again {unmuted:.4f}; {caption!r}")
    chord(browser, "ControlLeft", "F11")
    chord(browser, "ControlLeft", "F11")
    lower = browser.evaluate("[intro.sound.volume, intro.sound.gain]")
    time.sleep(0.2)
    quieter, caption = loudest(browser), browser.evaluate("document.getElementById('caption').textContent")
    chord(browser, "ControlLeft", "F12")
    higher = browser.evaluate("[intro.sound.volume, intro.sound.gain]")
    check("Ctrl+F11 turns the volume down a step of 10, Ctrl+F12 up",
          lower[0] == 80 and abs(lower[1] - 0.64) < 1e-9 and quieter > 0.0005 and caption == "volume 80" and higher[0] == 90,
          f"volume and gain {lower} (level {quieter:.4f}, caption {caption!r}), then {higher}")
    browser.wait_for(f"intro.sound.clock === 'sound' && intro.sound.kept >= {4 * web_show.FM_RATE}", timeout=30)
    page = web_show.Outcome(frames=[], samples=web_show.samples_of(base64.b64decode(browser.evaluate("intro.samples()"))))
    native = native_run(native_dir, dataclasses.replace(script, frames=300), wav=True)
    ok, detail = web_show.compare_samples(native, page, 4 * web_show.FM_RATE)
    in_roll = not browser.evaluate("intro.machineTextMode()")
    check("the host keys change neither the samples nor the show: still in the credit roll",
          ok and in_roll, detail + ("" if in_roll else "; the show left the roll"))
    chord(browser, "ControlLeft", "F9")
    ends = browser.wait_for("intro.ends.length > 0 && intro.ends", timeout=10)
    caption = browser.evaluate("document.getElementById('caption').textContent")
    check("Ctrl+F9 ends the run as the window's close does (code 0)",
          ends[0]["code"] == 0 and caption.startswith("the run has ended"), f"ends {ends}, the caption {caption!r}")


def caption_fits(browser):
    """Each caption the page may show this user, put in the strip: (name, fits, detail) rows."""
    return browser.evaluate("""(() => {
        const caption = document.getElementById('caption'), light = document.getElementById('num-light');
        const shown = caption.textContent, rows = [];
        for (const [name, text] of Object.entries(intro.captions())) {
            if (!text) continue;
            caption.textContent = text;
            const box = caption.getBoundingClientRect(), lit = light.getBoundingClientRect();
            rows.push([name, text, caption.scrollWidth <= caption.clientWidth && box.right <= lit.left,
                       Math.round(caption.scrollWidth) + ' px of ' + Math.round(caption.clientWidth) +
                       ', ends at ' + Math.round(box.right) + ', the Num light at ' + Math.round(lit.left)]);
        }
        caption.textContent = shown;
        return rows;
    })()""")


def touch_case(check, browser):
    """A phone held upright: taps and holds end the roll and the closing and play again."""
    browser.open("index.html?timer-seed=9")
    browser.wait_for("intro.state === 'ready'", timeout=30)
    shown = cover_text(browser)
    check("the cover tells a touch user what to do, and to turn the phone held upright for a larger picture",
          "tap to start" in shown and "tap to end the credits, then touch and hold" in shown
          and "turn the phone on its side" in shown, f"it says {shown!r}")
    at = layout_of(browser)
    picture = at["screen"]
    check("on a 390x844 viewport the 4:3 picture fills the width, the lights right under it",
          picture["left"] <= 1 and picture["right"] >= at["width"] - 2
          and abs((picture["bottom"] - picture["top"]) * 4 - (picture["right"] - picture["left"]) * 3) < 1
          and picture["bottom"] <= at["light"]["top"] < picture["bottom"] + 16,
          f"picture {picture['left']:g}..{picture['right']:g} x {picture['top']:g}..{picture['bottom']:g} "
          f"of {at['width']}x{at['height']}, lights at {at['light']['top']:g}")
    for name, text, fits, detail in caption_fits(browser):
        check(f"on a 390x844 viewport the caption {name!r} is worded for touch and fits the strip before the lights",
              fits and "press" not in text and "key" not in text, f"{text!r}: {detail}")
    style = browser.evaluate("(() => { const s = getComputedStyle(document.getElementById('stage')); "
                             "return [s.touchAction, s.userSelect || s.webkitUserSelect]; })()")
    x, y = (picture["left"] + picture["right"]) / 2, (picture["top"] + picture["bottom"]) / 2
    browser.tap(x, y)
    browser.wait_for("intro.framesPresented() >= 100", timeout=30)
    before = browser.evaluate("intro.textMode")
    browser.tap(x, y)
    at_tap = browser.evaluate("intro.framesPresented()")
    browser.wait_for("intro.textMode", timeout=30)
    at_text = browser.evaluate("intro.framesPresented()")
    check("a tap ends the credit roll", not before and at_text - at_tap < 300,
          f"tap at frame {at_tap}, the closing from frame {at_text}")
    browser.wait_for("intro.lights !== 0", timeout=10)
    shown = browser.evaluate("intro.showEnded")
    # Held, and dragged across the stage on the way: Shift is held as long as the touch lasts.
    browser.touch_start(x, y)
    ended = browser.wait_for("intro.showEnded && intro.touch.holding && 'ended'", timeout=10)
    for step in range(1, 6):
        browser.touch_move(x - step * 30, y + step * 60)
    still = browser.evaluate("intro.touch.holding")
    browser.touch_end()
    released = not browser.evaluate("intro.touch.holding")
    caption = browser.evaluate("document.getElementById('caption').textContent")
    check("touching and holding ends the closing: Shift held as long as the touch lasts",
          not shown and ended and still and released, f"the show {ended}, held through the drag: {still}")
    check("the final screen's caption tells a touch user to tap", caption == "the show has ended: tap to play again",
          f"it says {caption!r}")
    moved = browser.evaluate("[scrollX, scrollY, visualViewport ? visualViewport.scale : 1, "
                             "String(getSelection())]")
    check("no scrolling, zooming or selecting on the stage",
          style == ["none", "none"] and moved == [0, 0, 1, ""],
          f"touch-action {style[0]}, user-select {style[1]}; after the drag scroll ({moved[0]}, {moved[1]}), "
          f"zoom {moved[2]}, selection {moved[3]!r}")
    browser.tap(x, y)
    again = browser.wait_for("intro.ends.length === 1 && intro.runs === 2 && intro.framesPresented() > 0 && intro.ends",
                             timeout=30)
    check("a tap on the final screen plays the show again", again[0]["code"] == 0,
          f"the first run ended with {again[0]['code']}")


def build_cases(check, page_dir):
    """What ./build.sh --web leaves: the single file, and the archive for hosting sites."""
    single = os.path.join(page_dir, "korvel.html")
    with open(single, "rb") as f:
        page = f.read()
    zipped = len(gzip.compress(page, 9))
    check("korvel.html is one file under 600 KB that loads nothing beside it",
          len(page) < 600 * 1024 and b"<script src=" not in page and b"addModule(\"sound_worklet" not in page
          and all(link.startswith(b'"data:') for link in re.findall(rb'<link[^>]* href=("[^"]*")', page)),
          f"{len(page) / 1024:.0f} KB ({zipped / 1024:.0f} KB gzipped)")
    with zipfile.ZipFile(os.path.join(page_dir, "korvel-web.zip")) as archive:
        names = archive.namelist()
        inside = archive.read("index.html") if "index.html" in names else b""
    wanted = ["index.html", "korvel.webmanifest", "service_worker.js", "icons/korvel-192.png", "icons/korvel-512.png"]
    check("korvel-web.zip holds what a static host needs: korvel.html as index.html at its root, the app's manifest, "
          "icons and service worker", sorted(names) == sorted(wanted) and b'<link rel="manifest" data-href="korvel.webmanifest">' in inside
          and b'<link rel="manifest"' not in page and len(inside) - len(page) < 200, f"it holds {names}")


def app_case(check, browser, page_dir):
    """korvel-web.zip on a static host of its own, in chromium: the manifest read and installable, the service
    worker active; then with the host gone and the network off, the page loads again and plays."""
    scratch = tempfile.mkdtemp(prefix="web-app-")
    server = None
    try:
        with zipfile.ZipFile(os.path.join(page_dir, "korvel-web.zip")) as archive:
            archive.extractall(scratch)
        handler = functools.partial(web_check._QuietHandler, directory=scratch)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"http://127.0.0.1:{server.server_address[1]}/?timer-seed=3"
        browser.open_url(url)
        browser.wait_for("intro.state === 'ready'", timeout=30)
        active = browser.wait_for("navigator.serviceWorker.controller && navigator.serviceWorker.controller.state "
                                  "=== 'activated' && 'activated'", timeout=20)
        # The page links its manifest once it has seen it on the host: the browser may still be reading it.
        for _ in range(20):
            app = browser.app()
            if app and app["data"] and not app["installabilityErrors"]:
                break
            time.sleep(0.25)
        manifest = json.loads(app["data"]) if app and app["data"] else {}
        check("served, the page's manifest is read: name, icons, full-screen display; nothing keeps it from installing",
              app and not app["errors"] and app["url"].endswith("/korvel.webmanifest") and manifest.get("name") == "KORVEL"
              and manifest.get("display") == "fullscreen" and len(manifest.get("icons", [])) == 2
              and not app["installabilityErrors"], f"{app and app['errors']}; {app and app['installabilityErrors']}")
        check("served, the page's service worker is active and controls it", active == "activated", f"state {active}")
        server.shutdown()
        server.server_close()
        server = None
        browser.offline(True)
        browser.open_url(url)
        browser.wait_for("intro.state === 'ready'", timeout=30)
        browser.click(*web_show.cover_centre(browser))
        playing = browser.wait_for("intro.framesPresented() >= 140 && intro.sound.clock === 'sound' && intro.framesPresented()",
                                   timeout=30)
        check("with its host gone and the network off, the page loads again and plays, with its sound",
              playing >= 140, f"{playing} frames")
    finally:
        browser.offline(False)
        if server:
            server.shutdown()
            server.server_close()
        shutil.rmtree(scratch, ignore_errors=True)


ENGINES = list(web_check.ENGINES)


def engine_cases(table, engine, page_dir, native_dir):
    def check(name, ok, detail=""):
        table(engine, name, ok, detail)

    def guarded(name, case, *args):
        # One case that cannot go on is its own failure; the engine's other cases still run.
        try:
            return case(check, *args)
        except (web_check.CheckError, TimeoutError) as error:
            table.failed(engine, name, error)
            return None

    with web_show.open_browser(page_dir, engine=engine) as browser:
        print(f"# {engine}: {browser.version}")
        for script, seconds in STRICT_CASES + [(s, 0) for s in web_show.random_scripts(3, random.Random(20241222))]:
            page = guarded(f"{script.name}: the run", strict_case, browser, native_dir, script, seconds)
        if page and page.text_memory:
            console_case(check, browser, page.text_memory)
        guarded("keys", keys_case, browser)
        guarded("host keys", host_keys_case, browser, native_dir)
        for case in PACED_CASES:
            guarded(f"paced by {case[0]}", paced_case, browser, native_dir, *case)
        guarded("a busy page", busy_page_case, browser, native_dir)
        guarded("the page's own faults", page_cases, browser, page_dir)
        guarded("pictures", picture_cases, browser, native_dir)
        if engine == "chromium":
            guarded("the app", app_case, browser, page_dir)
        errors = browser.errors()
        check("no page errors", not errors, "; ".join(map(str, errors)))
    with web_show.open_browser(page_dir, engine=engine, width=390, height=844, touch=True) as browser:
        guarded("touch", touch_case, browser)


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
    table = web_check.EngineTable(["build"] + ENGINES)
    build_cases(lambda name, ok, detail="": table("build", name, ok, detail), page_dir)
    for engine in ENGINES:
        try:
            engine_cases(table, engine, page_dir, native_dir)
        except (web_check.CheckError, TimeoutError) as error:
            table.failed(engine, "the browser session", error)
    return table.print("web_show_test")


if __name__ == "__main__":
    sys.exit(main())
