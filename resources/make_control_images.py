#!/usr/bin/env python3
"""Draws the list control's image strips and drag cursors from the maps
below and writes them next to this script (BMP strips of 16-pixel images,
32 x 32 monochrome cursors). Run it again after changing a map; the files
are committed so that the build needs no Python."""

import os
import struct
import sys

sys.dont_write_bytecode = True  # leave no cache beside the resources
from make_bitmaps import HERE, PALETTE, TEAL, write_bmp  # noqa: E402

PALETTE.update({
    'o': (255, 160, 0),
    'e': (0, 128, 0),
    'l': (160, 200, 255),
})


def strip(*images):
    """Joins 16 x 16 maps side by side into one strip."""
    rows = [img.strip('\n').split('\n') for img in images]
    return '\n'.join(''.join(parts) for parts in zip(*rows))


# Bitmap 28601, masked with teal: a formula sheet, a folder, a chart, a star.
SHEET = """
................
...kkkkkkkk.....
...kwwwwwwkk....
...kwwwwwwkwk...
...kwbbbwwkkkk..
...kwwwwwwwwwk..
...kwbbbbbbwwk..
...kwwwwwwwwwk..
...kwbbbbbwwwk..
...kwwwwwwwwwk..
...kwbbbbbbwwk..
...kwwwwwwwwwk..
...kwwwwwwwwwk..
...kkkkkkkkkkk..
................
................
"""
FOLDER = """
................
................
..kkkkk.........
.kyyyyyk........
.kyyyyyykkkkkkk.
.kyyyyyyyyyyyyk.
.kyoooooooooooo.
.kyoyyyyyyyyyok.
.kyoyyyyyyyyyok.
.kyoyyyyyyyyyok.
.kyoyyyyyyyyyok.
.kyoooooooooooo.
.kkkkkkkkkkkkkk.
................
................
................
"""
CHART = """
................
.k..............
.k..........rr..
.k.........r....
.k........r.....
.k...ee..r......
.k..e..er.......
.k.e....e.......
.ke......e...e..
.k........e.e...
.k.........e....
.k..............
.kkkkkkkkkkkkkk.
................
................
................
"""
STAR = """
................
.......kk.......
.......kk.......
......kook......
......kook......
kkkkkkooookkkkkk
.kooooooooooook.
..kooooooooook..
...koooooooook..
...koooooooook..
..koooookooook..
..kooook.kooook.
.koook....kkook.
.kkk........kkk.
................
................
"""

# Bitmap 28604, masked with white: image 0 an empty box, image 1 a ticked
# box (the check state of a check list).
UNCHECKED = """
................
................
..kkkkkkkkkkkk..
..k..........k..
..k..........k..
..k..........k..
..k..........k..
..k..........k..
..k..........k..
..k..........k..
..k..........k..
..k..........k..
..k..........k..
..kkkkkkkkkkkk..
................
................
"""
CHECKED = """
................
................
..kkkkkkkkkkkk..
..k..........k..
..k.........ek..
..k........eek..
..k.e.....eeek..
..k.ee...eee.k..
..k.eee.eee..k..
..k..eeeee...k..
..k...eee....k..
..k....e.....k..
..k..........k..
..kkkkkkkkkkkk..
................
................
"""

# The drag cursors (hot spot at the arrow's tip): 'k' black, 'w' white,
# '.' transparent. Inside the list an arrow with a sheet, outside an arrow
# with a sheet and a plus.
ARROW = [
    "k...............",
    "kk..............",
    "kwk.............",
    "kwwk............",
    "kwwwk...........",
    "kwwwwk..........",
    "kwwwwwk.........",
    "kwwwwwwk........",
    "kwwwwwwwk.......",
    "kwwwwwkkkk......",
    "kwwkwwk.........",
    "kwk.kwwk........",
    "kk..kwwk........",
    "k....kwwk.......",
    ".....kwwk.......",
    "......kk........",
]
SHEET_SMALL = [
    "kkkkkkkkkk",
    "kwwwwwwwwk",
    "kwkkkkkkwk",
    "kwwwwwwwwk",
    "kwkkkkkwwk",
    "kwwwwwwwwk",
    "kkkkkkkkkk",
]
PLUS = [
    "kkkkkkk",
    "kwwkwwk",
    "kwwkwwk",
    "kkkkkkk",
    "kwwkwwk",
    "kwwkwwk",
    "kkkkkkk",
]


def cursor_map(with_plus):
    grid = [['.'] * 32 for _ in range(32)]

    def put(art, x0, y0):
        for y, row in enumerate(art):
            for x, ch in enumerate(row):
                if ch != '.':
                    grid[y0 + y][x0 + x] = ch

    put(ARROW, 0, 0)
    put(SHEET_SMALL, 8, 17)
    if with_plus:
        put(PLUS, 19, 22)
    return grid


def write_cur(name, grid, hot_x, hot_y):
    xor = bytearray()
    mask = bytearray()
    for row in reversed(grid):  # bottom-up
        xbits = mbits = 0
        for ch in row:
            xbits = (xbits << 1) | (1 if ch == 'w' else 0)
            mbits = (mbits << 1) | (1 if ch == '.' else 0)
        xor += struct.pack('>I', xbits)
        mask += struct.pack('>I', mbits)
    info = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    image = info + palette + xor + mask
    directory = struct.pack('<HHH', 0, 2, 1)
    entry = struct.pack('<BBBBHHII', 32, 32, 2, 0, hot_x, hot_y, len(image), 6 + 16)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(directory + entry + image)


write_bmp('list_images.bmp', strip(SHEET, FOLDER, CHART, STAR), TEAL)
write_bmp('check_images.bmp', strip(UNCHECKED, CHECKED), (255, 255, 255))
write_cur('drag_inside.cur', cursor_map(False), 0, 0)
write_cur('drag_outside.cur', cursor_map(True), 0, 0)
