#!/usr/bin/env python3
"""Writes resources/Clouds.png: the plain light image the second engine shows for a tile it has
no picture for yet. 64 x 64, opaque, a very light blue-grey; the engine scales it to the tile.

    tools/clouds/make-clouds.py [OUTPUT]
"""
import struct
import sys
import zlib

SIZE = 64
COLOUR = (236, 240, 244)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, rgb):
    row = b"\x00" + bytes(rgb) * width
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(row * height, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    if any(a in ("-h", "--help") for a in sys.argv[1:]):
        print("usage: tools/clouds/make-clouds.py [OUT.png] (default: resources/Clouds.png)")
        sys.exit(0)
    out = sys.argv[1] if len(sys.argv) > 1 else "resources/Clouds.png"
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, COLOUR))
