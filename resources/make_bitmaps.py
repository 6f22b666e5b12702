#!/usr/bin/env python3
"""Draws the module's small bitmaps from the pixel maps below and writes
them as 24-bit BMP files next to this script. Run it again after changing
a map; the BMP files are committed so that the build needs no Python."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Letters of the maps and their colours (R, G, B).
PALETTE = {
    '.': None,                  # the bitmap's background, given per bitmap
    'k': (0, 0, 0),
    'g': (96, 96, 96),
    'w': (255, 255, 255),
    'b': (0, 0, 160),
    'r': (192, 0, 0),
    'y': (255, 255, 160),
}

# The caption help button: a 16 x 16 "?" button; teal (0, 128, 128) is the
# image list's mask colour.
HELP = """
................
.gggggggggggggg.
.gwwwwwwwwwwwwk.
.gw....bbb....k.
.gw...bb.bb...k.
.gw...bb.bb...k.
.gw......bb...k.
.gw.....bb....k.
.gw....bb.....k.
.gw....bb.....k.
.gw...........k.
.gw....bb.....k.
.gw....bb.....k.
.gkkkkkkkkkkkkk.
................
................
"""

# The data tip's pin, unpinned ("打开总是显示锁定"): a pin lying on its side.
PIN_OPEN = """
..........
..........
...k...kk.
...kkkkkwk
.kkkgggkwk
...kkkkkwk
...k...kk.
..........
..........
..........
"""

# The pin pressed in ("取消总是显示锁定"): standing upright.
PIN_DOWN = """
...kkkk...
...kwwk...
...kwgk...
...kwgk...
..kkkkkk..
....kk....
....kk....
....k.....
....k.....
..........
"""

# The data tip's close button ("关闭提示").
CLOSE = """
..........
.kk....kk.
..kk..kk..
...kkkk...
....kk....
...kkkk...
..kk..kk..
.kk....kk.
..........
..........
"""

BUTTON_FACE = (212, 208, 200)
TEAL = (0, 128, 128)


def write_bmp(name, art, background):
    rows = [line for line in art.strip('\n').split('\n')]
    height = len(rows)
    width = len(rows[0])
    assert all(len(r) == width for r in rows), name
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for ch in row:
            rgb = PALETTE[ch] or background
            line += bytes((rgb[2], rgb[1], rgb[0]))
        line += b'\0' * (stride - len(line))
        pixels += line
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(header + info + pixels)


write_bmp('help_button.bmp', HELP, TEAL)
write_bmp('pin_open.bmp', PIN_OPEN, BUTTON_FACE)
write_bmp('pin_down.bmp', PIN_DOWN, BUTTON_FACE)
write_bmp('tip_close.bmp', CLOSE, BUTTON_FACE)
