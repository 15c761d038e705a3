#!/usr/bin/env python3
"""Draws the control panel's toolbar strip from its text pictures.

usage: make_toolbar_bitmap.py PICTURES OUTPUT.bmp

PICTURES holds "legend CHAR INDEX [comment]" lines and "image NAME" blocks of
IMAGE_HEIGHT rows of IMAGE_WIDTH characters; "#"-comments and blank lines
between blocks are skipped. The images are placed side by side, in the order
given, in one 4-bit bitmap with the standard 16-colour palette.
"""

import struct
import sys

IMAGE_WIDTH = 16
IMAGE_HEIGHT = 15

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


class PictureError(Exception):
    pass


def parse_legend(fields, where):
    if len(fields) < 3 or len(fields[1]) != 1:
        raise PictureError(f"{where}: a legend line is 'legend CHAR INDEX'")
    try:
        index = int(fields[2])
    except ValueError:
        raise PictureError(f"{where}: colour index '{fields[2]}' is not a number") from None
    if not 0 <= index < len(PALETTE):
        raise PictureError(f"{where}: colour index {index} is outside 0..15")
    return fields[1], index


def read_pictures(path):
    """Returns the images, each a list of rows of palette indexes."""
    legend = {}
    images = []
    current = None
    current_name = ""
    with open(path, encoding="utf-8") as source:
        for number, raw in enumerate(source, start=1):
            line = raw.rstrip("\n")
            where = f"{path}:{number}"
            if current is not None and len(current) < IMAGE_HEIGHT:
                if len(line) != IMAGE_WIDTH:
                    raise PictureError(f"{where}: row {len(current) + 1} of image '{current_name}' has "
                                       f"{len(line)} pixels, expected {IMAGE_WIDTH}")
                unknown = sorted(set(line) - set(legend))
                if unknown:
                    raise PictureError(f"{where}: image '{current_name}' uses '{unknown[0]}', "
                                       "which no legend line names")
                current.append([legend[pixel] for pixel in line])
                continue
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            if fields[0] == "legend":
                character, index = parse_legend(fields, where)
                legend[character] = index
            elif fields[0] == "image" and len(fields) == 2:
                current_name = fields[1]
                current = []
                images.append(current)
            else:
                raise PictureError(f"{where}: expected a legend line or 'image NAME', found '{line.strip()}'")
    if not images:
        raise PictureError(f"{path}: no image")
    if len(images[-1]) < IMAGE_HEIGHT:
        raise PictureError(f"{path}: image '{current_name}' ends after {len(images[-1])} of "
                           f"{IMAGE_HEIGHT} rows")
    return images


def strip_rows(images):
    """The strip's rows from top to bottom: the images side by side."""
    return [[pixel for image in images for pixel in image[row]] for row in range(IMAGE_HEIGHT)]


def bitmap_file(rows):
    width = len(rows[0])
    row_bytes = (width * 4 + 31) // 32 * 4
    pixels = bytearray()
    for row in reversed(rows):  # a bitmap stores its bottom row first
        packed = bytearray(row_bytes)
        for x, index in enumerate(row):
            packed[x // 2] |= index << (4 if x % 2 == 0 else 0)
        pixels += packed
    palette = b"".join(struct.pack("<BBBB", blue, green, red, 0) for red, green, blue in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, width, len(rows), 1, 4, 0, len(pixels), 0, 0, len(PALETTE), 0)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + palette + bytes(pixels)


def main(arguments):
    if len(arguments) != 2:
        print("usage: make_toolbar_bitmap.py PICTURES OUTPUT.bmp", file=sys.stderr)
        return 2
    try:
        rows = strip_rows(read_pictures(arguments[0]))
    except (PictureError, OSError) as error:
        print(f"make_toolbar_bitmap: {error}", file=sys.stderr)
        return 1
    with open(arguments[1], "wb") as output:
        output.write(bitmap_file(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
