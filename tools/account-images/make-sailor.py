#!/usr/bin/env python3
"""Draws resources/Sailor.png, the picture at the top of the account window's invitation
panel: a sloop under sail at dusk, in the panel's navy and cream. Standard library only
(zlib for the PNG); run it once, the image is committed.

    tools/account-images/make-sailor.py [OUT.png]
"""
import os
import struct
import sys
import zlib

W, H = 520, 320          # twice the panel's 260-point width: sharp on a 2x display
NAVY = (7, 22, 39)
CREAM = (255, 247, 233)
SKY_TOP, SKY_LOW = (24, 44, 74), (214, 142, 92)
SEA_TOP, SEA_LOW = (36, 62, 92), (9, 26, 45)
SUN = (250, 214, 150)
HULL = (120, 44, 32)
HORIZON = 210


def mix(a, b, f):
    return tuple(int(round(x + (y - x) * f)) for x, y in zip(a, b))


def inside(poly, x, y):
    hit = False
    j = len(poly) - 1
    for i, (xi, yi) in enumerate(poly):
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def main():
    if any(a in ("-h", "--help") for a in sys.argv[1:]):
        print("usage: tools/account-images/make-sailor.py [OUT.png] (default: resources/Sailor.png)")
        return 0
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "Sailor.png")
    mast_x = 262
    mainsail = [(mast_x + 4, 40), (mast_x + 4, 214), (mast_x + 96, 214)]
    jib = [(mast_x - 4, 56), (mast_x - 4, 212), (mast_x - 92, 212)]
    hull = [(150, 218), (382, 218), (352, 244), (180, 244)]
    mast = [(mast_x - 3, 34), (mast_x + 3, 34), (mast_x + 3, 218), (mast_x - 3, 218)]
    rows = []
    for y in range(H):
        row = bytearray([0])
        for x in range(W):
            if y < HORIZON:
                c = mix(SKY_TOP, SKY_LOW, y / HORIZON)
                d = ((x - 400) ** 2 + (y - 196) ** 2) ** 0.5
                if d < 34:
                    c = SUN
                elif d < 60:
                    c = mix(SUN, c, (d - 34) / 26)
            else:
                c = mix(SEA_TOP, SEA_LOW, (y - HORIZON) / (H - HORIZON))
                if abs(x - 400) < 60 - (y - HORIZON) * 0.4 and (y // 6) % 2 == 0:
                    c = mix(c, SUN, 0.35)
            for shape, colour in ((mainsail, CREAM), (jib, mix(CREAM, SKY_LOW, 0.15)), (mast, NAVY), (hull, HULL)):
                if inside(shape, x + 0.5, y + 0.5):
                    c = colour
            row += bytes(c)
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
