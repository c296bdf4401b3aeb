#!/usr/bin/env python3
"""Draws the application's pixel images as XPM text: the toolbar strip (nine 16 x 15 images:
Open, Viewport, Properties, Play, Pause, Stop, Previous, Next, About) and the 32 x 32 program
icon. Run from the project root; the output goes to src/app/resources/."""

W, H = 16, 15
COLOURS = {".": "None", "k": "#000000", "y": "#e8c040", "b": "#2050c0", "g": "#208040",
           "r": "#c03020", "w": "#ffffff", "s": "#808080"}


def blank(w=W, h=H):
    return [["."] * w for _ in range(h)]


def rect(img, x0, y0, x1, y1, c, fill=True):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if fill or x in (x0, x1) or y in (y0, y1):
                img[y][x] = c


def triangle(img, x0, x1, yc, half, c, right=True):
    for x in range(x0, x1 + 1):
        t = (x - x0) / max(1, x1 - x0)
        h = round(half * (1 - t if right else t))
        for y in range(yc - h, yc + h + 1):
            img[y][x] = c


def open_icon():
    i = blank()
    rect(i, 1, 4, 13, 12, "y"); rect(i, 1, 4, 13, 12, "k", False); rect(i, 1, 2, 6, 4, "k", False)
    return i


def viewport_icon():
    i = blank()
    rect(i, 1, 4, 10, 11, "s"); rect(i, 1, 4, 10, 11, "k", False)
    triangle(i, 11, 14, 7, 3, "k", right=False)
    rect(i, 4, 6, 7, 9, "b")
    return i


def properties_icon():
    i = blank()
    for y in (3, 7, 11):
        rect(i, 2, y, 13, y, "k")
    for x, y in ((5, 3), (10, 7), (7, 11)):
        rect(i, x - 1, y - 1, x + 1, y + 1, "b")
    return i


def play_icon():
    i = blank(); triangle(i, 4, 12, 7, 5, "g"); return i


def pause_icon():
    i = blank(); rect(i, 4, 2, 6, 12, "b"); rect(i, 9, 2, 11, 12, "b"); return i


def stop_icon():
    i = blank(); rect(i, 3, 2, 12, 11, "r"); return i


def previous_icon():
    i = blank(); rect(i, 3, 2, 4, 12, "k"); triangle(i, 5, 12, 7, 5, "g", right=False); return i


def next_icon():
    i = blank(); triangle(i, 3, 10, 7, 5, "g"); rect(i, 11, 2, 12, 12, "k"); return i


def about_icon():
    i = blank()
    rows = ["..kkkk..", ".kk..kk.", "......kk", ".....kk.", "....kk..", "...kk...", "...kk...",
            "........", "...kk...", "...kk..."]
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            if c != ".":
                i[y + 2][x + 4] = "b"
    return i


def program_icon():
    n = 32
    i = blank(n, n)
    # A shaded cube in front of a camera frame.
    rect(i, 1, 1, 30, 30, "k", False)
    for y in range(8, 26):
        for x in range(6, 20):
            i[y][x] = "b"
    for d in range(6):
        for x in range(6 + d, 20 + d):
            i[8 - d][x] = "w" if x < 20 + d - 1 else "s"
        for y in range(8 - d, 26 - d):
            i[y][20 + d] = "s"
    rect(i, 6, 8, 19, 25, "k", False)
    return i


def xpm(name, images):
    w = sum(len(img[0]) for img in images)
    h = len(images[0])
    rows = ["".join("".join(img[y]) for img in images) for y in range(h)]
    lines = [f"/* XPM */", f"static const char* {name}[] = {{",
             f'"{w} {h} {len(COLOURS)} 1",']
    lines += [f'"{k} c {v}",' for k, v in COLOURS.items()]
    lines += [f'"{r}",' for r in rows]
    lines[-1] = lines[-1].rstrip(",")
    lines.append("};")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    strip = [open_icon(), viewport_icon(), properties_icon(), play_icon(), pause_icon(),
             stop_icon(), previous_icon(), next_icon(), about_icon()]
    with open("src/app/resources/toolbar.xpm", "w") as f:
        f.write(xpm("toolbar", strip))
    with open("src/app/resources/scenora.xpm", "w") as f:
        f.write(xpm("scenora", [program_icon()]))
