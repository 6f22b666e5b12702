#!/usr/bin/env python3
"""Writes the default alarm sound, AlarmSound.wav, next to this script: two
short tones (8 kHz, 8-bit mono, under half a second) that the host plays on a
hit. The build copies it into the module's Setting folder. Run it again
after changing the tones; the file is committed so that the build needs no
Python."""

import math
import os
import struct

RATE = 8000
TONES = [(880.0, 0.12), (0.0, 0.05), (1320.0, 0.18)]  # (frequency, seconds); 0 is silence


def samples():
    out = bytearray()
    for freq, seconds in TONES:
        n = int(RATE * seconds)
        for i in range(n):
            # A short fade at both ends keeps the tone from clicking.
            fade = min(1.0, i / 80.0, (n - i) / 80.0)
            v = math.sin(2 * math.pi * freq * i / RATE) * fade if freq else 0.0
            out.append(128 + int(90 * v))
    return bytes(out)


def write(path):
    data = samples()
    header = struct.pack('<4sI4s4sIHHIIHH4sI', b'RIFF', 36 + len(data), b'WAVE', b'fmt ', 16, 1, 1, RATE, RATE, 1,
                         8, b'data', len(data))
    with open(path, 'wb') as f:
        f.write(header + data)


if __name__ == '__main__':
    write(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'AlarmSound.wav'))
