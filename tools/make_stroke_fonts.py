#!/usr/bin/env python3
"""Writes the glyph tables of Scenora's two built-in stroke fonts (src/model/builtin_fonts.cpp).

The glyphs derive from the public-domain Hershey fonts as Debian packages them:

    apt-get install hershey-fonts-data        # only needed to remake the tables
    tools/make_stroke_fonts.py                # rewrites src/model/builtin_fonts.cpp
    tools/make_stroke_fonts.py --check        # exits 1 when the committed file is stale

Sources (in /usr/share/hershey-fonts): futural.jhf (simplex Roman) for the Latin font,
timesr.jhf (complex Roman) and cyrillic.jhf (complex Cyrillic) for the Cyrillic font. The Latin
font holds the printable characters of Windows-1252, the Cyrillic font ASCII and the Russian
and Ukrainian letters of Windows-1251; codes without a glyph stay empty. Letters that the
sources lack (accented letters, ligatures, signs) are composed from their glyphs: accents placed
over a base letter, scaled or turned copies, and a few plain strokes.

Cell: 16 x 24 design units, y up, baseline at y = 4 and capital height 21. A Hershey point
(x, y) (y down, baseline 9, capitals from -12) becomes y' = 4 + (9 - y) x 17 / 21 and
x' = (x - left ink) / 2 + 1; the advance width is the ink width / 2 + 3, so a glyph starts one
unit in and ends two before the next (a glyph without ink keeps half its Hershey width). The
Latin A and ! are given exactly, as the program's design states them.

The generated file carries the acknowledgements that the font data's licence asks to be
distributed with the data; the same text is in NOTICE at the root of the tree.
"""

import math
import os
import subprocess
import sys

HERSHEY = "/usr/share/hershey-fonts"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "src", "model", "builtin_fonts.cpp")

ACKNOWLEDGEMENTS = """\
The Hershey Fonts were originally created by Dr. A. V. Hershey while working at the
U. S. National Bureau of Standards.
The format of the Font data in this distribution was originally created by
James Hurt, Cognition, Inc., 900 Technology Park Drive, Billerica, MA 01821
(mit-eddie!ci-dandelion!hurt)."""


# ---- Glyphs in Hershey coordinates (x right, y down, baseline 9) ----


class Glyph:
    def __init__(self, strokes, left=None, right=None):
        self.strokes = [list(s) for s in strokes if s]
        self.left, self.right = left, right

    def points(self):
        return [p for s in self.strokes for p in s]

    def ink(self):
        pts = self.points()
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        return min(xs), max(xs), min(ys), max(ys)

    def centre_x(self):
        lo, hi, _, _ = self.ink()
        return (lo + hi) / 2

    def map(self, f):
        g = Glyph([[f(x, y) for x, y in s] for s in self.strokes])
        g.left, g.right = self.left, self.right
        return g

    def moved(self, dx, dy):
        return self.map(lambda x, y: (x + dx, y + dy))

    def scaled(self, sx, sy, cx=0.0, cy=0.0):
        return self.map(lambda x, y: (cx + (x - cx) * sx, cy + (y - cy) * sy))

    def mirrored(self):
        c = self.centre_x()
        return self.map(lambda x, y: (2 * c - x, y))

    def turned(self):
        lo, hi, top, bottom = self.ink()
        cx, cy = (lo + hi) / 2, (top + bottom) / 2
        return self.map(lambda x, y: (2 * cx - x, 2 * cy - y))

    def sheared(self, k, about_y):
        return self.map(lambda x, y: (x - k * (y - about_y), y))

    def plus(self, *others):
        g = Glyph(self.strokes + [s for o in others for s in o.strokes])
        g.left, g.right = self.left, self.right
        return g

    def without(self, keep):
        """The strokes for which keep(stroke) is false are dropped."""
        g = Glyph([s for s in self.strokes if keep(s)])
        g.left, g.right = self.left, self.right
        return g

    def clipped_right(self, limit):
        """Only what lies at x <= limit, strokes cut where they cross it."""
        out = []
        for s in self.strokes:
            run = []
            for a, b in zip(s, s[1:] + [None]):
                if a[0] <= limit:
                    run.append(a)
                if b is None:
                    break
                if (a[0] - limit) * (b[0] - limit) < 0:
                    t = (limit - a[0]) / (b[0] - a[0])
                    cut = (limit, a[1] + (b[1] - a[1]) * t)
                    run.append(cut)
                    if a[0] <= limit:
                        out.append(run)
                        run = []
            if len(run) > 1:
                out.append(run)
        return Glyph(out)


def parse_jhf(name):
    """The glyphs of a .jhf file in order, each with its left and right bounds."""
    glyphs = []
    pending = None
    with open(os.path.join(HERSHEY, name), encoding="ascii") as f:
        for raw in f.read().split("\n"):
            if not raw.strip():
                continue
            if pending is not None and len(pending[1]) < 2 * pending[0]:
                pending[1] += raw
                continue
            if pending is not None:
                glyphs.append(pending[1])
            pending = [int(raw[5:8]), raw[8:]]
    if pending is not None:
        glyphs.append(pending[1])
    out = []
    for data in glyphs:
        left, right = ord(data[0]) - 82, ord(data[1]) - 82
        strokes, stroke = [], []
        for k in range(2, len(data) - 1, 2):
            pair = data[k:k + 2]
            if pair == " R":
                strokes.append(stroke)
                stroke = []
            else:
                stroke.append((ord(pair[0]) - 82, ord(pair[1]) - 82))
        strokes.append(stroke)
        out.append(Glyph(strokes, left, right))
    return out


def ascii_font(name):
    glyphs = parse_jhf(name)
    return {32 + i: g for i, g in enumerate(glyphs) if 32 + i < 127}


def circle(cx, cy, r, n=12):
    return [[(cx + r * math.cos(2 * math.pi * k / n), cy + r * math.sin(2 * math.pi * k / n))
             for k in range(n + 1)]]


def dot(x, y):
    return [(x, y - 1.3), (x, y)]


# Accents, centred on x = 0: those above end at y = 0 and rise from there, those below start
# at y = 0 and hang down.
ACCENTS = {
    "acute": Glyph([[(-1.5, 0), (2.5, -4)]]),
    "grave": Glyph([[(-2.5, -4), (1.5, 0)]]),
    "circumflex": Glyph([[(-3.5, 0), (0, -3.5), (3.5, 0)]]),
    "caron": Glyph([[(-3.5, -3.5), (0, 0), (3.5, -3.5)]]),
    "tilde": Glyph([[(-4, 0), (-2, -2.5), (2, 0), (4, -2.5)]]),
    "diaeresis": Glyph([dot(-3, 0), dot(3, 0)]),
    "ring": Glyph(circle(0, -2, 2, 8)),
    "macron": Glyph([[(-4, 0), (4, 0)]]),
    "cedilla": Glyph([[(0, 0), (0, 2.5), (2.5, 3.5), (0, 5.5)]]),
}


def accented(base, accent, gap=2.0):
    a = ACCENTS[accent] if isinstance(accent, str) else accent
    lo, hi, top, bottom = base.ink()
    cx = (lo + hi) / 2
    if accent == "cedilla":
        return base.plus(a.moved(cx, bottom))
    _, _, _, accent_bottom = a.ink()
    return base.plus(a.moved(cx, top - gap - accent_bottom))


def lone_accent(accent, bottom):
    """A spacing accent whose lowest point is at `bottom`."""
    a = ACCENTS[accent]
    _, _, _, b = a.ink()
    return a.moved(0, bottom - b)


def small(g, scale, top, x=None):
    """g scaled about its ink, placed with its top at `top` (and its left ink at x)."""
    lo, _, t, _ = g.ink()
    s = g.scaled(scale, scale, lo, t)
    return s.moved((x - lo) if x is not None else 0, top - t)


def strokes(*lines, left=None, right=None):
    return Glyph([list(l) for l in lines], left, right)


# ---- The Latin font (Windows-1252) ----


def latin_glyphs():
    f = ascii_font("futural.jhf")
    g = dict(f)
    L = f.__getitem__

    def dotless_i():
        return L(ord("i")).without(lambda s: max(p[1] for p in s) > -8)

    hyphen_y = L(ord("-")).ink()[2]
    comma = L(ord(","))
    period = L(ord("."))

    def raised_comma(turn=False):
        c = comma.turned() if turn else comma
        return c.moved(0, -12 - c.ink()[2])

    def pair(a, spacing=4):
        return a.plus(a.moved(spacing, 0))

    def angle_quote(mirror=False):
        a = small(L(ord("<")), 0.55, -6)
        return a.mirrored() if mirror else a

    def ligature(first, second, overlap=0.0):
        lo, hi, _, _ = first.ink()
        lo2 = second.ink()[0]
        return first.plus(second.moved(hi - lo2 - overlap, 0))

    def fraction(num, den):
        a = small(L(ord(num)), 0.45, -12, 0)
        b = small(L(ord(den)), 0.45, -0.5, 9)
        return a.plus(b, strokes([(11, -12), (-1, 9)]))

    def circled(letter):
        inner = small(L(ord(letter)), 0.45, -6.5)
        inner = inner.moved(-inner.centre_x(), 0)
        return Glyph(circle(0, -1.5, 10, 16)).plus(inner)

    def superscript(ch):
        return small(L(ord(ch)), 0.5, -12)

    def underlined_small(ch):
        s = small(L(ord(ch)), 0.55, -12)
        lo, hi, _, bottom = s.ink()
        return s.plus(strokes([(lo, bottom + 2), (hi, bottom + 2)]))

    P_bowl = L(ord("P")).without(lambda s: not (len(s) == 2 and s[0][0] == s[1][0]))
    C = L(ord("C"))
    O = L(ord("O"))
    E = L(ord("E"))
    o = L(ord("o"))
    e = L(ord("e"))

    def oe(round_letter, e_letter):
        narrow = round_letter.scaled(0.85, 1, round_letter.centre_x())
        cx = narrow.centre_x()
        half = narrow.clipped_right(cx)
        return half.plus(e_letter.moved(cx - e_letter.ink()[0], 0))

    def slashed(letter):
        lo, hi, top, bottom = letter.ink()
        return letter.plus(strokes([(hi + 1, top - 1), (lo - 1, bottom + 1)]))

    extra = {
        0x80: C.plus(strokes([(C.ink()[0] - 3, -4), (C.ink()[0] + 8, -4)]),
                     strokes([(C.ink()[0] - 3, 1), (C.ink()[0] + 7, 1)])),
        0x82: comma,
        0x83: L(ord("f")).scaled(1, 1.3, 0, -12).sheared(0.25, 2).moved(0, 4),
        0x84: pair(comma),
        0x85: period.plus(period.moved(6, 0), period.moved(12, 0)),
        0x86: strokes([(0, -12), (0, 9)], [(-5, -6), (5, -6)]),
        0x87: strokes([(0, -12), (0, 9)], [(-5, -6), (5, -6)], [(-5, 3), (5, 3)]),
        0x88: lone_accent("circumflex", -7),
        0x89: L(ord("%")).plus(Glyph(circle(L(ord("%")).ink()[1] + 5, 6, 2.5, 8))),
        0x8A: accented(L(ord("S")), "caron"),
        0x8B: angle_quote(),
        0x8C: oe(O, E),
        0x8E: accented(L(ord("Z")), "caron"),
        0x91: raised_comma(turn=True),
        0x92: raised_comma(),
        0x93: pair(raised_comma(turn=True)),
        0x94: pair(raised_comma()),
        0x95: Glyph(circle(0, -1.5, 2.5, 10) + circle(0, -1.5, 1.2, 6)),
        0x96: strokes([(-6, hyphen_y), (6, hyphen_y)]),
        0x97: strokes([(-12, hyphen_y), (12, hyphen_y)]),
        0x98: lone_accent("tilde", -7),
        0x99: ligature(superscript("T"), superscript("M"), -1),
        0x9A: accented(L(ord("s")), "caron"),
        0x9B: angle_quote(mirror=True),
        0x9C: ligature(o, e, 1),
        0x9E: accented(L(ord("z")), "caron"),
        0x9F: accented(L(ord("Y")), "diaeresis"),
        0xA1: L(ord("!")).turned().moved(0, -5 - L(ord("!")).turned().ink()[2]),
        0xA2: L(ord("c")).plus(strokes([(L(ord("c")).centre_x(), -8), (L(ord("c")).centre_x(), 12)])),
        0xA3: strokes([(5, -9), (4, -11), (2, -12), (0, -12), (-2, -11), (-3, -9), (-3, 6),
                       (-4, 8), (-6, 9), (6, 9)], [(-7, -2), (2, -2)]),
        0xA4: Glyph(circle(0, -1.5, 4.5, 12)).plus(
            strokes([(-6, -7.5), (-3.5, -5)], [(6, -7.5), (3.5, -5)], [(-6, 4.5), (-3.5, 2)],
                    [(6, 4.5), (3.5, 2)])),
        0xA5: L(ord("Y")).plus(strokes([(-5, 0), (5, 0)]), strokes([(-5, 3.5), (5, 3.5)])),
        0xA6: strokes([(0, -12), (0, -3)], [(0, 0), (0, 9)]),
        0xA7: small(L(ord("S")), 0.55, -12).plus(small(L(ord("S")), 0.55, -3)),
        0xA8: lone_accent("diaeresis", -7),
        0xA9: circled("C"),
        0xAA: underlined_small("a"),
        0xAB: pair(angle_quote()),
        0xAC: strokes([(-7, -3), (7, -3), (7, 2)]),
        0xAD: L(ord("-")),
        0xAE: circled("R"),
        0xAF: lone_accent("macron", -14),
        0xB0: Glyph(circle(0, -9, 2.5, 10)),
        0xB1: L(ord("+")).scaled(0.7, 0.7, 0, -12).moved(0, -1).plus(strokes([(-6, 9), (6, 9)])),
        0xB2: superscript("2"),
        0xB3: superscript("3"),
        0xB4: lone_accent("acute", -7),
        0xB5: L(ord("u")).plus(strokes([(L(ord("u")).ink()[0], 9), (L(ord("u")).ink()[0], 16)])),
        0xB6: strokes([(1, -12), (1, 9)], [(5, -12), (5, 9)],
                      [(5, -12), (-2, -12), (-5, -11), (-6, -9), (-6, -7), (-5, -5), (-2, -4),
                       (1, -4)]),
        0xB7: period.moved(0, hyphen_y - period.ink()[2] - 0.5),
        0xB8: lone_accent("cedilla", 14),
        0xB9: superscript("1"),
        0xBA: underlined_small("o"),
        0xBB: pair(angle_quote(mirror=True)),
        0xBC: fraction("1", "4"),
        0xBD: fraction("1", "2"),
        0xBE: fraction("3", "4"),
        0xBF: L(ord("?")).turned().moved(0, -5 - L(ord("?")).turned().ink()[2]),
        0xC6: strokes([(-10, 9), (0, -12), (10, -12)], [(0, -12), (0, 9), (10, 9)],
                      [(0, -2), (8, -2)], [(-6, 0), (0, 0)]),
        0xC7: accented(C, "cedilla"),
        0xD0: L(ord("D")).plus(strokes([(L(ord("D")).ink()[0] - 3, -1.5),
                                        (L(ord("D")).ink()[0] + 5, -1.5)])),
        0xD7: strokes([(-5, -6.5), (5, 3.5)], [(5, -6.5), (-5, 3.5)]),
        0xD8: slashed(O),
        0xDE: strokes([(L(ord("P")).ink()[0], -12), (L(ord("P")).ink()[0], 9)]).plus(P_bowl.moved(0, 4)),
        0xDF: strokes([(-6, 9), (-6, -7), (-5, -10), (-3, -12), (0, -12), (2, -11), (3, -9),
                       (3, -7), (1, -5), (-1, -4), (2, -3), (4, -1), (5, 1), (5, 4), (4, 7),
                       (2, 9), (0, 9), (-2, 8)]),
        0xE6: ligature(L(ord("a")), e, 1),
        0xE7: accented(L(ord("c")), "cedilla"),
        0xF0: o.plus(strokes([(o.ink()[1] - 1, -3), (o.ink()[1] - 2, -9), (o.ink()[0] + 2, -12)]),
                     strokes([(o.centre_x() - 3, -10.5), (o.centre_x() + 3, -7)])),
        0xF7: strokes([(-7, -1.5), (7, -1.5)], dot(0, -5.5), dot(0, 3.5)),
        0xF8: slashed(o),
        0xFE: L(ord("p")).plus(strokes([(L(ord("p")).ink()[0], -12), (L(ord("p")).ink()[0], -5)])),
    }
    g.update(extra)
    g[0xA0] = Glyph([], f[32].left, f[32].right)  # no-break space: a space
    accents = ["grave", "acute", "circumflex", "tilde", "diaeresis", "ring"]
    for base, first, marks in [
        ("A", 0xC0, accents), ("E", 0xC8, accents[:3] + ["diaeresis"]),
        ("I", 0xCC, accents[:3] + ["diaeresis"]), ("O", 0xD2, accents[:5]),
        ("U", 0xD9, accents[:3] + ["diaeresis"]), ("a", 0xE0, accents),
        ("e", 0xE8, accents[:3] + ["diaeresis"]), ("o", 0xF2, accents[:5]),
        ("u", 0xF9, accents[:3] + ["diaeresis"]),
    ]:
        for k, mark in enumerate(marks):
            g[first + k] = accented(L(ord(base)), mark)
    for k, mark in enumerate(["grave", "acute", "circumflex", "diaeresis"]):
        g[0xEC + k] = accented(dotless_i(), mark)
    g[0xD1] = accented(L(ord("N")), "tilde")
    g[0xF1] = accented(L(ord("n")), "tilde")
    g[0xDD] = accented(L(ord("Y")), "acute")
    g[0xFD] = accented(L(ord("y")), "acute")
    g[0xFF] = accented(L(ord("y")), "diaeresis")
    return g


# The two glyphs the program's design gives exactly: (advance, segments).
EXACT_LATIN = {
    ord("A"): (11, [(1, 4, 5, 21), (5, 21, 9, 4), (8, 8, 2, 8)]),
    ord("!"): (3, [(1, 4, 1, 5), (1, 7, 1, 21)]),
}


# ---- The Cyrillic font (Windows-1251) ----

# The letters of cyrillic.jhf by the ASCII code they are stored at, in alphabetical order
# (Windows-1251 0xC0 to 0xDF and 0xE0 to 0xFF). Its capital short I is stored without the
# breve: it is made from the capital I and the lower-case letter's breve.
CYRILLIC_CAPITALS = "A B V G D [ H Z I - K L M N O P R S T Y F X ` J Q W ] $ _ C U ^".split()
CYRILLIC_SMALL = "a b v g d { h z i e k l m n o p r s t y f x % j q w | & ~ c u }".split()


def cyrillic_glyphs():
    roman = ascii_font("timesr.jhf")
    letters = {32 + i: gl for i, gl in enumerate(parse_jhf("cyrillic.jhf"))}
    g = dict(roman)
    for k, ch in enumerate(CYRILLIC_CAPITALS):
        if ch != "-":
            g[0xC0 + k] = letters[ord(ch)]
    for k, ch in enumerate(CYRILLIC_SMALL):
        g[0xE0 + k] = letters[ord(ch)]
    # Its small reversed e is stored at capital size: scaled down to
    # the height of the other small letters.
    capital_e = letters[ord("C")]
    x_top = letters[ord("o")].ink()[2]
    ratio = (9 - x_top) / (9 - capital_e.ink()[2])
    g[0xFD] = capital_e.scaled(0.8, ratio, capital_e.centre_x(), 9)
    i_strokes = letters[ord("i")].strokes
    breve = Glyph([s for s in letters[ord("e")].strokes if s not in i_strokes])
    capital_i = letters[ord("I")]
    lift = capital_i.ink()[2] - letters[ord("i")].ink()[2]
    g[0xC9] = capital_i.plus(breve.moved(capital_i.centre_x() - letters[ord("i")].centre_x(), lift))
    dots = Glyph([dot(-3, 0), dot(3, 0)])
    g[0xA8] = accented(g[0xC5], dots)  # Ё
    g[0xB8] = accented(g[0xE5], dots)  # ё
    g[0xAA] = g[0xDD].mirrored()  # Є from Э
    g[0xBA] = g[0xFD].mirrored()  # є from э
    g[0xB2] = roman[ord("I")]  # І
    g[0xB3] = roman[ord("i")]  # і
    dotless = roman[ord("i")].without(lambda s: max(p[1] for p in s) > -8)
    g[0xAF] = accented(roman[ord("I")], dots)  # Ї
    g[0xBF] = accented(dotless, dots)  # ї
    return g


# ---- Into the cell ----


def cell_y(y):
    return math.floor(4 + (9 - y) * 17 / 21 + 0.5)


def to_cell(glyph):
    """(advance, segments) of a glyph."""
    if not glyph.points():
        return math.floor((glyph.right - glyph.left) / 2 + 0.5), []
    lo, hi, _, _ = glyph.ink()
    cell = lambda p: (math.floor((p[0] - lo) / 2 + 0.5) + 1, cell_y(p[1]))
    segments = []
    for stroke in glyph.strokes:
        pts = [cell(p) for p in stroke]
        made = []
        for a, b in zip(pts, pts[1:]):
            if a != b:
                made.append(a + b)
        if not made and pts:
            made.append((pts[0][0], pts[0][1], pts[0][0], pts[0][1] + 1))  # a dot
        for s in made:
            if s not in segments and (s[2], s[3], s[0], s[1]) not in segments:
                segments.append(s)
    advance = math.floor((hi - lo) / 2 + 0.5) + 3
    for s in segments:
        assert all(-128 <= v <= 127 for v in s)
    return advance, segments


def font_tables(glyphs, exact=None):
    advance, first, last, data = [0] * 256, [0] * 256, [-1] * 256, []
    for code in range(256):
        if code in (exact or {}):
            adv, segs = exact[code]
        elif code in glyphs:
            adv, segs = to_cell(glyphs[code])
        else:
            continue
        advance[code] = adv
        first[code] = len(data)
        last[code] = len(segs) - 1
        data.extend(segs)
    return advance, first, last, data


def c_array(values, per_line=16):
    out = []
    for k in range(0, len(values), per_line):
        out.append("    " + ", ".join(str(v) for v in values[k:k + per_line]) + ",")
    return "\n".join(out)


def emit_segments(name, tables):
    _, _, last, data = tables
    flat = [v for seg in data for v in seg]
    drawn = sum(1 for x in last if x >= 0)
    return f"""// {name}: {drawn} glyphs, {len(data)} segments.
const int8_t k{name}Segments[] = {{
{c_array(flat)}
}};
"""


def emit_tables(name, tables):
    advance, first, last, _ = tables
    return f"""const BuiltinFontTables k{name}FontTables = {{
    16,
    24,
    {{
{c_array(advance)}
    }},
    {{
{c_array(first)}
    }},
    {{
{c_array(last)}
    }},
    k{name}Segments}};
"""


def generate():
    latin = font_tables(latin_glyphs(), EXACT_LATIN)
    cyrillic = font_tables(cyrillic_glyphs())
    ack = "\n".join("// " + l if l else "//" for l in ACKNOWLEDGEMENTS.split("\n"))
    return f"""// Glyph tables of the two built-in stroke fonts. Written by tools/make_stroke_fonts.py from the
// Hershey fonts (Debian package hershey-fonts-data); do not edit by hand.
//
// The font data's licence asks that these acknowledgements be distributed with it:
{ack}
#include "model/builtin_fonts.h"

namespace {{
{emit_segments("Latin", latin)}
{emit_segments("Cyrillic", cyrillic)}}}  // namespace

{emit_tables("Latin", latin)}
{emit_tables("Cyrillic", cyrillic)}"""


def clang_formatted(text):
    try:
        return subprocess.run(["clang-format", "--assume-filename=" + OUTPUT], input=text,
                              capture_output=True, text=True, check=True, cwd=ROOT).stdout
    except (OSError, subprocess.CalledProcessError):
        return text


def main():
    text = clang_formatted(generate())
    if "--check" in sys.argv:
        with open(OUTPUT, encoding="utf-8") as f:
            sys.exit(0 if f.read() == text else 1)
    with open(OUTPUT, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
