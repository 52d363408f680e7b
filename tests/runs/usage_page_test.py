#!/usr/bin/env python3
"""The usage page names every host option the program takes, every window key
and every exit code it gives, and the sizes the help gives an option ("from
320x256 to 7680x4320"); the README names every window key.

  usage_page_test.py INTRO SONG_FILE USAGE_PAGE [README]

The options and the keys come from `INTRO --help` (its keys from the host keys'
table); the exit codes from runs of INTRO that end each way. The page must have
a row for each in its option table, its window's table and its exit code table
(the first cell of a table row under "## Host options", "## The window" and
"## Exit codes"); the README must name each key.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def table_first_cells(page, heading):
    """The first cells of the table rows in the section under `heading`."""
    cells, inside = [], False
    for line in page.splitlines():
        if line.startswith("## "):
            inside = line.strip() == heading
        elif inside and line.startswith("|") and not line.startswith("|---"):
            cells.append(line.split("|")[1].strip())
    return cells


def help_options(intro):
    text = subprocess.run([intro, "--help"], capture_output=True, text=True, check=True).stdout
    names = []
    for line in text.splitlines():
        if re.match(r"^ +--", line):
            names += re.findall(r"(?:^|, )(--[a-z][a-z-]*)", line.strip().split("  ")[0])
    return names


def help_size_ranges(intro):
    """The options whose help gives a range of sizes: {"--window-size": ("320x256", "7680x4320")}."""
    text = subprocess.run([intro, "--help"], capture_output=True, text=True, check=True).stdout
    ranges = {}
    for row in re.split(r"\n(?=  -)", text):
        name = re.match(r"^ +(--[a-z][a-z-]*)", row)
        sizes = re.search(r"from (\d+x\d+) to (\d+x\d+)", " ".join(row.split()))
        if name and sizes:
            ranges[name.group(1)] = sizes.groups()
    return ranges


def help_keys(intro):
    """The window's own keys the help lists: "Ctrl+F9", "Alt+Pause"."""
    text = subprocess.run([intro, "--help"], capture_output=True, text=True, check=True).stdout
    section = text.split("Keys in the window:\n", 1)[1].split("\n\n", 1)[0]
    keys = []
    for line in section.splitlines():
        row = re.match(r"^  ((?:Ctrl|Alt)\+\w+(?:, (?:Ctrl|Alt)\+\w+)*)(?:  |$)", line)
        if row:
            keys += row.group(1).split(", ")
    return keys


def run_code(intro, folder, args):
    return subprocess.run([intro] + args, cwd=folder, capture_output=True, timeout=120).returncode


def signal_code(intro, folder, signum):
    """The code of a long headless run that gets `signum` once it has its handler for it."""
    process = subprocess.Popen([intro, "--headless", "--frames", "4000000000"],
                               cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and process.poll() is None:
            with open(f"/proc/{process.pid}/status") as status:
                caught = next(int(l.split()[1], 16) for l in status if l.startswith("SigCgt:"))
            if caught >> (signum - 1) & 1:
                break
            time.sleep(0.02)
        process.send_signal(signum)
        return process.wait(timeout=120)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    intro, song, page_path = (os.path.abspath(a) for a in sys.argv[1:4])
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    failures = 0

    option_cells = table_first_cells(page, "## Host options")
    for name in help_options(intro):
        found = any(re.search(r"`" + re.escape(name) + r"[ `]", cell) for cell in option_cells)
        print(("ok  " if found else "MISSING ") + f"option {name}")
        failures += not found

    option_rows = [line for line in page.split("## Host options", 1)[1].split("\n## ", 1)[0].splitlines()
                   if line.startswith("| `")]
    ranges = help_size_ranges(intro)
    if not ranges:
        print("FAILED the help gives no option a range of sizes")
        failures += 1
    for name, sizes in ranges.items():
        row = next((line for line in option_rows if re.match(r"\| `" + re.escape(name) + r"[ `]", line)), "")
        for size in sizes:
            found = size in row
            print(("ok  " if found else "MISSING ") + f"option {name}'s size {size}")
            failures += not found

    key_cells = " ".join(table_first_cells(page, "## The window"))
    readme = open(sys.argv[4], encoding="utf-8").read() if len(sys.argv) > 4 else None
    keys = help_keys(intro)
    if len(keys) < 8:
        print(f"FAILED the help lists {len(keys)} window keys: {keys}")
        failures += 1
    for key in keys:
        found = key in key_cells
        print(("ok  " if found else "MISSING ") + f"window key {key}")
        failures += not found
        if readme is not None:
            found = key in readme
            print(("ok  " if found else "MISSING ") + f"window key {key} in the README")
            failures += not found

    folder = tempfile.mkdtemp(prefix="intro-test-usage-")
    try:
        shutil.copy(song, os.path.join(folder, os.path.basename(song)))
        ends = [
            ("frames reached", lambda: run_code(intro, folder, ["--headless", "--frames", "1"])),
            ("a picture the run could not give",
             lambda: run_code(intro, folder, ["--headless", "--frames", "1", "--snapshot", "5=x.png"])),
            ("bad host option", lambda: run_code(intro, folder, ["--no-such-option"])),
            ("too little memory", lambda: run_code(intro, folder, ["--headless", "--memory-kb", "1"])),
            ("SIGHUP", lambda: signal_code(intro, folder, signal.SIGHUP)),
            ("SIGINT", lambda: signal_code(intro, folder, signal.SIGINT)),
            ("SIGTERM", lambda: signal_code(intro, folder, signal.SIGTERM)),
        ]
        code_cells = table_first_cells(page, "## Exit codes")
        listed = {int(c) for cell in code_cells for c in re.findall(r"\d+", cell)}
        for name, run in ends:
            code = run()
            if code < 0:
                print(f"FAILED {name}: the program was killed by signal {-code} instead of exiting")
                failures += 1
                continue
            found = code in listed
            print(("ok  " if found else "MISSING ") + f"exit code {code} ({name})")
            failures += not found
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    if failures:
        print(f"{page_path}: {failures} missing from the usage page")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
