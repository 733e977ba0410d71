#!/usr/bin/env python3
"""Draws the program's icon, IDR_MAINFRAME, as 16x16 and 32x32 pictures.

Both use the sixteen standard colours (4 bits per pixel, one of them made
transparent) and are written as indexed PNG files beside this script:
a sheet of scrambled text with a golden key across its foot.
Run it again after changing a picture; the PNG files are committed.
"""
import os
import struct
import zlib

# The sixteen colours of the classic 4-bit palette. Magenta is never drawn,
# so it stands for "transparent", as the mask does in a 16-colour icon.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, OLIVE, NAVY, TEAL, SILVER, GREY = 0, 1, 3, 4, 6, 7, 8
RED, YELLOW, BLUE, CLEAR, WHITE = 9, 11, 12, 13, 15


class Picture:
    def __init__(self, size):
        self.size = size
        self.px = [[CLEAR] * size for _ in range(size)]

    def put(self, x, y, colour):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def ring(self, cx, cy, outer, inner, colour, edge):
        """A filled ring with a one-pixel edge, centred on a pixel corner."""
        for y in range(self.size):
            for x in range(self.size):
                d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
                if inner <= d <= outer:
                    self.put(x, y, edge if d > outer - 1 or d < inner + 1 else colour)

    def png(self):
        rows = b""
        for row in self.px:
            packed = bytes((row[i] << 4) | row[i + 1] for i in range(0, self.size, 2))
            rows += b"\x00" + packed

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        alpha = bytes(0 if i == CLEAR else 255 for i in range(CLEAR + 1))
        return (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", self.size, self.size, 4, 3, 0, 0, 0))
                + chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
                + chunk(b"tRNS", alpha)
                + chunk(b"IDAT", zlib.compress(rows, 9))
                + chunk(b"IEND", b""))


def sheet(p, x0, y0, x1, y1, fold, lines):
    """A white sheet with a folded top-right corner and rows of coloured
    blocks: text that has been scrambled."""
    p.rect(x0, y0, x1, y1, WHITE)
    for i in range(fold + 1):  # cut the corner
        p.rect(x1 - fold + i + 1, y0 + i, x1, y0 + i, CLEAR)
    p.rect(x0, y0, x1 - fold, y0, BLACK)
    p.rect(x0, y0, x0, y1, BLACK)
    p.rect(x0, y1, x1, y1, BLACK)
    p.rect(x1, y0 + fold, x1, y1, BLACK)
    for i in range(fold + 1):  # the fold: a grey triangle with a black edge
        p.put(x1 - fold + i, y0 + i, BLACK)
        p.rect(x1 - fold, y0 + i, x1 - fold + i - 1, y0 + i, SILVER)
    p.rect(x1 - fold, y0 + fold, x1, y0 + fold, BLACK)
    p.rect(x1 - fold, y0, x1 - fold, y0 + fold, BLACK)
    for y, blocks in lines:
        for x, width, colour in blocks:
            p.rect(x, y, x + width - 1, y, colour)


def key(p, ring_cx, ring_cy, outer, inner, shaft_y, shaft_to, teeth):
    """A golden key lying flat: bow on the left, shaft to the right, teeth
    hanging from the shaft."""
    thick = 2 if p.size > 16 else 1
    x_from = int(ring_cx + outer) - 1
    p.rect(x_from, shaft_y - 1, shaft_to, shaft_y + thick, OLIVE)
    p.rect(x_from, shaft_y, shaft_to - 1, shaft_y + thick - 1, YELLOW)
    for tx, tw, th in teeth:
        p.rect(tx - 1, shaft_y + thick, tx + tw, shaft_y + thick + th, OLIVE)
        p.rect(tx, shaft_y + thick, tx + tw - 1, shaft_y + thick + th - 1, YELLOW)
    p.ring(ring_cx, ring_cy, outer, inner, YELLOW, OLIVE)


def big():
    p = Picture(32)
    lines = []
    colours = [NAVY, MAROON, TEAL, BLUE, RED, NAVY]
    for n, y in enumerate(range(5, 21, 3)):
        x, blocks, k = 8, [], n
        while x < 24:
            w = 2 + (k * 5 + n) % 4
            if x + w > (20 if y < 11 else 24):
                break
            blocks.append((x, w, colours[(k + n) % len(colours)]))
            x += w + 1
            k += 1
        lines.append((y, blocks))
    sheet(p, 6, 1, 26, 25, 6, lines)
    key(p, 8.0, 24.0, 7.0, 2.6, 23, 30, [(22, 2, 4), (27, 2, 3)])
    return p


def small():
    p = Picture(16)
    lines = [
        (3, [(4, 2, NAVY), (7, 2, MAROON)]),
        (5, [(4, 1, TEAL), (6, 3, BLUE), (10, 2, RED)]),
        (7, [(4, 3, MAROON), (8, 1, NAVY), (10, 2, TEAL)]),
    ]
    sheet(p, 2, 0, 13, 12, 3, lines)
    # At this size the key is drawn pixel by pixel: Y yellow, o olive.
    art = [
        " ooo           ",
        "oYYYo          ",
        "YY YYYYYYYYYYYo",
        "YY YoooooYoooYo",
        "oYYYo    Yo  o ",
        " ooo     o     ",
    ]
    for dy, row in enumerate(art):
        for x, c in enumerate(row):
            if c != " ":
                p.put(x, 10 + dy, YELLOW if c == "Y" else OLIVE)
    return p


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for picture in (small(), big()):
        name = os.path.join(here, "brindlewick-%d.png" % picture.size)
        with open(name, "wb") as out:
            out.write(picture.png())
        print(name)
