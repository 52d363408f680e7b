#!/usr/bin/env python3
"""The functions of the web program that Asyncify is to instrument: those that
can be on the stack when the program waits, and no others, for emcc's
-sASYNCIFY_ONLY=@OUT:

    tools/asyncify_only.py PROGRAM.wasm WAITS.txt OUT.txt

PROGRAM.wasm is the program linked as the page's is, its functions named
(--profiling-funcs) and none instrumented. WAITS.txt (machine/web/waits.txt)
names where it waits: the imports (`wait NAME`), the functions a call through
a pointer may wait in (`target NAME`), and every function that calls through
a pointer of such a target's type, as either one that may wait (`through
NAME`) or one that never does (`never NAME`). A function waits if it calls one
that does directly, or is a `through` one. Asyncify on its own takes every
call through a pointer as one that may wait, and so instruments the FM chip,
the printing and the rest that never do. A function calling through a pointer
of a target's type that the list does not name, or a name the program lacks,
stops the build: the program changed, and the list is to say what the change
means. The list is written one name a line, as emcc takes it. Needs binaryen's wasm-dis.
"""

import os
import re
import subprocess
import sys

FUNC = re.compile(r"^ \(func \$(\S+)(.*)$")
IMPORT = re.compile(r'^ \(import "[^"]*" "[^"]*" \(func \$(\S+)(.*)\)\)$')
CALL = re.compile(r"\((?:return_)?call \$([^\s)]+)")
INDIRECT = re.compile(r"\((?:return_)?call_indirect (?:\$\S+ )?\(type \$([^\s)]+)\)")
PARAM = re.compile(r"\(param (?:\$\S+ )?([a-z0-9 ]+)\)")
RESULT = re.compile(r"\(result ([a-z0-9 ]+)\)")


def signature(rest):
    """The type's name as wasm-dis gives it to a call_indirect: i32_i64_=>_none."""
    params = [t for group in PARAM.findall(rest) for t in group.split()]
    results = [t for group in RESULT.findall(rest) for t in group.split()]
    return ("_".join(params) or "none") + "_=>_" + ("_".join(results) or "none")


def unescape(name):
    return re.sub(r"\\([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), name)


def read(wasm):
    text = subprocess.run(["wasm-dis", wasm], check=True, capture_output=True, text=True).stdout
    kinds, calls, indirect, table = {}, {}, {}, set()
    current = None
    for line in text.splitlines():
        if line.startswith(" (import "):
            match = IMPORT.match(line)
            if match:
                kinds[match.group(1)] = signature(match.group(2))
            current = None
            continue
        if line.startswith(" (func "):
            match = FUNC.match(line)
            current = match.group(1)
            kinds[current] = signature(match.group(2))
            calls[current], indirect[current] = set(), set()
            continue
        if line.startswith(" (elem "):
            table.update(re.findall(r"\$([^\s)]+)", line.split(")", 1)[1]))
            current = None
            continue
        if line.startswith(" (") and not line.startswith(" (func"):
            current = None
        if current is None:
            continue
        calls[current].update(CALL.findall(line))
        indirect[current].update(INDIRECT.findall(line))
    return kinds, calls, indirect, table


def read_waits(path):
    kinds = {"wait": [], "target": [], "through": [], "never": []}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            kind, _, name = line.partition(" ")
            if kind not in kinds or not name:
                raise SystemExit(f"asyncify_only: {path}:{number}: not a line of the list: {line}")
            kinds[kind].append(name.strip())
    return kinds


def main():
    if len(sys.argv) != 4:
        print("usage: tools/asyncify_only.py PROGRAM.wasm WAITS.txt OUT.txt", file=sys.stderr)
        return 2
    wasm, waits_file, out = sys.argv[1:]
    kinds, calls, indirect, table = read(wasm)
    named = {unescape(f): f for f in kinds}
    waits = read_waits(waits_file)
    problems = [f"{name} ({kind})" for kind, names in waits.items() for name in names if name not in named]
    if problems:
        print(f"asyncify_only: {wasm} has no {', '.join(problems)}: the program changed; say in {waits_file} "
              "where it now waits", file=sys.stderr)
        return 1
    target_types = {kinds[named[name]] for name in waits["target"]}
    listed = set(waits["through"]) | set(waits["never"])
    unlisted = sorted(unescape(f) for f in calls if indirect[f] & target_types and unescape(f) not in listed)
    if unlisted:
        print(f"asyncify_only: {', '.join(unlisted)} call through a pointer that may be a waiting one's: say in "
              f"{waits_file} whether each may wait (through) or never does (never)", file=sys.stderr)
        return 1
    waiting = {named[name] for name in waits["wait"] + waits["through"] + waits["target"]}
    changed = True
    while changed:
        changed = False
        for f in calls:
            if f not in waiting and calls[f] & waiting:
                waiting.add(f)
                changed = True
    names = sorted(unescape(f) for f in waiting if f in calls)
    with open(out + ".part", "w", encoding="utf-8") as f:
        f.write("\n".join(names) + "\n")
    os.replace(out + ".part", out)
    print(f"asyncify_only: {len(names)} of {len(calls)} functions may be on the stack when the program waits")
    return 0


if __name__ == "__main__":
    sys.exit(main())
