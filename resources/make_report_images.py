#!/usr/bin/env python3
"""Draws bitmap 133, the small images of the report lists: one 16 x 16
image per function category of the function picker, in category order
(所有, 行情, 时间, 引用, 逻辑, 算术, 数学, 统计, 指标, 大盘, 常数, 绘图),
masked with teal. Writes report_list_images.bmp next to this script; the
file is committed so that the build needs no Python."""

import sys

sys.dont_write_bytecode = True  # leave no cache beside the resources
from make_bitmaps import PALETTE, TEAL, write_bmp  # noqa: E402

PALETTE.update({
    'R': (220, 0, 0),
    'G': (0, 150, 0),
    'B': (0, 80, 200),
    'o': (255, 160, 0),
    'l': (160, 200, 255),
    'p': (160, 0, 160),
})


class Image:
    def __init__(self):
        self.px = [['.'] * 16 for _ in range(16)]

    def dot(self, x, y, c):
        if 0 <= x < 16 and 0 <= y < 16:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge:
                    self.dot(x, y, c)
                elif fill:
                    self.dot(x, y, fill)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.dot(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def circle(self, cx, cy, r, c, fill=None):
        for y in range(16):
            for x in range(16):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if abs(d - r) < 0.6:
                    self.dot(x, y, c)
                elif fill and d < r:
                    self.dot(x, y, fill)

    def art(self):
        return '\n'.join(''.join(row) for row in self.px)


def all_functions():  # a stack of sheets
    im = Image()
    for i, c in enumerate('gkk'):
        im.rect(2 + 2 * i, 1 + 2 * i, 10 + 2 * i, 11 + 2 * i, c, 'w')
    for y in (8, 10, 12):
        im.line(8, y, 12, y, 'b')
    return im


def quotes():  # candlesticks
    im = Image()
    for x, top, bottom, c in ((3, 3, 12, 'R'), (7, 6, 14, 'G'), (11, 1, 10, 'R')):
        im.line(x + 1, top, x + 1, bottom, 'k')
        im.rect(x, top + 2, x + 2, bottom - 2, c, c)
    return im


def time_():  # a clock
    im = Image()
    im.circle(7.5, 7.5, 6.5, 'k', 'w')
    im.line(8, 8, 8, 3, 'k')
    im.line(8, 8, 11, 10, 'R')
    return im


def reference():  # an arrow pointing back
    im = Image()
    im.line(3, 7, 13, 7, 'B')
    im.line(3, 8, 13, 8, 'B')
    for i in range(4):
        im.line(3 + i, 7 - i, 3 + i, 8 + i, 'B')
    im.line(13, 3, 13, 8, 'B')
    im.line(12, 3, 12, 8, 'B')
    return im


def logic():  # a decision diamond
    im = Image()
    for i in range(7):
        im.line(8 - i, 1 + i, 8 + i, 1 + i, 'o')
        im.line(8 - i, 14 - i, 8 + i, 14 - i, 'o')
    im.line(1, 8, 8, 1, 'k'), im.line(8, 1, 15, 8, 'k')
    im.line(1, 8, 8, 15, 'k'), im.line(8, 15, 15, 8, 'k')
    return im


def arithmetic():  # plus and minus
    im = Image()
    im.rect(3, 1, 5, 9, 'B', 'B')
    im.rect(0, 4, 8, 6, 'B', 'B')
    im.rect(8, 11, 15, 13, 'R', 'R')
    return im


def maths():  # a root sign
    im = Image()
    im.line(1, 9, 3, 8, 'k')
    im.line(3, 8, 6, 14, 'k')
    im.line(6, 14, 10, 2, 'k')
    im.line(10, 2, 15, 2, 'k')
    im.line(11, 6, 14, 11, 'p')
    im.line(14, 6, 11, 11, 'p')
    return im


def statistics():  # a bar chart
    im = Image()
    for x, top, c in ((2, 8, 'B'), (6, 3, 'G'), (10, 6, 'o')):
        im.rect(x, top, x + 3, 14, 'k', c)
    im.line(0, 15, 15, 15, 'k')
    return im


def indicator():  # a line over a chart frame
    im = Image()
    im.line(1, 1, 1, 14, 'k')
    im.line(1, 14, 15, 14, 'k')
    pts = [(2, 11), (5, 6), (8, 9), (11, 3), (14, 5)]
    for a, b in zip(pts, pts[1:]):
        im.line(*a, *b, 'R')
    return im


def market():  # the market's filled index area
    im = Image()
    heights = [9, 8, 10, 7, 6, 8, 5, 4, 6, 3, 5, 4, 2, 4, 3, 5]
    for x, h in enumerate(heights):
        im.line(x, h, x, 14, 'l')
        im.dot(x, h, 'B')
    im.line(0, 15, 15, 15, 'k')
    return im


def constant():  # a number in a box
    im = Image()
    im.rect(1, 1, 14, 14, 'k', 'y')
    im.line(7, 4, 7, 11, 'b'), im.line(8, 4, 8, 11, 'b')
    im.line(5, 6, 7, 4, 'b')
    im.line(5, 11, 10, 11, 'b')
    return im


def drawing():  # a pencil
    im = Image()
    for i in range(9):
        im.line(4 + i, 11 - i, 5 + i, 12 - i, 'o')
        im.dot(3 + i, 11 - i, 'k'), im.dot(6 + i, 12 - i, 'k')
    im.line(2, 13, 3, 12, 'k'), im.dot(2, 14, 'k')
    im.line(12, 2, 14, 4, 'R'), im.line(13, 1, 15, 3, 'R')
    return im


IMAGES = [all_functions, quotes, time_, reference, logic, arithmetic, maths, statistics, indicator, market,
          constant, drawing]


def strip(images):
    rows = [img().art().split('\n') for img in images]
    return '\n'.join(''.join(parts) for parts in zip(*rows))


write_bmp('report_list_images.bmp', strip(IMAGES), TEAL)
