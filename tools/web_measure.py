#!/usr/bin/env python3
"""Figures of the show's page in headless chromium:

  - what the page loads: each file with its bytes on the wire, and gzipped;
  - click to first frame: from the click's event to the first frame put on
    the canvas, over several fresh loads;
  - the processor time at the machine's 70 frames a second: the page's main
    thread (the DevTools protocol's TaskDuration) and all of chromium's
    processes together (their user and system time in /proc), each as a share
    of one core, beside chromium idle on an empty page.

    tools/web_measure.py [--page DIR] [--seconds S] [--loads N] [--picture FILE.png]

--picture writes a screenshot of the page (960x736: the picture at 960x720
and the strip below) a little after frame 300 of a paced run, for the README.
The page must be built (./build.sh --web). The figures depend on the machine
they are taken on; nothing here passes or fails.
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


def chromium_cpu_seconds(browser):
    """User and system time of every process of chromium's (its process group and helpers)."""
    total = 0
    for pid in web_check._live_processes(browser.process.pid, browser.scratch):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / TICKS


def task_seconds(browser):
    metrics = browser.devtools.call("Performance.getMetrics")["metrics"]
    return next(m["value"] for m in metrics if m["name"] == "TaskDuration")


def start_paced(browser, query):
    browser.open("index.html?" + query)
    browser.wait_for("intro.state === 'ready'", timeout=30)
    x, y = browser.evaluate("(() => { const r = document.getElementById('cover').getBoundingClientRect(); "
                            "return [r.left + r.width / 2, r.top + r.height / 2]; })()")
    browser.click(x, y)


def transfer(browser, page_dir):
    browser.devtools.call("Network.enable")
    browser.devtools.call("Network.setCacheDisabled", {"cacheDisabled": True})
    since = len(browser.devtools.events)
    start_paced(browser, "timer-seed=3")
    browser.wait_for("intro.frames.length > 20 && intro.sound.clock !== 'waiting'", timeout=30)
    time.sleep(0.5)
    urls, sizes = {}, {}
    for method, params in browser.devtools.events[since:]:
        if method == "Network.responseReceived":
            urls[params["requestId"]] = params["response"]["url"]
        elif method == "Network.loadingFinished":
            sizes[params["requestId"]] = params["encodedDataLength"]
    browser.devtools.call("Network.disable")
    # The audio worklet's module is fetched outside the page's network log.
    if not any(url.endswith("/sound_worklet.js") for url in urls.values()):
        urls["worklet"] = "sound_worklet.js"
        sizes["worklet"] = os.path.getsize(os.path.join(page_dir, "sound_worklet.js"))
    rows = []
    for request, url in urls.items():
        name = url.split("?")[0].rsplit("/", 1)[-1] or "index.html"
        local = os.path.join(page_dir, name)
        if not os.path.isfile(local):
            rows.append((name + " (not there)", sizes.get(request, 0), 0, 0))
            continue
        with open(local, "rb") as f:
            zipped = len(gzip.compress(f.read(), 9))
        rows.append((name, sizes.get(request, 0), os.path.getsize(local), zipped))
    return rows


def click_to_frame(page_dir, loads):
    times = []
    for _ in range(loads):
        with web_show.open_browser(page_dir) as browser:   # a fresh browser: nothing compiled or cached
            start_paced(browser, "timer-seed=3")
            timing = browser.wait_for("intro.timing.firstFrame !== null && intro.timing", timeout=30)
            times.append(timing["firstFrame"] - timing["start"])
    return times


def cpu(browser, seconds):
    browser.devtools.call("Performance.enable")
    # Chromium alone, on an empty page of the same server.
    browser.open("index.html")
    time.sleep(1)
    idle = measure_window(browser, seconds, lambda: 0)
    start_paced(browser, "timer-seed=3")
    browser.wait_for("intro.frames.length > 140", timeout=30)
    busy = measure_window(browser, seconds, lambda: browser.evaluate("intro.frames.length"),
                          lambda: browser.evaluate("intro.drawn"))
    sound = browser.evaluate("intro.sound")
    return idle, busy, sound


def measure_window(browser, seconds, frames, drawn=lambda: 0):
    f0, d0, t0, c0, w0 = frames(), drawn(), task_seconds(browser), chromium_cpu_seconds(browser), time.monotonic()
    time.sleep(seconds)
    f1, d1, t1, c1, w1 = frames(), drawn(), task_seconds(browser), chromium_cpu_seconds(browser), time.monotonic()
    wall = w1 - w0
    return {"fps": (f1 - f0) / wall, "draws": (d1 - d0) / wall,
            "main": 100 * (t1 - t0) / wall, "all": 100 * (c1 - c0) / wall}


def picture(browser, path):
    start_paced(browser, "timer-seed=3")
    browser.wait_for("intro.frames.length >= 300", timeout=30)
    browser.wait_for("intro.drawn > 0", timeout=5)
    with open(path, "wb") as f:
        f.write(browser.screenshot())
    print(f"web_measure: wrote {os.path.abspath(path)} (frame {browser.evaluate('intro.frames.length')} or so)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--page", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--picture")
    args = parser.parse_args()
    page_dir = os.path.abspath(args.page)
    if not os.path.exists(os.path.join(page_dir, "intro.wasm")):
        print(f"web_measure: no page in {page_dir}; build it with ./build.sh --web", file=sys.stderr)
        return 1
    with web_show.open_browser(page_dir) as browser:
        if args.picture:
            picture(browser, args.picture)
            return 0
        rows = transfer(browser, page_dir)
        idle, busy, sound = cpu(browser, args.seconds)
    times = click_to_frame(page_dir, args.loads)

    print("what the page loads:")
    for name, wire, size, zipped in rows:
        print(f"  {name:18s} {wire / 1024:7.1f} KB on the wire ({size / 1024:.1f} KB, {zipped / 1024:.1f} KB gzipped)")
    print(f"  {'together':18s} {sum(r[1] for r in rows) / 1024:7.1f} KB on the wire "
          f"({sum(r[2] for r in rows) / 1024:.1f} KB, {sum(r[3] for r in rows) / 1024:.1f} KB gzipped)")
    print(f"click to first frame over {len(times)} fresh loads: median {statistics.median(times):.0f} ms, "
          f"longest {max(times):.0f} ms ({', '.join(f'{t:.0f}' for t in times)})")
    print(f"processor time over {args.seconds:g} s, as a share of one core:")
    print(f"  chromium idle on the page's cover: main thread {idle['main']:.1f}%, all its processes {idle['all']:.1f}%")
    print(f"  the show at {busy['fps']:.1f} frames a second ({busy['draws']:.1f} canvas draws a second): "
          f"main thread {busy['main']:.1f}%, all its processes {busy['all']:.1f}%")
    print(f"  sound: {sound['clock']} clock at {sound['rate']} Hz, {sound['gaps']} samples missing, "
          f"{sound['late']} late")
    return 0


if __name__ == "__main__":
    sys.exit(main())
