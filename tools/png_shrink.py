#!/usr/bin/env python3
"""Re-encodes 8-bit RGB/RGBA PNG files losslessly and smaller, for the pictures kept in the
repository (the preview writes its PNGs with stb, whose deflate uses fixed Huffman codes only).
Drops the alpha channel when every pixel is opaque.

    tools/png_shrink.py FILE.png...
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA without interlacing")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows


def filtered(line, prev, channels, kind):
    out = bytearray(len(line))
    for i in range(len(line)):
        a = line[i - channels] if i >= channels else 0
        b = prev[i]
        c = prev[i - channels] if i >= channels else 0
        if kind == 0:
            pred = 0
        elif kind == 1:
            pred = a
        elif kind == 2:
            pred = b
        elif kind == 3:
            pred = (a + b) // 2
        else:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
        out[i] = (line[i] - pred) & 255
    return out


def write_png(path, width, height, channels, rows):
    raw, prev = bytearray(), bytearray(width * channels)
    for line in rows:
        # The usual heuristic: the filter whose output has the smallest sum of signed magnitudes.
        best = min((filtered(line, prev, channels, k) for k in range(5)),
                   key=lambda f: sum(v if v < 128 else 256 - v for v in f))
        raw += bytes([[filtered(line, prev, channels, k) for k in range(5)].index(best)]) + best
        prev = line

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2 if channels == 3 else 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


def main(paths):
    for path in paths:
        width, height, channels, rows = read_png(path)
        if channels == 4 and all(line[i] == 255 for line in rows for i in range(3, len(line), 4)):
            rows = [bytearray(v for i, v in enumerate(line) if i % 4 != 3) for line in rows]
            channels = 3
        before = len(open(path, "rb").read())
        write_png(path, width, height, channels, rows)
        print(f"{path}: {before} -> {len(open(path, 'rb').read())} bytes")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
