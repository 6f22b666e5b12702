#!/usr/bin/env python3
"""Draws the formula manager's tab icons (bitmap 264) and tree state images
(bitmap 311) as 16-pixel strips masked with pure red, next to this script.
Run it again after changing a map; the files are committed so that the
build needs no Python."""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'resources'))
import make_bitmaps  # noqa: E402

make_bitmaps.HERE = os.path.dirname(os.path.abspath(__file__))
RED = (255, 0, 0)


def strip(*images):
    rows = [img.strip('\n').split('\n') for img in images]
    return '\n'.join(''.join(parts) for parts in zip(*rows))


def icon(inner):
    """A 16 x 16 frame around a 12 x 12 picture."""
    lines = inner.strip('\n').split('\n')
    out = ['.' * 16, '.' + 'k' * 14 + '.']
    for line in lines:
        out.append('.k' + line + 'k.')
    out.append('.' + 'k' * 14 + '.')
    out.append('.' * 16)
    return '\n'.join(out)


# Indicator (a curve), trading system (arrows), selection (a funnel), K-line.
CURVE = """
wwwwwwwwwwww
wwwwwwwwwbww
wwwwwwwwbwbw
wwwwwwwbwwww
wbwwwwbwwwww
bwbwwbwwwwww
wwwbbwwwwwww
wwwwwwwwwwww
wwwwwwwwwwww
wrrrrrrrrrrw
wwwwwwwwwwww
wwwwwwwwwwww
"""
ARROWS = """
wwwwwwwwwwww
wwwwweewwwww
wwwweeeewwww
wwweeeeeewww
wwwwweewwwww
wwwwweewwwww
wwwwwrrwwwww
wwwwwrrwwwww
wwwrrrrrrwww
wwwwrrrrwwww
wwwwwrrwwwww
wwwwwwwwwwww
"""
FUNNEL = """
wwwwwwwwwwww
wbbbbbbbbbbw
wwbbbbbbbbww
wwwbbbbbbwww
wwwwbbbbwwww
wwwwwbbwwwww
wwwwwbbwwwww
wwwwwbbwwwww
wwwwwbbwwwww
wwwwwbbwwwww
wwwwwwwwwwww
wwwwwwwwwwww
"""
CANDLE = """
wwwwwwwwwwww
wwrwwwwwewww
wwrwwwwwewww
wrrrwwwweeew
wrrrwwwweeew
wrrrwwwweeew
wrrrwwwwwewe
wwrwwwwwwwee
wwrwwwwwwwee
wwwwwwwwwwew
wwwwwwwwwwww
wwwwwwwwwwww
"""

# State images: none, unchecked, checked.
EMPTY = '\n'.join(['.' * 16] * 16)
BOX = """
................
................
..kkkkkkkkkkkk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kkkkkkkkkkkk..
................
................
"""
CHECK = """
................
................
..kkkkkkkkkkkk..
..kwwwwwwwwwwk..
..kwwwwwwwwkwk..
..kwwwwwwwkkwk..
..kwwwwwwkkkwk..
..kwkwwwkkkwwk..
..kwkkwkkkwwwk..
..kwkkkkkwwwwk..
..kwwkkkwwwwwk..
..kwwwkwwwwwwk..
..kwwwwwwwwwwk..
..kkkkkkkkkkkk..
................
................
"""

if __name__ == '__main__':
    make_bitmaps.PALETTE['e'] = (0, 128, 0)
    make_bitmaps.write_bmp('tab_images.bmp', strip(icon(CURVE), icon(ARROWS), icon(FUNNEL), icon(CANDLE)), RED)
    make_bitmaps.write_bmp('state_images.bmp', strip(EMPTY, BOX, CHECK), RED)
