#!/usr/bin/env python3
"""Draws the find dialog's search animation (AVI resource 7075): a
magnifying glass sweeping over a page of text, eight uncompressed 8-bit
frames, written as formula_find.avi next to this script. Run it again after
changing the picture; the file is committed so that the build needs no
Python."""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT, FRAMES, FPS = 48, 32, 8, 8

# Palette index -> (r, g, b); index 0 is the background the control keeps.
PALETTE = [
    (0xF0, 0xF0, 0xF0),  # 0 background (dialog face)
    (0xFF, 0xFF, 0xFF),  # 1 page
    (0x80, 0x80, 0x80),  # 2 page edge
    (0xA0, 0xA0, 0xA0),  # 3 text lines
    (0x1F, 0x3F, 0x8F),  # 4 glass rim
    (0xC8, 0xE0, 0xFF),  # 5 glass
    (0x60, 0x40, 0x20),  # 6 handle
    (0x20, 0x20, 0x20),  # 7 magnified text
]


def frame(n):
    px = [[0] * WIDTH for _ in range(HEIGHT)]
    # The page with its lines of text.
    for y in range(3, 29):
        for x in range(6, 42):
            edge = y in (3, 28) or x in (6, 41)
            px[y][x] = 2 if edge else 1
    for y in range(7, 26, 4):
        for x in range(9, 39):
            if (x + y) % 7 != 0:
                px[y][x] = 3
    # The glass moves left to right and back on a flat arc.
    t = n / FRAMES
    cx = 15 + 18 * (0.5 - 0.5 * math.cos(2 * math.pi * t))
    cy = 14 + 3 * math.sin(2 * math.pi * t)
    r = 6.5
    for y in range(HEIGHT):
        for x in range(WIDTH):
            d = math.hypot(x - cx, y - cy)
            if d <= r - 1.2:
                px[y][x] = 7 if px[y][x] == 3 else 5
            elif d <= r + 0.4:
                px[y][x] = 4
    # The handle, down to the right.
    for i in range(7):
        hx, hy = int(cx + r * 0.7 + i), int(cy + r * 0.7 + i)
        for dx in (0, 1):
            if 0 <= hx + dx < WIDTH and 0 <= hy < HEIGHT:
                px[hy][hx + dx] = 6
    return px


def dib_bits(px):
    stride = (WIDTH + 3) & ~3
    out = bytearray()
    for row in reversed(px):  # bottom-up
        out += bytes(row) + bytes(stride - WIDTH)
    return bytes(out)


def chunk(fourcc, data):
    pad = b'\0' if len(data) % 2 else b''
    return fourcc + struct.pack('<I', len(data)) + data + pad


def lst(kind, body):
    return chunk(b'LIST', kind + body)


def main():
    frames = [dib_bits(frame(n)) for n in range(FRAMES)]
    size = len(frames[0])
    avih = struct.pack('<10I4I', 1000000 // FPS, size * FPS, 0, 0x10, FRAMES, 0, 1, size, WIDTH, HEIGHT,
                       0, 0, 0, 0)
    strh = struct.pack('<4s4sIHHIIIIIIIIhhhh', b'vids', b'DIB ', 0, 0, 0, 0, 1, FPS, 0, FRAMES, size,
                       0xFFFFFFFF, 0, 0, 0, WIDTH, HEIGHT)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    bih = struct.pack('<IiiHHIIiiII', 40, WIDTH, HEIGHT, 1, 8, 0, size, 0, 0, len(PALETTE), len(PALETTE))
    hdrl = lst(b'hdrl', chunk(b'avih', avih) + lst(b'strl', chunk(b'strh', strh) + chunk(b'strf', bih + palette)))
    movi_body = b''
    index = b''
    offset = 4  # from the 'movi' word
    for data in frames:
        c = chunk(b'00db', data)
        index += struct.pack('<4sIII', b'00db', 0x10, offset, len(data))
        movi_body += c
        offset += len(c)
    body = b'AVI ' + hdrl + lst(b'movi', movi_body) + chunk(b'idx1', index)
    with open(os.path.join(HERE, 'formula_find.avi'), 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)


if __name__ == '__main__':
    main()
