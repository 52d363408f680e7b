#!/usr/bin/env python3
"""The program's icons (machine/window/desktop/icons/, tools/make_icons.sh),
the window's, the desktop's and the page's: each the size its name says, the
letter inside a dark margin at every size (nothing of it cut off at an edge),
and lit in its middle.

    tests/web/icons_test.py
"""

import os
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import web_check  # noqa: E402

ICONS = os.path.join(os.path.dirname(os.path.dirname(HERE)), "machine", "window", "desktop", "icons")
SIZES = (48, 64, 128, 192, 256, 512)
DARK = 48   # the brightest channel of the margin's dots


def check(size):
    with open(os.path.join(ICONS, f"korvel-{size}.png"), "rb") as f:
        width, height, rgb = web_check.png_rgb(f.read())
    if (width, height) != (size, size):
        return f"{width}x{height}"
    # The outer sixteenth all round: dark. A letter cut at an edge lights it.
    ring = max(1, size // 16)
    lit = [(x, y) for y in range(size) for x in range(size)
           if (min(x, y, size - 1 - x, size - 1 - y) < ring) and max(rgb[(y * size + x) * 3:(y * size + x) * 3 + 3]) > DARK]
    if lit:
        return f"{len(lit)} dots lit in the margin, the first at {lit[0]}"
    middle = max(rgb[(y * size + x) * 3 + c] for y in range(size // 4, 3 * size // 4)
                 for x in range(size // 4, 3 * size // 4) for c in range(3))
    if middle < 128:
        return f"nothing lit in the middle (at most {middle})"
    return None


def main():
    failed = 0
    for size in SIZES:
        problem = check(size)
        print(f"{'FAIL' if problem else 'ok'} - korvel-{size}.png" + (f": {problem}" if problem else ""))
        failed += problem is not None
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
