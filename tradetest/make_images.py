#!/usr/bin/env python3
"""Draws the result lists' image strip (bitmap 7121: two 16 x 16 images,
white is the mask colour) and writes it as exch_images.bmp next to this
script. Image 0 marks a loss or a sale, image 1 a gain or a buy. The BMP is
committed so that the build needs no Python."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

PALETTE = {'.': (255, 255, 255), 'g': (0, 128, 0), 'r': (200, 0, 0), 'k': (64, 64, 64)}

# A falling arrow (green) and a rising arrow (red).
DOWN = """
................
................
.....gggggg.....
.....gggggg.....
.....gggggg.....
.....gggggg.....
.....gggggg.....
.....gggggg.....
..gggggggggggg..
...gggggggggg...
....gggggggg....
.....gggggg.....
......gggg......
.......gg.......
................
................
"""
UP = "\n".join(line.replace('g', 'r') for line in reversed(DOWN.strip("\n").split("\n")))


def rows(art):
    lines = [l for l in art.strip("\n").split("\n")]
    assert len(lines) == 16 and all(len(l) == 16 for l in lines), "16 x 16 maps"
    return lines


def write_bmp(path, images):
    maps = [rows(a) for a in images]
    width, height = 16 * len(maps), 16
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for m in maps:
            for ch in m[y]:
                r, g, b = PALETTE[ch]
                row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


if __name__ == "__main__":
    write_bmp(os.path.join(HERE, "exch_images.bmp"), [DOWN, UP])
