#!/usr/bin/python3
"""Remakes the program's pictures beside this script: daq.ico and unit.bmp from the drawings
below, schematic.jpg from schematic.svg through ImageMagick, and the desktop icons
icons/daq-<size>.png from daq.svg through librsvg. The build only embeds or installs the
results, so run this by hand after changing a drawing and commit what it writes."""

import math
import struct
import subprocess
from pathlib import Path

HERE = Path(__file__).resolve().parent

# The icon is one 16-colour image: the standard palette, in the order the ICO format lists it.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# Letters of the drawing and their palette index; "." is transparent.
INK = {"K": 0, "g": 2, "O": 3, "S": 7, "A": 8, "R": 9, "G": 10}

# An expansion card seen from the front: edge connector on the left, bracket on the right.
ICON = [
    "................................",
    "................................",
    "..........................SSSSS.",
    "..........................SAAAA.",
    "..........................SA....",
    "..........................SA....",
    "..........................SA....",
    "...gggggggggggggggggggggggSA....",
    "...gGRRRGGGGGGGGGGGGGGGGGgSA....",
    "...gGRRRGGGGGAGAGAGAGGGGGgSA....",
    "OOOgGRRRGGGKKKKKKKKKKGGGGgSA....",
    "ggggGGGGGGGKKKKKKKKKKGGGGgSA....",
    "OOOgGGGGGGGKKKKKKKKKKGGGGgSA....",
    "ggggGGGGGGGKKKKKKKKKKGGGGgSA....",
    "OOOgGGGGGGGGGAGAGAGAGGGGGgSA....",
    "ggggGggggggggggggggggggGGgSA....",
    "OOOgGGGAGAGGGGGGAGAGAGGGGgSA....",
    "ggggGGKKKKKKGGGKKKKKKKKGGgSA....",
    "OOOgGGKKKKKKGGGKKKKKKKKGGgSA....",
    "ggggGGKKKKKKGGGKKKKKKKKGGgSA....",
    "OOOgGGKKKKKKGGGKKKKKKKKGGgSA....",
    "ggggGGGAGAGGGGGGAGAGAGGGGgSA....",
    "...gGGGGGGGGGGGGGGGGGGGGGgSA....",
    "...gGgggggggggggggggggggGgSA....",
    "...gggggggggggggggggggggggSA....",
    "..........................SA....",
    "..........................SA....",
    "..........................SA....",
    "..........................SA....",
    "..........................S.....",
    "..........................S.....",
    "................................",
]


def bitmap_info(width, height, bits, image_bytes):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_bytes, 3780, 3780, 0, 0)


def icon_file():
    size = len(ICON)
    assert all(len(row) == size for row in ICON)
    xor = bytearray()
    mask = bytearray()
    for row in reversed(ICON):  # bottom row first
        indexes = [INK.get(c, 0) for c in row]
        xor += bytes(indexes[i] << 4 | indexes[i + 1] for i in range(0, size, 2))
        bits = int("".join("1" if c == "." else "0" for c in row), 2)
        mask += bits.to_bytes(size // 8, "big")
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    # The image's height counts the colour rows and the mask rows together.
    image = bitmap_info(size, 2 * size, 4, len(xor) + len(mask)) + palette + xor + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, len(PALETTE), 0, 1, 4, len(image), 6 + 16)
    return header + entry + image


UNIT_SIZE = (42, 32)
UNIT_BACKGROUND = (0, 64, 64)  # the dashboard's teal, so the picture blends into its box
UNIT_INK = (255, 255, 0)
SAMPLES = 8  # per pixel and axis, for smooth edges


def in_degree_sign(x, y):
    return (x - 8.5) ** 2 + (y - 8.0) ** 2 <= 3.5**2


def in_letter_c(x, y):
    cx, cy, rx, ry, stroke, slant = 26.0, 16.5, 10.0, 12.5, 4.2, 0.25
    upright_x = x + (y - cy) * slant  # undo the italic lean
    dx, dy = upright_x - cx, y - cy
    outside_inner = (dx / (rx - stroke)) ** 2 + (dy / (ry - stroke)) ** 2 >= 1
    inside_outer = (dx / rx) ** 2 + (dy / ry) ** 2 <= 1
    in_opening = abs(math.degrees(math.atan2(dy, dx))) < 42
    return inside_outer and outside_inner and not in_opening


def unit_pixel(px, py):
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x, y = px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES
            hits += in_degree_sign(x, y) or in_letter_c(x, y)
    cover = hits / SAMPLES**2
    return tuple(round(b + (i - b) * cover) for b, i in zip(UNIT_BACKGROUND, UNIT_INK))


def unit_file():
    width, height = UNIT_SIZE
    stride = (width * 3 + 3) // 4 * 4
    pixels = bytearray()
    for py in reversed(range(height)):  # bottom row first
        row = b"".join(bytes(reversed(unit_pixel(px, py))) for px in range(width))
        pixels += row + bytes(stride - len(row))
    info = bitmap_info(width, height, 24, len(pixels))
    offset = 14 + len(info)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + info + pixels


def render_schematic():
    # Baseline, 4:2:0, three components and the standard Huffman tables, as the window expects.
    subprocess.run(
        ["convert", str(HERE / "schematic.svg"), "-strip", "-background", "white", "-flatten",
         "-type", "TrueColor", "-sampling-factor", "4:2:0", "-interlace", "none",
         "-define", "jpeg:optimize-coding=false", "-quality", "90", str(HERE / "schematic.jpg")],
        check=True)


# The sizes of the hicolor icon theme that desktop menus and launchers look in first.
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def render_icons():
    (HERE / "icons").mkdir(exist_ok=True)
    for size in ICON_SIZES:
        subprocess.run(
            ["rsvg-convert", "--width", str(size), "--height", str(size), "--format", "png",
             "--output", str(HERE / "icons" / f"daq-{size}.png"), str(HERE / "daq.svg")],
            check=True)


if __name__ == "__main__":
    (HERE / "daq.ico").write_bytes(icon_file())
    (HERE / "unit.bmp").write_bytes(unit_file())
    render_schematic()
    render_icons()
