#!/usr/bin/env python3
"""Writes the foreign formula files of the formula-groups tests (the layout
the import reads): two.fnc holds an indicator with two parameters in a
group, a condition without group and a trading system (skipped); bad.fnc
holds a record whose description length runs past it beside a good one.
Texts are code page 936. Run from this folder: python3 make_foreign_files.py"""
import struct


def text(s):
    b = s.encode("gb18030")
    return struct.pack("<i", len(b)) + b


def record(kind, name, params=(), description="", source="X: CLOSE;", notes="", wizard="",
           group=None, description_length=None):
    r = struct.pack("<ii", 0, kind)
    r += name.encode("gb18030")[:18].ljust(18, b"\0")
    r += struct.pack("<i", len(params))
    for maximum, minimum, value, pname in params:
        r += struct.pack("<fffi", maximum, minimum, value, 0) + pname.encode("ascii").ljust(16, b"\0")
    r += struct.pack("<if", 1, 1.0) + b"\0" * 24  # the value block
    d = description.encode("gb18030")
    r += struct.pack("<i", len(d) if description_length is None else description_length) + d
    r += text(source) + text(notes)
    r += struct.pack("<i", 9) + b"\0" * 5 + text(wizard)
    r += text(group) if group is not None else struct.pack("<iii", 0, 8, 784)
    return r


def foreign_file(records):
    head = struct.pack("<iii", 0, 7, len(records)) + b"\0" * 8
    at = 20 + 4 * len(records)
    for r in records:
        at += len(r)
        head += struct.pack("<i", at - 4)
    return head + b"".join(records)


with open("two.fnc", "wb") as f:
    f.write(foreign_file([
        record(3, "均线", [(200, 1, 5, "N"), (300, 2, 10, "M")], "移动平均", "MA1: MA(CLOSE,N);", "说明",
               "周期Param#1", group="趋势"),
        record(0, "突破", description="突破前高", source="X: CLOSE>HHV(HIGH,20);"),
        record(1, "系统", description="交易"),
    ]))
with open("bad.fnc", "wb") as f:
    f.write(foreign_file([
        record(4, "坏", description="x", description_length=0x7FFFFFFF),
        record(5, "好", description="五彩"),
    ]))
