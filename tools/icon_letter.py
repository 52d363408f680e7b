#!/usr/bin/env python3
"""The icon's letter out of the show's picture (tools/make_icons.sh):

    tools/icon_letter.py FRAME.rgb WIDTH HEIGHT OUT.rgb

FRAME.rgb: the picture as raw RGB. The first line of text is the first band
of rows with many bright dots; its first letter the first run of columns with
bright dots in that band. OUT.rgb: a black square holding that letter in its
middle with a margin of a sixth of the letter's height all round, the letter's
own glow kept (fading out) up to half the gap to the next letter, nothing else of the
picture (no stars). Prints the square's side.
"""

import sys

BRIGHT = 170          # the green of a letter's strokes, not of a star's trail
ROW_DOTS = 40         # a row of text has at least this many bright dots (every fourth looked at)
GLOW = 16             # the glow around the strokes that is kept, in dots


def runs(flags):
    out, start = [], None
    for i, on in enumerate(list(flags) + [False]):
        if on and start is None:
            start = i
        elif not on and start is not None:
            out.append((start, i - 1))
            start = None
    return out


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    path, width, height, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != width * height * 3:
        print(f"icon_letter: {path} is not {width}x{height} RGB", file=sys.stderr)
        return 1

    def bright(x, y):
        return data[(y * width + x) * 3 + 1] > BRIGHT

    lines = runs(sum(1 for x in range(0, width, 4) if bright(x, y)) > ROW_DOTS for y in range(height))
    if not lines:
        print("icon_letter: no text in the picture", file=sys.stderr)
        return 1
    top, bottom = lines[0]
    letters = runs(any(bright(x, y) for y in range(top, bottom + 1)) for x in range(width))
    left, right = letters[0]
    gap = (letters[1][0] - right) // 2 if len(letters) > 1 else GLOW
    keep_left, keep_right = max(0, left - GLOW), min(width - 1, right + min(GLOW, gap))
    keep_top, keep_bottom = max(0, top - GLOW), min(height - 1, bottom + GLOW)
    margin = (bottom - top + 1) // 6
    side = max(right - left, bottom - top) + 1 + 2 * (margin + GLOW)
    x0 = (left + right + 1) // 2 - side // 2
    y0 = (top + bottom + 1) // 2 - side // 2
    square = bytearray(side * side * 3)
    for y in range(max(keep_top, y0), min(keep_bottom, y0 + side - 1) + 1):
        for x in range(max(keep_left, x0), min(keep_right, x0 + side - 1) + 1):
            at = ((y - y0) * side + (x - x0)) * 3
            # The glow outside the strokes' box fades out, so the cut never shows as an edge.
            out_by = max(left - x, x - right, top - y, y - bottom, 0)
            fade = max(0, GLOW - out_by) / GLOW
            square[at:at + 3] = bytes(int(v * fade) for v in data[(y * width + x) * 3:(y * width + x) * 3 + 3])
    with open(out, "wb") as f:
        f.write(square)
    print(side)
    return 0


if __name__ == "__main__":
    sys.exit(main())
