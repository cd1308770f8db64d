#!/usr/bin/env python3
"""A palette PNG read with nothing but Python's zlib, the way small readers
do it: chunks with their CRCs, IHDR, PLTE, the IDAT stream inflated, rows
unfiltered (all five filter types) and unpacked at the file's bit depth.
Prints "WIDTH HEIGHT" and then one line per row of the colours as RRGGBB
words; exits 1 with a message on anything it cannot read."""
import struct
import sys
import zlib


def fail(msg):
    sys.exit("png_palette_reader: " + msg)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def main(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("no PNG signature")
    pos, idat, ihdr, plte, ended = 8, b"", None, None, False
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        (crc,) = struct.unpack(">I", data[pos + 8 + n:pos + 12 + n])
        if zlib.crc32(kind + body) != crc:
            fail("bad CRC in " + kind.decode("latin-1"))
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            plte = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            ended = True
            break
        elif not kind[0] & 0x20:
            fail("unknown critical chunk " + kind.decode("latin-1"))
        pos += 12 + n
    if not ihdr or plte is None or not ended:
        fail("IHDR, PLTE or IEND missing")
    width, height, depth, colour, method, filt, interlace = ihdr
    if colour != 3 or depth not in (1, 2, 4, 8) or method or filt or interlace:
        fail("not a plain palette image")
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    bpp = 1
    if len(raw) != height * (stride + 1):
        fail("image data of %d bytes, not %d" % (len(raw), height * (stride + 1)))
    print(width, height)
    prev = bytearray(stride)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], (prev[i - bpp] if i >= bpp else 0)
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 255
            elif f != 0:
                fail("unknown filter %d" % f)
        prev = line
        words = []
        for x in range(width):
            bit = x * depth
            v = (line[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
            if v >= len(plte):
                fail("colour %d outside the palette" % v)
            words.append(plte[v].hex().upper())
        print(" ".join(words))


main(sys.argv[1])
