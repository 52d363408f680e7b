#!/usr/bin/env python3
"""Figures of the show's page in headless chromium and firefox:

  - what it weighs: each file of the folder build, the single file
    korvel.html and the archive korvel-web.zip, each as it is and gzipped;
  - click to first frame: from the click's event to the first frame put on
    the canvas, over several fresh browsers, for the folder build served and
    for korvel.html opened from the disk, in each engine;
  - the processor time at the machine's 70 frames a second: all of the
    browser's processes together (their user and system time in /proc), and
    in chromium the page's main thread (the DevTools protocol's TaskDuration),
    each as a share of one core, beside the browser idle on the page's cover.

    tools/web_measure.py [--page DIR] [--seconds S] [--loads N] [--engine E] [--picture FILE.png]

--picture writes a screenshot of the page in chromium (960x736: the picture
at 960x720 and the strip below) a little after frame 300 of a paced run, for
the docs. The page must be built (./build.sh --web). The figures depend on
the machine they are taken on; nothing here passes or fails.
"""

import argparse
import gzip
import os
import statistics
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))

import web_check  # noqa: E402
import web_show  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
FOLDER_FILES = ["index.html", "intro_page.js", "machine_worker.js", "sound_worklet.js", "intro.js", "intro.wasm"]


def cpu_seconds(browser):
    """User and system time of every process of the browser's."""
    total = 0
    for pid in browser.processes():
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / TICKS


def task_seconds(browser):
    metrics = browser.metrics()
    return metrics["TaskDuration"] if metrics else None


def start_paced(browser, from_disk=None):
    web_show.start_page(browser, web_show.Script("figures", seed=3), virtual_clock=False, from_disk=from_disk,
                        frame_list=False)


def weights(page_dir):
    rows = []
    for name in FOLDER_FILES + ["korvel.html", "korvel-web.zip"]:
        with open(os.path.join(page_dir, name), "rb") as f:
            data = f.read()
        rows.append((name, len(data), len(gzip.compress(data, 9))))
    return rows


def click_to_frame(page_dir, engine, loads, from_disk):
    times = []
    for _ in range(loads):
        with web_show.open_browser(page_dir, engine=engine) as browser:   # fresh: nothing compiled or cached
            start_paced(browser, from_disk)
            timing = browser.wait_for("intro.timing.firstFrame !== null && intro.timing", timeout=30)
            times.append(timing["firstFrame"] - timing["start"])
    return times


def cpu(page_dir, engine, seconds):
    with web_show.open_browser(page_dir, engine=engine) as browser:
        browser.open("index.html")
        browser.wait_for("intro.state === 'ready'", timeout=30)
        time.sleep(1)
        idle = measure_window(browser, seconds, lambda: 0)
        start_paced(browser)
        browser.wait_for("intro.framesPresented() > 140", timeout=30)
        busy = measure_window(browser, seconds, lambda: browser.evaluate("intro.framesPresented()"),
                              lambda: browser.evaluate("intro.drawn"))
        return idle, busy, browser.evaluate("intro.sound")


def measure_window(browser, seconds, frames, drawn=lambda: 0):
    f0, d0, t0, c0, w0 = frames(), drawn(), task_seconds(browser), cpu_seconds(browser), time.monotonic()
    time.sleep(seconds)
    f1, d1, t1, c1, w1 = frames(), drawn(), task_seconds(browser), cpu_seconds(browser), time.monotonic()
    wall = w1 - w0
    return {"fps": (f1 - f0) / wall, "draws": (d1 - d0) / wall,
            "main": None if t0 is None else 100 * (t1 - t0) / wall, "all": 100 * (c1 - c0) / wall}


def picture(page_dir, path):
    with web_show.open_browser(page_dir) as browser:
        start_paced(browser)
        browser.wait_for("intro.framesPresented() >= 300", timeout=30)
        browser.wait_for("intro.drawn > 0", timeout=5)
        with open(path, "wb") as f:
            f.write(browser.screenshot())
        print(f"web_measure: wrote {os.path.abspath(path)} (frame {browser.evaluate('intro.framesPresented()')} or so)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--page", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--engine", choices=list(web_check.ENGINES), action="append")
    parser.add_argument("--picture")
    args = parser.parse_args()
    page_dir = os.path.abspath(args.page)
    if not all(os.path.exists(os.path.join(page_dir, name)) for name in FOLDER_FILES + ["korvel.html"]):
        print(f"web_measure: no page in {page_dir}; build it with ./build.sh --web", file=sys.stderr)
        return 1
    if args.picture:
        picture(page_dir, args.picture)
        return 0

    rows = weights(page_dir)
    folder = [r for r in rows if r[0] in FOLDER_FILES]
    print("what it weighs:")
    for name, size, zipped in rows:
        print(f"  {name:18s} {size / 1024:7.1f} KB ({zipped / 1024:.1f} KB gzipped)")
    print(f"  {'the folder build':18s} {sum(r[1] for r in folder) / 1024:7.1f} KB "
          f"({sum(r[2] for r in folder) / 1024:.1f} KB gzipped, file by file)")
    for engine in args.engine or list(web_check.ENGINES):
        for label, from_disk in (("the folder build served", None), ("korvel.html from the disk", "korvel.html")):
            times = click_to_frame(page_dir, engine, args.loads, from_disk)
            print(f"{engine}: click to first frame, {label}, over {len(times)} fresh browsers: median "
                  f"{statistics.median(times):.0f} ms, longest {max(times):.0f} ms ({', '.join(f'{t:.0f}' for t in times)})")
        idle, busy, sound = cpu(page_dir, engine, args.seconds)
        main_share = lambda m: "" if m["main"] is None else f"main thread {m['main']:.1f}%, "  # noqa: E731
        print(f"{engine}: processor time over {args.seconds:g} s, as a share of one core: idle on the cover "
              f"{main_share(idle)}all its processes {idle['all']:.1f}%; the show at {busy['fps']:.1f} frames a second "
              f"({busy['draws']:.1f} canvas draws a second) {main_share(busy)}all its processes {busy['all']:.1f}%; "
              f"sound: {sound['clock']} clock at {sound['rate']} Hz, {sound['gaps']} samples missing, {sound['late']} late")
    return 0


if __name__ == "__main__":
    sys.exit(main())
