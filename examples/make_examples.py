#!/usr/bin/env python3
"""Draws the example crease patterns of examples/ as DXF files.

Colours follow the crease table, and the crease types are named as the .cp
format numbers its lines: 1 (red) -> type 3, valley; 5 (blue) -> type 2,
mountain; 3 (green) -> type 1, border; 7 (by default white/black) -> type 0,
auxiliary (drawn, not folded).
Run it from anywhere; it rewrites the .dxf files next to itself.
"""
import math
import os

VALLEY, MOUNTAIN, BORDER, AUX = 1, 5, 3, 7
HERE = os.path.dirname(os.path.abspath(__file__))


def dxf(lines):
    out = ["  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009",
           "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES"]
    for (x0, y0, x1, y1, colour) in lines:
        layer = {VALLEY: "VALLEY", MOUNTAIN: "MOUNTAIN", BORDER: "BORDER"}.get(colour, "AUX")
        out += ["  0", "LINE", "  8", layer, " 62", str(colour),
                " 10", fmt(x0), " 20", fmt(y0), " 30", "0.0",
                " 11", fmt(x1), " 21", fmt(y1), " 31", "0.0"]
    out += ["  0", "ENDSEC", "  0", "EOF"]
    return "\n".join(out) + "\n"


def fmt(v):
    return repr(round(v, 9) + 0.0)


def border(s):
    return [(0, 0, s, 0, AUX), (s, 0, s, s, AUX), (s, s, 0, s, AUX), (0, s, 0, 0, AUX)]


def square_base(s=100.0):
    h = s / 2
    return border(s) + [
        (0, 0, s, s, MOUNTAIN), (s, 0, 0, s, MOUNTAIN),
        (h, 0, h, s, VALLEY), (0, h, s, h, VALLEY),
    ]


def bird_base(s=100.0):
    h = s / 2
    t = h * math.tan(math.radians(22.5))  # where the 22.5-degree lines meet the midlines
    lines = square_base(s)
    corners = [(0, 0), (s, 0), (s, s), (0, s)]
    # From each corner, two creases at 22.5 degrees to the diagonal end on the
    # midlines; they outline the petal folds of the four flaps.
    for (cx, cy) in corners:
        sx = 1 if cx == 0 else -1
        sy = 1 if cy == 0 else -1
        lines.append((cx, cy, h, h - sy * t, VALLEY))
        lines.append((cx, cy, h - sx * t, h, VALLEY))
    # The points where those lines meet the midlines, joined around the centre.
    ring = [(h, h - t), (h + t, h), (h, h + t), (h - t, h)]
    for i in range(4):
        (px, py), (qx, qy) = ring[i], ring[(i + 1) % 4]
        lines.append((px, py, qx, qy, MOUNTAIN))
    return lines


def box_pleat(n=8, s=100.0):
    """A box-pleating grid: alternate mountain and valley grid lines, and the
    diagonals of the central 4 by 4 cells as auxiliary creases."""
    step = s / n
    lines = border(s)
    for i in range(1, n):
        colour = VALLEY if i % 2 else MOUNTAIN
        lines.append((i * step, 0, i * step, s, colour))
        lines.append((0, i * step, s, i * step, MOUNTAIN if colour == VALLEY else VALLEY))
    lo, hi = n // 2 - 2, n // 2 + 2
    lines.append((lo * step, lo * step, hi * step, hi * step, BORDER))
    lines.append((lo * step, hi * step, hi * step, lo * step, BORDER))
    return lines


def waterbomb_tessellation(n=8, s=100.0):
    """Waterbomb tessellation: every cell edge and both cell diagonals drawn
    as their own short lines, a few hundred in all."""
    step = s / n
    lines = []
    for i in range(n + 1):
        for j in range(n):
            colour = AUX if i in (0, n) else (VALLEY if i % 2 else MOUNTAIN)
            lines.append((j * step, i * step, (j + 1) * step, i * step, colour))
            lines.append((i * step, j * step, i * step, (j + 1) * step, colour))
    for i in range(n):
        for j in range(n):
            x, y = i * step, j * step
            lines.append((x, y, x + step, y + step, MOUNTAIN))
            lines.append((x + step, y, x, y + step, MOUNTAIN))
    return lines


EXAMPLES = {
    "square_base.dxf": square_base(),
    "bird_base.dxf": bird_base(),
    "box_pleat.dxf": box_pleat(),
    "waterbomb.dxf": waterbomb_tessellation(),
}

if __name__ == "__main__":
    for name, lines in EXAMPLES.items():
        with open(os.path.join(HERE, name), "w", newline="\n") as f:
            f.write(dxf(lines))
        print(name, len(lines), "lines")
