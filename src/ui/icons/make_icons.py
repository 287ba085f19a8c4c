#!/usr/bin/env python3
"""Draws the tool bar and menu pictures of the main window as XPM files.

Run from this folder: python3 make_icons.py. The XPM files it writes are
committed next to it and compiled into the program through icons.qrc; the
script only exists so that the pictures can be changed and redrawn.
"""

import math

PALETTE = {
    " ": "None",
    "k": "#000000",
    "w": "#FFFFFF",
    "g": "#808080",
    "l": "#C8C8C8",
    "y": "#F8D840",
    "Y": "#C89818",
    "o": "#FF8C00",
    "r": "#E01010",
    "G": "#10A010",
    "D": "#006000",
    "b": "#2050E0",
    "d": "#102880",
    "c": "#A0C8FF",
    "m": "#E010E0",
    "n": "#A04818",
    "p": "#6020C0",
}


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[" "] * size for _ in range(size)]

    def set(self, x, y, c):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def polygon(self, pts, c):
        for y in range(self.size):
            for x in range(self.size):
                if inside(pts, x + 0.5, y + 0.5):
                    self.set(x, y, c)

    def xpm(self, name):
        rows = ["".join(r) for r in self.px]
        used = sorted({ch for r in rows for ch in r})
        out = ["/* XPM */", "static const char *%s[] = {" % name,
               '"%d %d %d 1",' % (self.size, self.size, len(used))]
        out += ['"%s c %s",' % (ch, PALETTE[ch]) for ch in used]
        out += ['"%s",' % r for r in rows[:-1]] + ['"%s"' % rows[-1], "};", ""]
        return "\n".join(out)


def inside(pts, x, y):
    n, hit = len(pts), False
    for a in range(n):
        (x0, y0), (x1, y1) = pts[a], pts[(a + 1) % n]
        if (y0 > y) != (y1 > y) and x < (x1 - x0) * (y - y0) / (y1 - y0) + x0:
            hit = not hit
    return hit


def sheet():
    c = Canvas(16)
    c.polygon([(2, 1), (11, 1), (15, 5), (15, 15), (2, 15)], "w")
    c.line(2, 1, 10, 1, "k"); c.line(2, 1, 2, 14, "k"); c.line(2, 14, 14, 14, "k")
    c.line(14, 5, 14, 14, "k"); c.line(10, 1, 14, 5, "k")
    c.line(10, 1, 10, 5, "k"); c.line(10, 5, 14, 5, "k")
    c.rect(11, 2, 11, 4, "l"); c.rect(12, 3, 12, 4, "l"); c.set(13, 4, "l")
    return c


def new_calc():
    # A circular arrow: start the calculation over.
    c = Canvas(16)
    cx, cy = 7.5, 8.5
    for y in range(16):
        for x in range(16):
            r = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            a = math.degrees(math.atan2(-(y + 0.5 - cy), x + 0.5 - cx)) % 360
            if 3.4 <= r <= 6.0 and not (15 <= a <= 95):
                c.set(x, y, "G" if r > 4.3 else "D")
    c.polygon([(7, -0.5), (7, 7.5), (12.5, 3.5)], "D")
    c.polygon([(7.5, 1), (7.5, 6), (11, 3.5)], "G")
    return c


def folder():
    c = Canvas(16)
    c.rect(1, 3, 6, 4, "Y"); c.rect(1, 4, 13, 13, "Y")
    c.frame(1, 4, 13, 13, "k"); c.line(1, 3, 6, 3, "k"); c.line(1, 3, 1, 4, "k"); c.line(6, 3, 7, 4, "k")
    c.polygon([(4, 7), (16, 7), (13, 14), (1, 14)], "y")
    c.line(4, 7, 15, 7, "k"); c.line(15, 7, 13, 13, "k"); c.line(4, 7, 1, 13, "k"); c.line(1, 13, 13, 13, "k")
    return c


def floppy():
    c = Canvas(16)
    c.rect(1, 1, 14, 14, "d")
    c.rect(1, 1, 14, 14, "d"); c.frame(1, 1, 14, 14, "k")
    c.rect(4, 2, 11, 7, "w"); c.line(5, 4, 10, 4, "l"); c.line(5, 6, 10, 6, "l")
    c.rect(4, 10, 11, 14, "l"); c.rect(8, 11, 9, 13, "d")
    c.set(14, 1, " "); c.set(13, 1, "k"); c.set(14, 2, "k")
    return c


def play():
    c = Canvas(16)
    c.polygon([(3, 1), (3, 15), (14, 8)], "D")
    c.polygon([(4, 3), (4, 13), (12, 8)], "G")
    return c


def pause():
    c = Canvas(16)
    for x0 in (3, 9):
        c.rect(x0, 2, x0 + 3, 13, "b"); c.frame(x0, 2, x0 + 3, 13, "d")
    return c


def bounds():
    # Outline of the grid's box.
    c = Canvas(16)
    c.frame(1, 5, 10, 14, "G")
    c.frame(5, 1, 14, 10, "G")
    for (x0, y0), (x1, y1) in (((1, 5), (5, 1)), ((10, 5), (14, 1)), ((10, 14), (14, 10)), ((1, 14), (5, 10))):
        c.line(x0, y0, x1, y1, "G")
    c.line(5, 1, 14, 1, "D"); c.line(1, 5, 1, 14, "D")
    return c


def arrow(c, x0, y0, x1, y1, tail, head):
    c.line(x0, y0, x1, y1, tail)
    dx, dy = x1 - x0, y1 - y0
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    px, py = -uy, ux
    tip = (x1 + 0.5 + ux * 1.5, y1 + 0.5 + uy * 1.5)
    base = (x1 + 0.5 - ux * 2.5, y1 + 0.5 - uy * 2.5)
    c.polygon([tip, (base[0] + px * 2.6, base[1] + py * 2.6), (base[0] - px * 2.6, base[1] - py * 2.6)], head)


def speeds():
    c = Canvas(16)
    for x0, y0, x1, y1 in ((0, 12, 7, 7), (0, 6, 8, 1), (5, 15, 12, 10)):
        c.line(x0, y0 + 1, x1, y1 + 1, "b")
        arrow(c, x0, y0, x1, y1, "b", "d")
    return c


def pressure():
    # A field of points, blue where low and red where high.
    c = Canvas(16)
    colours = ["b", "p", "m", "r"]
    for gy in range(4):
        for gx in range(4):
            col = colours[min(3, (gx + gy) // 2 + (1 if gx + gy >= 5 else 0))]
            c.rect(1 + gx * 4, 1 + gy * 4, 2 + gx * 4, 2 + gy * 4, col)
    return c


def thermometer():
    c = Canvas(16)
    cx, cy = 7.5, 12
    for y in range(16):
        for x in range(16):
            r = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if r <= 3.3:
                c.set(x, y, "k")
            if r <= 2.4:
                c.set(x, y, "r")
    c.rect(5, 0, 9, 9, "k"); c.rect(6, 1, 8, 9, "w"); c.rect(6, 5, 8, 11, "r")
    c.set(5, 0, " "); c.set(9, 0, " ")
    for y in (2, 4, 6):
        c.set(11, y, "k"); c.set(12, y, "k")
    return c


def wall():
    c = Canvas(16)
    c.rect(0, 1, 15, 14, "l")
    for row in range(4):
        y0 = 1 + row * 4
        shift = 0 if row % 2 == 0 else 4
        for bx in range(-1, 3):
            x0 = bx * 8 + shift
            c.rect(max(0, x0), y0, min(15, x0 + 6), y0 + 2, "n")
    return c


def sources():
    # Vectors leaving source cells: magenta at the cell, red at the tip.
    c = Canvas(16)
    for y0 in (2, 7, 12):
        c.line(3, y0, 8, y0, "m")
        c.line(9, y0, 11, y0, "r")
        c.polygon([(15.5, y0 + 0.5), (10.5, y0 - 2.2), (10.5, y0 + 3.2)], "r")
        c.rect(1, y0 - 1, 3, y0 + 1, "m")
    return c


def flame(c, cx, base, h, w):
    # A flame standing on (cx, base), h high and w wide: red, orange, yellow.
    outer = []
    for t in range(0, 360, 6):
        a = math.radians(t)
        up = max(0.0, math.sin(a))
        r = 1 - 0.55 * up ** 3
        outer.append((cx + r * math.cos(a) * w / 2, base - h * 0.35 - r * math.sin(a) * h * 0.45 - h * 0.2 * up ** 4))
    c.polygon(outer, "r")
    c.polygon([(x * 0.62 + cx * 0.38, y * 0.62 + base * 0.38) for x, y in outer], "o")
    c.polygon([(x * 0.3 + cx * 0.7, y * 0.3 + base * 0.7) for x, y in outer], "y")


def ignite():
    # A match whose head has caught fire.
    c = Canvas(16)
    c.line(1, 15, 8, 8, "n")
    c.line(2, 15, 9, 8, "Y")
    c.rect(8, 7, 10, 9, "r")
    flame(c, 10.5, 8.5, 9, 7)
    return c


def plan_editor():
    # A pencil over a grid of cells.
    c = Canvas(16)
    for x in range(0, 16, 5):
        c.line(x, 0, x, 15, "l")
    for y in range(0, 16, 5):
        c.line(0, y, 15, y, "l")
    c.rect(1, 11, 4, 14, "g")
    for d in range(0, 9):
        c.line(5 + d, 10 - d, 6 + d, 11 - d, "y")
        c.line(6 + d, 11 - d, 6 + d, 11 - d, "Y")
    c.line(4, 11, 4, 11, "k"); c.line(5, 10, 5, 10, "n"); c.line(5, 11, 5, 11, "n")
    c.line(13, 1, 14, 2, "r"); c.line(14, 1, 15, 2, "r")
    return c


def source_arrow(turns):
    # A source cell (magenta) with its stream leaving to the right, turned
    # by quarter turns counter-clockwise for the other directions.
    def draw():
        c = Canvas(16)
        c.rect(1, 5, 6, 10, "m")
        c.frame(1, 5, 6, 10, "p")
        c.rect(7, 7, 10, 8, "r")
        c.polygon([(10, 2.5), (10, 13.5), (16, 8)], "r")
        for _ in range(turns):
            c.px = [[c.px[x][15 - y] for x in range(16)] for y in range(16)]
        return c
    return draw


def fire_seat():
    c = Canvas(16)
    c.rect(2, 13, 13, 15, "n")
    flame(c, 7.5, 13.5, 13, 10)
    return c


def opening():
    # A window in a wall, open to the sky, with the gas going out through it.
    c = wall()
    c.rect(4, 4, 11, 11, "c")
    c.frame(3, 3, 12, 12, "G")
    arrow(c, 5, 8, 10, 8, "D", "D")
    return c


def program_icon():
    # A flame inside the grid's box.
    c = Canvas(32)
    c.frame(1, 9, 22, 30, "G")
    c.frame(9, 1, 30, 22, "G")
    for (x0, y0), (x1, y1) in (((1, 9), (9, 1)), ((22, 9), (30, 1)), ((22, 30), (30, 22)), ((1, 30), (9, 22))):
        c.line(x0, y0, x1, y1, "G")
    outer = []
    for t in range(0, 360, 5):
        a = math.radians(t)
        r = 8.5 * (1 - 0.55 * max(0.0, math.sin(a)) ** 3)
        outer.append((16 + r * math.cos(a) * 0.9, 19 - r * math.sin(a) * 1.1 - 5 * max(0.0, math.sin(a)) ** 4))
    c.polygon(outer, "r")
    inner = [(x * 0.6 + 16 * 0.4, y * 0.6 + 26 * 0.4) for x, y in outer]
    c.polygon(inner, "o")
    core = [(x * 0.3 + 16 * 0.7, y * 0.3 + 26 * 0.7) for x, y in outer]
    c.polygon(core, "y")
    return c


PICTURES = [
    ("new_project", sheet),
    ("new_calc", new_calc),
    ("open_project", folder),
    ("save_project", floppy),
    ("calc", play),
    ("pause", pause),
    ("show_bounds", bounds),
    ("show_speeds", speeds),
    ("show_pressure", pressure),
    ("show_temperature", thermometer),
    ("plan_wall", wall),
    ("show_sources", sources),
    ("program", program_icon),
    ("ignite", ignite),
    ("plan_editor", plan_editor),
    ("plan_right", source_arrow(0)),
    ("plan_left", source_arrow(2)),
    ("plan_up", source_arrow(1)),
    ("plan_down", source_arrow(3)),
    ("plan_fire_seat", fire_seat),
    ("plan_opening", opening),
]

if __name__ == "__main__":
    for name, draw in PICTURES:
        with open(name + ".xpm", "w") as f:
            f.write(draw().xpm(name + "_xpm"))
