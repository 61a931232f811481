#!/usr/bin/env python3
"""Writes the control's toolbox picture: a 16 x 16, 4 bits per pixel Windows bitmap in the
standard 16-colour palette, showing a silver disc with a red read beam.

    make_toolbox_bitmap.py OUTPUT.bmp

The picture is drawn from a few shapes rather than stored, so it stays reviewable as text and
the build makes the same bytes every time.
"""
import struct
import sys

# The standard 16-colour palette, in its usual index order (as RGB).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, GREY, SILVER, RED, WHITE, TEAL = 0, 1, 8, 7, 9, 15, 6
# Toolboxes take the bottom-left pixel's colour as transparent: keep that corner background.
BACKGROUND = SILVER
SIZE = 16


def picture():
    rows = [[BACKGROUND] * SIZE for _ in range(SIZE)]
    cx = cy = 7.5
    for y in range(SIZE):
        for x in range(SIZE):
            r2 = (x - cx) ** 2 + (y - cy) ** 2
            if r2 <= 7.6 ** 2 and r2 > 6.6 ** 2:
                rows[y][x] = GREY  # rim
            elif r2 <= 6.6 ** 2 and r2 > 2.2 ** 2:
                # The data area, with a light sheen across its upper left.
                rows[y][x] = WHITE if (x + y) in (6, 7, 8) else TEAL if (x - y) in (4, 5) else SILVER
            elif r2 <= 2.2 ** 2 and r2 > 1.1 ** 2:
                rows[y][x] = GREY  # clamping ring
            elif r2 <= 1.1 ** 2:
                rows[y][x] = BLACK  # spindle hole
    # The read beam rising from the lower right towards the data area.
    for i in range(4):
        rows[15 - i][12 - i] = RED
        rows[15 - i][13 - i] = MAROON
    rows[15][0] = BACKGROUND
    return rows


def bitmap_bytes(rows):
    row_bytes = (SIZE * 4 + 31) // 32 * 4
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        packed = bytearray((row[i] << 4) | row[i + 1] for i in range(0, SIZE, 2))
        pixels += packed + b"\0" * (row_bytes - len(packed))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 4, 0, len(pixels), 0, 0, 16, 0)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + palette + bytes(pixels)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "wb") as f:
        f.write(bitmap_bytes(picture()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
