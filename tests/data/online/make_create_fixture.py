#!/usr/bin/env python3
"""Writes trend_create_2911.bin: the block a create call with id 2911, cycle 100 ms,
10 samples, ring on, one analog and one digital channel must give, laid out field by
field from the block format (handle and instance left 0; the test masks them)."""
import struct

samples, n_analog, n_digital, cycle = 10, 1, 1, 100
size = samples * (n_digital + 4 * n_analog + 1) + 2666
b = bytearray(size)


def put(fmt, off, *v):
    struct.pack_into('<' + fmt, b, off, *v)


def text(off, s):
    b[off:off + len(s)] = s.encode('cp1252')


put('I', 0, 0x59375835)
put('I', 4, size)
put('H', 278, 2911)
put('f', 280, cycle * samples * 0.001)
put('I', 308, cycle)
put('HHHH', 312, samples, 1, n_analog, n_digital)
put('III', 320, 0xFFFFFF, 0xC0C0C0, 0)
put('hhhhhh', 332, 8, 8, 3, 8, 0, 1)
text(344, 'Trend')
put('hhhh', 1130, 0, -1, 0, 1)
put('7h', 1138, *([1] * 7))
put('iih', 1152, 450, 350, 100)
for i in range(8):
    off = 1162 + 64 * i
    text(off, 'Analog %d' % (i + 1))
    text(off + 17, 'Analog %d' % (i + 1))
    put('HIff', off + 50, 1, 0, 0.0, 100.0)
for j in range(16):
    off = 1674 + 56 * j
    text(off, 'Digital %d' % (j + 1))
    text(off + 17, 'Digital %d' % (j + 1))
    put('HI', off + 50, 1, 0)
put('I', 2570, 2666)
put('I', 2602, 2666 + 4 * samples * n_analog)
open('trend_create_2911.bin', 'wb').write(b)
