#!/usr/bin/env python3
"""A picture's rgb24 dots as the recorder's 4:2:0 frame: BT.601 in studio range,
each chroma sample the mean of its 2x2 dots, with the recorder's own rounding.
  picture_to_yuv420.py WIDTH HEIGHT < picture.rgb > frame.yuv"""
import sys

width, height = int(sys.argv[1]), int(sys.argv[2])
rgb = sys.stdin.buffer.read()
if len(rgb) != width * height * 3:
    sys.exit("picture_to_yuv420: expected %d bytes of rgb24, got %d" % (width * height * 3, len(rgb)))
r, g, b = rgb[0::3], rgb[1::3], rgb[2::3]
luma = bytes((16829 * r[i] + 33039 * g[i] + 6416 * b[i] + (16 << 16) + 32768) >> 16 for i in range(width * height))
u, v = bytearray(), bytearray()
offset = (128 << 18) + (1 << 17)
for y in range(0, height - 1, 2):
    top, bottom = y * width, (y + 1) * width
    for x in range(0, width - 1, 2):
        dots = (top + x, top + x + 1, bottom + x, bottom + x + 1)
        sr, sg, sb = sum(r[i] for i in dots), sum(g[i] for i in dots), sum(b[i] for i in dots)
        u.append((-9714 * sr - 19070 * sg + 28784 * sb + offset) >> 18)
        v.append((28784 * sr - 24103 * sg - 4681 * sb + offset) >> 18)
sys.stdout.buffer.write(luma + bytes(u) + bytes(v))
