#!/usr/bin/env python3
"""Draws the intelligent selection list's image (bitmap 28601) next to this
script: one 16-pixel image, a magnifier over a rising bar chart, on the
mask colour RGB(0,128,128) that the list leaves transparent. Run it again
after changing the map; the file is committed so that the build needs no
Python."""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'resources'))
import make_bitmaps  # noqa: E402

make_bitmaps.HERE = os.path.dirname(os.path.abspath(__file__))
MASK = (0, 128, 128)

LENS = """
................
.........kkkk...
........kwwwwk..
.......kwwbbwwk.
.......kwbwwwwk.
.......kwbwwwwk.
.......kwwwwwwk.
........kwwwwk..
.......kkkkkk...
......kkk.......
..r..kkk........
..r.kkk...e.....
..r.kk..e.e.....
..r..e..e.e.....
..r..e..e.e.....
.kkkkkkkkkkkkkk.
"""

if __name__ == '__main__':
    make_bitmaps.PALETTE['e'] = (0, 150, 0)
    make_bitmaps.write_bmp('smart_images.bmp', LENS, MASK)
