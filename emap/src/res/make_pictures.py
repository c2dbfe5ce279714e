#!/usr/bin/env python3
"""Draws the e-map's own pictures (bitmaps named by their ids) with nothing but the standard
library. Run from this folder to write them again: python3 make_pictures.py"""
import struct
import zlib

WHITE = (255, 255, 255)
MAGENTA = (255, 0, 255)


def canvas(w, h, colour):
    return [[colour] * w for _ in range(h)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(len(img), y1)):
        for x in range(max(0, x0), min(len(img[0]), x1)):
            img[y][x] = colour


def disc(img, cx, cy, r, colour):
    for y in range(len(img)):
        for x in range(len(img[0])):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                img[y][x] = colour


def tri_down(img, cx, top, half, height, colour):
    for i in range(height):
        w = half * (height - i) / height
        for x in range(int(cx - w), int(cx + w) + 1):
            if 0 <= x < len(img[0]) and 0 <= top + i < len(img):
                img[top + i][x] = colour


def write_bmp(name, img):
    h, w = len(img), len(img[0])
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for r, g, b in img[y]:
            line += bytes((b, g, r))
        data += line + bytes(row - len(line))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(name, 'wb') as f:
        f.write(header + info + data)


def write_png(name, img, key=None):
    """RGBA PNG; pixels of the colour key are fully transparent."""
    h, w = len(img), len(img[0])
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for c in img[y]:
            raw += bytes(c) + bytes((0 if c == key else 255,))

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(bytes(raw))) + chunk(b'IEND', b'')
    with open(name, 'wb') as f:
        f.write(png)


def camera(body, lens):
    """A camera seen from above, lens pointing up (rotation 0), on white."""
    img = canvas(32, 25, WHITE)
    rect(img, 9, 9, 23, 25, body)          # housing
    rect(img, 11, 11, 21, 23, (min(body[0] + 60, 255), min(body[1] + 60, 255), min(body[2] + 60, 255)))
    rect(img, 12, 2, 20, 9, lens)          # lens hood
    rect(img, 14, 0, 18, 2, lens)
    rect(img, 2, 14, 9, 18, body)          # mount arm
    rect(img, 23, 14, 30, 18, body)
    return img


def pin(colour):
    """A map pin on white, 25 x 30."""
    img = canvas(25, 30, WHITE)
    disc(img, 12.5, 10.5, 10, colour)
    tri_down(img, 12.5, 16, 7, 13, colour)
    disc(img, 12.5, 10.5, 4, WHITE)
    disc(img, 12.5, 10.5, 2.5, (40, 40, 40))
    return img


BLUE, GREEN, ORANGE = (30, 90, 200), (30, 150, 60), (230, 120, 20)

write_bmp('6023.bmp', camera((60, 60, 70), (20, 20, 20)))
write_bmp('6026.bmp', camera((200, 30, 30), (120, 0, 0)))
write_bmp('6039.bmp', pin(BLUE))
write_bmp('6040.bmp', pin(GREEN))
write_bmp('6041.bmp', pin(ORANGE))

# Tree images: root map, places of layer 1 to 3, camera; magenta is transparent.
strip = canvas(80, 16, MAGENTA)
for i, c in enumerate(((0, 110, 160), BLUE, GREEN, ORANGE)):
    if i == 0:
        for y in range(16):
            for x in range(16):
                if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 49:
                    strip[y][x] = (40, 140, 200) if (x // 4 + y // 4) % 2 else (70, 170, 90)
    else:
        for y in range(16):
            for x in range(16):
                if (x - 7.5) ** 2 + (y - 5.5) ** 2 <= 25 or (y > 8 and abs(x - 7.5) < (15 - y) * 0.8):
                    strip[y][16 * i + x] = c
        strip[5][16 * i + 7] = strip[5][16 * i + 8] = WHITE
rect(strip, 66, 6, 76, 14, (60, 60, 70))
rect(strip, 69, 2, 73, 6, (20, 20, 20))
write_bmp('6000.bmp', strip)

# Button pictures: 6005 up a level (previous), 6004 down a level (next); icons 6038 and 379.
up = canvas(16, 16, MAGENTA)
for i in range(7):
    rect(up, 8 - i - 1, 3 + i, 8 + i + 1, 4 + i, (30, 90, 200))
rect(up, 6, 10, 10, 14, (30, 90, 200))
write_png('6005.png', up, MAGENTA)
write_png('6004.png', [row for row in reversed(up)], MAGENTA)
icon = canvas(16, 16, MAGENTA)
rect(icon, 1, 2, 15, 14, (240, 235, 200))
rect(icon, 1, 2, 15, 3, (120, 110, 80))
tri_down(icon, 8, 6, 3, 7, (200, 30, 30))
disc(icon, 8, 6, 3, (200, 30, 30))
write_png('6038.png', icon, MAGENTA)
cam = canvas(16, 16, MAGENTA)
rect(cam, 1, 5, 11, 13, (60, 60, 70))
for i in range(4):
    rect(cam, 11, 7 - i // 2, 15, 11 + i // 2, (20, 20, 20))
disc(cam, 4, 7, 1.5, (230, 40, 40))
write_png('379.png', cam, MAGENTA)

# Buttons of the setting dialogs (16 x 16, magenta transparent): 6010 OK, 6009 Cancel,
# 6020 / 6021 add / remove a place, 6016 / 6017 add / remove a camera, 6002 preview, 6019 modify.
RED = (200, 30, 30)


def button():
    return canvas(16, 16, MAGENTA)


def line(img, x0, y0, x1, y1, colour, width=2):
    steps = max(abs(x1 - x0), abs(y1 - y0)) * 2 + 1
    for s in range(steps + 1):
        x = x0 + (x1 - x0) * s / steps
        y = y0 + (y1 - y0) * s / steps
        rect(img, int(x), int(y), int(x) + width, int(y) + width, colour)


tick = button()
line(tick, 2, 8, 6, 12, GREEN)
line(tick, 6, 12, 13, 3, GREEN)
write_png('6010.png', tick, MAGENTA)
cross = button()
line(cross, 3, 3, 12, 12, RED)
line(cross, 12, 3, 3, 12, RED)
write_png('6009.png', cross, MAGENTA)


def small_pin(img, colour):
    disc(img, 6, 5, 4, colour)
    tri_down(img, 6, 7, 3, 7, colour)
    disc(img, 6, 5, 1.5, WHITE)


def small_camera(img):
    rect(img, 1, 5, 9, 12, (60, 60, 70))
    rect(img, 9, 6, 12, 11, (20, 20, 20))


def plus(img):
    rect(img, 9, 12, 16, 14, GREEN)
    rect(img, 11, 10, 13, 16, GREEN)


def minus(img):
    rect(img, 9, 12, 16, 14, RED)


for name, draw, sign in (('6020', small_pin, plus), ('6021', small_pin, minus),
                         ('6016', None, plus), ('6017', None, minus)):
    img = button()
    if draw:
        draw(img, BLUE)
    else:
        small_camera(img)
    sign(img)
    write_png(name + '.png', img, MAGENTA)

glass = button()
disc(glass, 6.5, 6.5, 5, (60, 60, 70))
disc(glass, 6.5, 6.5, 3.5, (200, 230, 250))
line(glass, 10, 10, 14, 14, (60, 60, 70))
write_png('6002.png', glass, MAGENTA)
pencil = button()
line(pencil, 3, 12, 12, 3, ORANGE, 3)
rect(pencil, 1, 13, 4, 15, (40, 40, 40))
write_png('6019.png', pencil, MAGENTA)

# The turning cursor (32 x 32, hot spot in the middle): a circular arrow round a dot.
cursor = canvas(32, 32, MAGENTA)
for y in range(32):
    for x in range(32):
        d = (x - 15.5) ** 2 + (y - 15.5) ** 2
        if 81 <= d <= 144 and not (x > 16 and y < 15):
            cursor[y][x] = (0, 0, 0)
        elif 64 <= d <= 169 and not (x > 16 and y < 15):
            cursor[y][x] = WHITE
for i in range(6):
    rect(cursor, 17 + i, 2 + i, 29 - i, 3 + i, (0, 0, 0))
disc(cursor, 15.5, 15.5, 2, (0, 0, 0))
write_png('6037.png', cursor, MAGENTA)
