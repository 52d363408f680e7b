#!/usr/bin/env python3
"""What the show's page costs against the floor: the bare page of
tools/web_bare/ (a canvas given one ready picture at each animation frame and
a silent AudioWorklet), in headless chromium and firefox, in alternating
paired runs, since absolute figures swing with the machine's load.

    tools/web_cost.py [--page DIR] [--pairs N] [--seconds S] [--engine E] [--query Q]

Each pair runs the bare page and the show's page (the folder build served,
paced by its sound) one after the other in fresh browsers, the order turned
at each pair. A run is clicked to start, left 2 s to settle, then measured
for S seconds (default 8): the processor time of all the browser's processes
(user and system, from /proc), and of the page's main thread (the renderer's
or content process's first thread, the busiest such process). Printed: each
pair's figures and ratios, then per engine the median ratio and its range.
--page takes a page folder (default build-web), so that an older build can be
measured the same way for a before/after figure. Nothing here passes or fails.
"""

import argparse
import os
import shutil
import signal
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))

import web_check  # noqa: E402
import web_show  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
SETTLE_SECONDS = 2


def stat_ticks(path):
    try:
        with open(path) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return 0


def is_page_process(pid):
    """A renderer (chromium) or a content process (firefox): where a page's main thread runs."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            line = f.read().replace(b"\0", b" ")
    except OSError:
        return False
    # chromium writes its processes' command lines as one string.
    return b" --type=renderer" in line or b" -contentproc" in line


def sample(browser):
    """(every process's ticks, {page process: its main thread's ticks})."""
    pids = browser.processes()
    total = sum(stat_ticks(f"/proc/{pid}/stat") for pid in pids)
    mains = {pid: stat_ticks(f"/proc/{pid}/task/{pid}/stat") for pid in pids if is_page_process(pid)}
    return total, mains


def measure(browser, seconds):
    (t0, m0), w0 = sample(browser), time.monotonic()
    time.sleep(seconds)
    (t1, m1), w1 = sample(browser), time.monotonic()
    wall = w1 - w0
    main = max((m1[pid] - m0.get(pid, m1[pid]) for pid in m1), default=0)
    return {"all": 100 * (t1 - t0) / TICKS / wall, "main": 100 * main / TICKS / wall}


def run_bare(site, engine, seconds):
    with web_show.open_browser(site, engine=engine) as browser:
        browser.open("bare/index.html")
        browser.wait_for("window.bare && bare.state === 'ready'", timeout=30)
        browser.click(480, 360)
        browser.wait_for("bare.sound !== null && bare.drawn > 0", timeout=30)
        time.sleep(SETTLE_SECONDS)
        d0 = browser.evaluate("bare.drawn")
        figures = measure(browser, seconds)
        figures["draws"] = (browser.evaluate("bare.drawn") - d0) / seconds
        return figures


def run_page(site, engine, seconds, query):
    with web_show.open_browser(site, engine=engine) as browser:
        browser.open("index.html?" + query)
        browser.wait_for("intro.state === 'ready'", timeout=30)
        browser.click(*web_show.cover_centre(browser))
        browser.wait_for("intro.state === 'running' && intro.drawn > 0", timeout=30)
        time.sleep(SETTLE_SECONDS)
        d0 = browser.evaluate("intro.drawn")
        figures = measure(browser, seconds)
        figures["draws"] = (browser.evaluate("intro.drawn") - d0) / seconds
        sound = browser.evaluate("intro.sound")
        figures["clock"] = sound["clock"]
        figures["gaps"] = sound["gaps"]
        return figures


def spread(values):
    return f"median {statistics.median(values):.2f}x (range {min(values):.2f}-{max(values):.2f})"


def main():
    # A polite kill still ends the browsers and removes the scratch folders (the with blocks).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--page", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=8)
    parser.add_argument("--engine", choices=list(web_check.ENGINES), action="append")
    parser.add_argument("--query", default="timer-seed=3", help="the show's page's query (default timer-seed=3)")
    args = parser.parse_args()
    page_dir = os.path.abspath(args.page)
    if not os.path.exists(os.path.join(page_dir, "index.html")):
        print(f"web_cost: no page in {page_dir}; build it with ./build.sh --web", file=sys.stderr)
        return 1
    missing = web_check.missing_tools(tuple(args.engine or web_check.ENGINES))
    if missing:
        print(f"web_cost: no {', '.join(missing)} (tools/setup.sh --web installs them)", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory(prefix="web-cost-") as site:
        # One served folder: the page's files, and the bare page beside them in bare/.
        # (Its folders too, but the build's objects: the app's icons, which its service worker keeps.)
        for name in os.listdir(page_dir):
            if os.path.isfile(os.path.join(page_dir, name)) or (os.path.isdir(os.path.join(page_dir, name))
                                                                and not name.startswith(".")):
                os.symlink(os.path.join(page_dir, name), os.path.join(site, name))
        shutil.copytree(os.path.join(HERE, "web_bare"), os.path.join(site, "bare"))
        for engine in args.engine or list(web_check.ENGINES):
            ratios = {"all": [], "main": []}
            for pair in range(args.pairs):
                order = ("bare", "page") if pair % 2 == 0 else ("page", "bare")
                figures = {}
                for which in order:
                    figures[which] = (run_bare(site, engine, args.seconds) if which == "bare"
                                      else run_page(site, engine, args.seconds, args.query))
                bare, page = figures["bare"], figures["page"]
                for kind in ratios:
                    ratios[kind].append(page[kind] / bare[kind] if bare[kind] else float("inf"))
                print(f"{engine} pair {pair + 1} ({' then '.join(order)}): all processes {page['all']:.1f}% / "
                      f"{bare['all']:.1f}% = {ratios['all'][-1]:.2f}x, main thread {page['main']:.1f}% / "
                      f"{bare['main']:.1f}% = {ratios['main'][-1]:.2f}x; draws a second {page['draws']:.1f} / "
                      f"{bare['draws']:.1f}; the page's clock {page['clock']}, {page['gaps']} samples missing",
                      flush=True)
            print(f"{engine}: the page against the bare page over {args.pairs} pairs of {args.seconds:g} s: "
                  f"all processes {spread(ratios['all'])}, main thread {spread(ratios['main'])}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
