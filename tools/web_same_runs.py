#!/usr/bin/env python3
"""Many scripted runs of the show in headless chromium (or firefox), each against a native
headless run of the same script: every frame's CRC and time, the text memory
at the end, the exit code and every rendered sample must be the same.

    tools/web_same_runs.py [--runs N] [--seed S] [--engine chromium|firefox] [--native-build DIR] [--page DIR]

The scripts (timer phase, one or two keys at frames, Shift at a time) are drawn
from S (default: a new one, printed, so a failing set can be run again). The
page is built first (tools/build_web.sh). The page runs on virtual time
(clock=virtual), as fast as it goes. Exit code 0 when every run agrees, 1
otherwise, 77 when emscripten or a browser cannot be installed.
"""

import argparse
import concurrent.futures
import os
import random
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))

import web_show  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--runs", type=int, default=50)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--native-build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--page", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--engine", default="chromium", choices=["chromium", "firefox"])
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 31)
    native_dir, page_dir = os.path.abspath(args.native_build), os.path.abspath(args.page)
    try:
        web_show.need_tools()
    except web_show.Skip as skip:
        print(f"web_same_runs: skipped: {skip}")
        return web_show.SKIPPED
    web_show.build_page(native_dir, page_dir)
    scripts = web_show.random_scripts(args.runs, random.Random(seed))
    print(f"web_same_runs: {args.runs} runs drawn from seed {seed}", flush=True)
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        natives = list(pool.map(lambda s: web_show.run_native(native_dir, s, wav=True), scripts))
    agreed, frames = 0, 0
    with web_show.open_browser(page_dir, engine=args.engine) as browser:
        for n, (script, native) in enumerate(zip(scripts, natives), 1):
            page = web_show.run_page(browser, script, virtual_clock=True, keep_seconds=600)
            results = [web_show.compare_frames(native, page), web_show.compare_text(native, page),
                       (native.exit_code == page.exit_code, f"exit {native.exit_code} / {page.exit_code}"),
                       web_show.compare_samples(native, page, len(native.samples))]
            ok = all(r[0] for r in results)
            agreed += ok
            frames += len(page.frames)
            print(f"{'ok' if ok else 'FAIL'} {n:3d} {script.name}: " + "; ".join(r[1] for r in results), flush=True)
    print(f"web_same_runs: {agreed} of {args.runs} runs the same as the native host ({frames} frames, "
          f"seed {seed}, {time.monotonic() - started:.0f} s)")
    return 0 if agreed == args.runs else 1


if __name__ == "__main__":
    sys.exit(main())
