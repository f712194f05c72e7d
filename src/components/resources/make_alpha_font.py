#!/usr/bin/env python3
"""Draws the built-in alphanumeric font strip ALPHA.bmp: 64 glyphs of 17 x 30 pixels, glyph g
showing code g + 1 of the six-bit character set, in black, dark grey (64, 64, 64) and white,
4 bits per pixel. Every glyph carries the grey outline of all sixteen segments, the point and
the comma; lit segments are white. The segment geometry is the digit component's sixteen-
segment drawing on the box (0, 1, 15, 28) with HorzSpace 4, Thickness 3 and Space 1.

Run: python3 make_alpha_font.py ALPHA.bmp
"""
import struct
import sys

GW, GH, COUNT = 17, 30, 64

def segments(left, top, right, bottom, horz, k, s):
    y0, y1, ym, xm = top, bottom, (top + bottom) // 2, (left + right) // 2
    x0, x1 = left + horz // 2, right - horz // 2
    h, e = k // 2, s // 2
    ur = [(x1, ym - h - s), (x1 - h, ym - e), (x1 - k, ym - h - s), (x1 - k, y0 + k + s), (x1, y0 + s)]
    lr = [(x1, y1 - s), (x1 - k, y1 - k - s), (x1 - k, ym + h + s), (x1 - h, ym + e), (x1, ym + h + s)]
    ll = [(x0, ym + h + s), (x0 + h, ym + e), (x0 + k, ym + h + s), (x0 + k, y1 - k - s), (x0, y1 - s)]
    ul = [(x0, y0 + s), (x0 + k, y0 + k + s), (x0 + k, ym - h - s), (x0 + h, ym - e), (x0, ym - h - s)]
    return [
        [(x0 + s, y0), (x0 + k + s, y0 + k), (xm - h - s, y0 + k), (xm - e, y0 + h), (xm - h - s, y0)],
        [(xm + h + s, y0), (xm + e, y0 + h), (xm + h + s, y0 + k), (x1 - k - s, y0 + k), (x1 - s, y0)],
        ur, lr,
        [(xm + h + s, y1 - k), (xm + e, y1 - h), (xm + h + s, y1), (x1 - s, y1), (x1 - k - s, y1 - k)],
        [(x0 + k + s, y1 - k), (xm - h - s, y1 - k), (xm - e, y1 - h), (xm - h - s, y1), (x0 + s, y1)],
        ll, ul,
        [(x0 + h + s, ym), (x0 + k + s, ym - h), (xm - h - s, ym - h), (xm - s, ym), (xm - h - s, ym + h), (x0 + k + s, ym + h)],
        [(xm + s, ym), (xm + h + s, ym - h), (x1 - k - s, ym - h), (x1 - h - s, ym), (x1 - k - s, ym + h), (xm + h + s, ym + h)],
        [(x0 + k + s, y0 + k + s), (x0 + 2 * k + s, y0 + k + s), (xm - h - s, ym - k - h - s), (xm - h - s, ym - h - s), (xm - k - h - s, ym - h - s), (x0 + k + s, y0 + 2 * k + s)],
        [(xm, y0 + h + s), (xm + h, y0 + k + s), (xm + h, ym - h - s), (xm, ym - s), (xm - h, ym - h - s), (xm - h, y0 + k + s)],
        [(x1 - 2 * k - s, y0 + k + s), (x1 - k - s, y0 + k + s), (x1 - k - s, y0 + 2 * k + s), (xm + k + h + s, ym - h - s), (xm + h + s, ym - h - s), (xm + h + s, ym - k - h - s)],
        [(xm + h + s, ym + h + s), (xm + k + h + s, ym + h + s), (x1 - k - s, y1 - 2 * k - s), (x1 - k - s, y1 - k - s), (x1 - 2 * k - s, y1 - k - s), (xm + h + s, ym + k + h + s)],
        [(xm, ym + s), (xm + h, ym + h + s), (xm + h, y1 - k - s), (xm, y1 - h - s), (xm - h, y1 - k - s), (xm - h, ym + h + s)],
        [(x0 + k + s, y1 - k - s), (x0 + k + s, y1 - 2 * k - s), (xm - k - h - s, ym + h + s), (xm - h - s, ym + h + s), (xm - h - s, ym + h + k + s), (x0 + 2 * k + s, y1 - k - s)],
    ]

SEGS = segments(0, 1, 15, 28, 4, 3, 1)
POINT = [(14, 25), (17, 25), (17, 28), (14, 28)]
COMMA = [(14, 25), (17, 25), (17, 28), (15, 30), (14, 30), (15, 28), (14, 28)]

NAMES = ['a1', 'a2', 'b', 'c', 'd1', 'd2', 'e', 'f', 'g1', 'g2', 'h', 'i', 'j', 'k', 'l', 'm']
A, D, G = 'a1 a2', 'd1 d2', 'g1 g2'
CHARS = {
    'A': f'{A} b c e f {G}', 'B': f'{A} b c {D} g2 i l', 'C': f'{A} {D} e f', 'D': f'{A} b c {D} i l',
    'E': f'{A} {D} e f g1', 'F': f'{A} e f g1', 'G': f'{A} c {D} e f g2', 'H': f'b c e f {G}',
    'I': f'{A} {D} i l', 'J': f'b c {D} e', 'K': 'e f g1 j k', 'L': f'{D} e f', 'M': 'b c e f h j',
    'N': 'b c e f h k', 'O': f'{A} b c {D} e f', 'P': f'{A} b e f {G}', 'Q': f'{A} b c {D} e f k',
    'R': f'{A} b e f {G} k', 'S': f'{A} c {D} f {G}', 'T': f'{A} i l', 'U': f'b c {D} e f',
    'V': 'e f m j', 'W': 'b c e f m k', 'X': 'h j k m', 'Y': 'h j l', 'Z': f'{A} {D} j m',
    '[': 'a1 d2 e f', '\\': 'h k', ']': 'a2 d1 b c', '^': 'k m', '_': D, ' ': '',
    '!': 'i', '"': 'f i', '#': f'b c {D} {G} i l', '$': f'{A} c {D} f {G} i l', '%': 'a1 d2 j m f i c l',
    '&': 'a1 h j g1 e d1 d2 k', "'": 'j', '(': 'j k', ')': 'h m', '*': f'{G} h i j k l m',
    '+': f'{G} i l', ',': '', '-': G, '.': '', '/': 'j m', '0': f'{A} b c {D} e f j m',
    '1': 'b c j', '2': f'{A} b {D} e {G}', '3': f'{A} b c {D} g2', '4': f'b c f {G}',
    '5': f'{A} c {D} f {G}', '6': f'{A} c {D} e f {G}', '7': f'{A} b c', '8': f'{A} b c {D} e f {G}',
    '9': f'{A} b c {D} f {G}', ':': 'i l', ';': 'i m', '<': 'j k', '=': f'{D} {G}', '>': 'h m',
    '?': f'{A} b g2 l', '@': f'{A} b {D} e f g2 i',
}

def inside(poly, x, y):
    c = False
    n = len(poly)
    for i in range(n):
        (ax, ay), (bx, by) = poly[i], poly[(i + 1) % n]
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            c = not c
    return c

def fill(pix, ox, poly, value):
    for y in range(GH):
        for x in range(GW):
            if inside(poly, x + 0.5, y + 0.5):
                pix[y][ox + x] = value

def main(out):
    width = GW * COUNT
    pix = [[0] * width for _ in range(GH)]
    for g in range(COUNT):
        code = (g + 1) & 0x3F
        ch = chr(code + 64) if code < 32 else chr(code)
        if code == 0:
            ch = '@'
        ox = g * GW
        for poly in SEGS + [COMMA, POINT]:
            fill(pix, ox, poly, 1)
        for name in CHARS[ch].split():
            fill(pix, ox, SEGS[NAMES.index(name)], 2)
        if ch in '.!':
            fill(pix, ox, POINT, 2)
        if ch in ',;':
            fill(pix, ox, COMMA, 2)
    stride = (width * 4 + 31) // 32 * 4
    palette = [(0, 0, 0), (64, 64, 64), (255, 255, 255)] + [(0, 0, 0)] * 13
    bits = bytearray()
    for y in range(GH - 1, -1, -1):
        row = bytearray(stride)
        for x in range(0, width, 2):
            row[x // 2] = (pix[y][x] << 4) | pix[y][x + 1]
        bits += row
    offset = 14 + 40 + 64
    with open(out, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', offset + len(bits), 0, 0, offset))
        f.write(struct.pack('<IiiHHIIiiII', 40, width, GH, 1, 4, 0, len(bits), 2835, 2835, 16, 3))
        for r, g_, b in palette:
            f.write(bytes((b, g_, r, 0)))
        f.write(bits)

if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'ALPHA.bmp')
