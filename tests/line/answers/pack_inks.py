#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Packs folders of zpt files into the fixed-answer table's inks.bin.

    pack_inks.py WORK OUT SET...

Each SET is a folder of WORK; its inks are named SET/FILE. The file holds
"VDLI1\\n", then per ink: the name's length (one byte) and the name, the
point count, and per point zigzag(dx) * 2 + (1 if it ends a stroke), then
zigzag(dy), dx and dy taken from the point before (the first from 0, 0),
every number a little-endian base-128 varint. Flags other than '@' are
not kept: the line segmenter reads only whether a point ends a stroke.
"""

import os
import struct
import sys


def varint(value, out):
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return


def zigzag(value):
    return value * 2 if value >= 0 else -value * 2 - 1


def main(argv):
    work, out_path, sets = argv[1], argv[2], argv[3:]
    out = bytearray(b"VDLI1\n")
    count = 0
    for name in sets:
        folder = os.path.join(work, name)
        for file in sorted(f for f in os.listdir(folder) if f.endswith(".zpt")):
            data = open(os.path.join(folder, file), "rb").read()
            label = f"{name}/{file[:-4]}".encode()
            out.append(len(label))
            out += label
            points = len(data) // 5
            varint(points, out)
            px = py = 0
            for k in range(points):
                x, y, flag = struct.unpack_from("<hhB", data, 5 * k)
                varint(zigzag(x - px) * 2 + (1 if flag == 0x40 else 0), out)
                varint(zigzag(y - py), out)
                px, py = x, y
            count += 1
    with open(out_path, "wb") as f:
        f.write(out)
    print(f"{count} inks, {len(out)} bytes", file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
