#!/usr/bin/env python3
"""Draws the division and group panes' and dialogs' pictures (16 x 16 cells, RGBA PNG)."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x, y, w, h, c):
        for j in range(y, y + h):
            for i in range(x, x + w):
                self.put(i, j, c)

    def frame(self, x, y, w, h, c):
        for i in range(x, x + w):
            self.put(i, y, c)
            self.put(i, y + h - 1, c)
        for j in range(y, y + h):
            self.put(x, j, c)
            self.put(x + w - 1, j, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for k in range(n + 1):
            self.put(round(x0 + (x1 - x0) * k / n), round(y0 + (y1 - y0) * k / n), c)

    def save(self, name):
        raw = b"".join(b"\0" + b"".join(struct.pack("4B", *p) for p in row) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(png)


DARK = (40, 48, 64, 255)
WHITE = (250, 250, 250, 255)
GREY = (120, 120, 128, 255)
BLUE = (46, 110, 200, 255)
GREEN = (30, 150, 60, 255)
RED = (200, 40, 40, 255)
PAPER = (245, 245, 235, 255)
YELLOW = (230, 180, 40, 255)


def monitor(c, ox):
    c.rect(ox + 1, 2, 14, 10, DARK)
    c.rect(ox + 2, 3, 12, 8, BLUE)
    c.rect(ox + 6, 12, 4, 2, GREY)
    c.rect(ox + 4, 14, 8, 1, DARK)


def camera(c, ox):
    c.rect(ox + 1, 5, 10, 7, DARK)
    c.rect(ox + 2, 6, 8, 5, GREY)
    c.rect(ox + 11, 6, 4, 5, DARK)
    c.rect(ox + 4, 7, 3, 3, WHITE)


# Layouts 0-6: cell rectangles (x, y, w, h) inside a 14 x 14 screen, and a colour each.
def grid(n):
    step = 14 // n
    return [(i * step, j * step, step, step) for j in range(n) for i in range(n)]


LAYOUTS = [
    ([(0, 0, 14, 14)], (60, 140, 220, 255)),
    (grid(2), (40, 170, 90, 255)),
    ([(0, 0, 9, 9), (9, 0, 5, 5), (9, 5, 5, 4), (0, 9, 5, 5), (5, 9, 4, 5), (9, 9, 5, 5)], (230, 150, 30, 255)),
    ([(0, 0, 5, 5), (5, 0, 4, 5), (9, 0, 5, 5), (0, 5, 5, 4), (5, 5, 4, 4), (9, 5, 5, 4),
      (0, 9, 5, 5), (5, 9, 4, 5), (9, 9, 5, 5)], (150, 80, 200, 255)),
    ([(x * 3 + (1 if x else 0) if False else x * 14 // 4, y * 14 // 4, 14 // 4 + (1 if x == 3 else 0),
       14 // 4 + (1 if y == 3 else 0)) for y in range(4) for x in range(4)], (20, 160, 170, 255)),
    ([(3, 3, 8, 8)] + [(x * 14 // 7, 0, 2, 2) for x in range(7)] + [(x * 14 // 7, 12, 2, 2) for x in range(7)]
     + [(0, y * 14 // 7, 2, 2) for y in range(1, 6)] + [(12, y * 14 // 7, 2, 2) for y in range(1, 6)],
     (220, 90, 60, 255)),
    (None, (90, 90, 100, 255)),
]


def layout(c, ox, index):
    cells, colour = LAYOUTS[index]
    c.rect(ox + 1, 1, 14, 14, DARK)
    if cells is None:   # 64 tiles: an 8 x 8 checker of single pixels and pairs
        for y in range(7):
            for x in range(7):
                c.rect(ox + 1 + x * 2 + (x // 4), 1 + y * 2 + (y // 4), 1, 1,
                       colour if (x + y) % 2 else WHITE)
        c.rect(ox + 2, 2, 12, 12, DARK)
        for y in range(6):
            for x in range(6):
                c.rect(ox + 2 + x * 2, 2 + y * 2, 1, 1, WHITE if (x + y) % 2 else colour)
        return
    for (x, y, w, h) in cells:
        c.rect(ox + 1 + x, 1 + y, w, h, colour)
        c.frame(ox + 1 + x, 1 + y, w, h, DARK)


def group(c, ox):
    for (x, y) in ((1, 1), (8, 3), (3, 8)):
        c.rect(ox + x, y, 7, 6, DARK)
        c.rect(ox + x + 1, y + 1, 5, 4, YELLOW)


def sign(c, colour, plus):
    c.rect(1, 6, 14, 4, colour)
    if plus:
        c.rect(6, 1, 4, 14, colour)


def management(c, with_grid):
    if with_grid:
        layout(c, 0, 1)
    else:
        group(c, 0)
    c.line(7, 14, 14, 7, RED)
    c.line(8, 14, 14, 8, RED)
    c.rect(7, 14, 2, 2, DARK)


strip = Canvas(16 * 9, 16)
monitor(strip, 0)
for i in range(7):
    layout(strip, 16 * (i + 1), i)
camera(strip, 16 * 8)
strip.save("354.png")

strip = Canvas(16 * 8, 16)
monitor(strip, 0)
group(strip, 16)
camera(strip, 32)
strip.save("317.png")

# 399, 404, 406 and 407 are the recorder list's pictures, shared from the console's own resources.
for name, draw in (("401.png", lambda c: sign(c, GREEN, True)), ("405.png", lambda c: sign(c, RED, False)),
                   ("32774.png", lambda c: management(c, True)), ("32772.png", lambda c: management(c, False))):
    canvas = Canvas(16, 16)
    draw(canvas)
    canvas.save(name)
