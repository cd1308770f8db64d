#!/usr/bin/env python3
"""Stacks bands of the console's snapshot pictures into one picture:
   png-stack.py OUT.png TOP BOTTOM IN.png...
keeps rows TOP to BOTTOM - 1 of each IN.png (4- or 8-bit palette pictures of
one width and palette, as PC_SNAPSHOTS writes them), one band under the
other, as an 8-bit palette picture."""
import struct
import sys
import zlib


def chunks(data):
    pos = 8
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + n]
        pos += 12 + n


def read(path):
    data = open(path, "rb").read()
    idat, plte = b"", None
    for kind, body in chunks(data):
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            if depth not in (4, 8) or ctype != 3:
                sys.exit(f"{path}: not a 4- or 8-bit palette picture")
        elif kind == b"PLTE":
            plte = body
        elif kind == b"IDAT":
            idat += body
    stride = (w * depth + 7) // 8  # bytes of a row; filters work on bytes
    raw, rows, prev = zlib.decompress(idat), [], bytearray(stride)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 1] if x else 0
            b, c = prev[x], prev[x - 1] if x else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if depth == 4:
            line = bytes(v for b in line for v in (b >> 4, b & 15))[:w]
        rows.append(bytes(line))
    return w, plte, rows


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def main():
    out, top, bottom, inputs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
    rows, width, palette = [], None, None
    for path in inputs:
        w, plte, picture = read(path)
        if width not in (None, w):
            sys.exit(f"{path}: another width")
        width, palette = w, plte
        rows += picture[top:bottom]
    raw = b"".join(b"\0" + r for r in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 3, 0, 0, 0))
    png += chunk(b"PLTE", palette) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    open(out, "wb").write(png)


main()
