#!/usr/bin/env python3
"""Writes the seeds of the `font` kind: small TrueType fonts built here from nothing.

    fuzz/make_font_seeds.py [FOLDER]      # default fuzz/seeds/font

Each font holds .notdef, the space, A, V, e, an acute accent, e-acute (a composite of e and the accent,
placed by offsets and scaled), T and o, with horizontal metrics and a kern table for the pairs A V and T o.
The outlines mix on- and off-curve points (o has two off-curve points in a row) and their flags repeat.

    format4.ttf   cmap (3, 1) format 4, one segment through the glyph-index array; long loca
    format6.ttf   cmap (3, 1) format 6; short loca; the last three glyphs without advances of their own
    format0.ttf   cmap (1, 0) format 0; short loca; a ttcf collection header in front
"""
import os
import struct
import sys

UNITS_PER_EM = 1024
ON = 0x01
X_SHORT, Y_SHORT, REPEAT, X_SAME, Y_SAME = 0x02, 0x04, 0x08, 0x10, 0x20

# Contours of points (x, y, on_curve), outer ones clockwise, holes counter-clockwise.
NOTDEF = [
    [(50, 0, 1), (50, 700, 1), (450, 700, 1), (450, 0, 1)],
    [(100, 50, 1), (400, 50, 1), (400, 650, 1), (100, 650, 1)],
]
LETTER_A = [
    [(0, 0, 1), (280, 750, 1), (420, 750, 1), (700, 0, 1), (550, 0, 1), (480, 200, 1), (220, 200, 1),
     (150, 0, 1)],
    [(270, 320, 1), (430, 320, 1), (350, 560, 1)],
]
LETTER_V = [[(0, 750, 1), (150, 750, 1), (350, 170, 1), (550, 750, 1), (700, 750, 1), (420, 0, 1),
             (280, 0, 1)]]
LETTER_E = [
    [(60, 250, 1), (60, 520, 0), (300, 520, 1), (540, 520, 0), (540, 220, 1), (150, 220, 1),
     (160, 60, 0), (300, 60, 1), (400, 60, 0), (450, 120, 1), (530, 80, 1), (470, -20, 0),
     (300, -20, 1), (60, -20, 0)],
    [(150, 300, 1), (450, 300, 1), (430, 450, 0), (300, 450, 1), (170, 450, 0)],
]
ACUTE = [[(250, 600, 1), (380, 780, 1), (500, 780, 1), (330, 600, 1)]]
LETTER_T = [[(0, 750, 1), (700, 750, 1), (700, 650, 1), (400, 650, 1), (400, 0, 1), (300, 0, 1),
             (300, 650, 1), (0, 650, 1)]]
LETTER_O = [
    [(300, 520, 1), (540, 520, 0), (540, -20, 0), (300, -20, 1), (60, -20, 0), (60, 520, 0)],
    [(300, 440, 1), (150, 440, 0), (150, 60, 0), (300, 60, 1), (450, 60, 0), (450, 440, 0)],
]

NOTDEF_G, SPACE_G, A_G, V_G, T_G, E_G, ACUTE_G, EACUTE_G, O_G = range(9)
CODES = {32: SPACE_G, 65: A_G, 84: T_G, 86: V_G, 101: E_G, 111: O_G, 233: EACUTE_G}
ADVANCES = [500, 300, 700, 700, 700, 600, 600, 600, 600]
KERN_PAIRS = [(A_G, V_G, -80), (T_G, O_G, -120)]  # sorted by left, then right glyph


def box(contours):
    xs = [p[0] for c in contours for p in c]
    ys = [p[1] for c in contours for p in c]
    return min(xs), min(ys), max(xs), max(ys)


def simple_glyph(contours):
    points = [p for c in contours for p in c]
    ends, total = [], 0
    for c in contours:
        total += len(c)
        ends.append(total - 1)
    flags, xs, ys = [], b"", b""
    px = py = 0
    for x, y, on in points:
        flag = ON if on else 0
        for delta, short, same in ((x - px, X_SHORT, X_SAME), (y - py, Y_SHORT, Y_SAME)):
            if delta == 0:
                flag |= same
            elif -255 <= delta <= 255:
                flag |= short | (same if delta > 0 else 0)
                data = struct.pack(">B", abs(delta))
                if short == X_SHORT:
                    xs += data
                else:
                    ys += data
            else:
                data = struct.pack(">h", delta)
                if short == X_SHORT:
                    xs += data
                else:
                    ys += data
        flags.append(flag)
        px, py = x, y
    packed = b""
    i = 0
    while i < len(flags):
        run = 1
        while i + run < len(flags) and flags[i + run] == flags[i] and run < 256:
            run += 1
        if run > 1:
            packed += struct.pack(">BB", flags[i] | REPEAT, run - 1)
        else:
            packed += struct.pack(">B", flags[i])
        i += run
    out = struct.pack(">h4h", len(contours), *box(contours))
    out += struct.pack(">%dH" % len(ends), *ends) + struct.pack(">H", 0)  # no instructions
    return out + packed + xs + ys


def composite_glyph():
    # e by word offsets, giving its metrics; the accent by byte offsets with its own x and y scale.
    lo = box(LETTER_E + ACUTE)
    accent_box = box(ACUTE)
    hi_y = round(accent_box[3] * 0.875) + 10
    out = struct.pack(">h4h", -1, lo[0], lo[1], lo[2], hi_y)
    out += struct.pack(">HHhh", 0x0001 | 0x0002 | 0x0020 | 0x0200, E_G, 0, 0)
    out += struct.pack(">HHbbhh", 0x0002 | 0x0040, ACUTE_G, -20, 10, 16384, 14336)  # x 1.0, y 0.875
    return out


def glyphs():
    outlines = [NOTDEF, None, LETTER_A, LETTER_V, LETTER_T, LETTER_E, ACUTE, "composite", LETTER_O]
    data = []
    for outline in outlines:
        if outline is None:
            data.append(b"")
        elif outline == "composite":
            data.append(composite_glyph())
        else:
            data.append(simple_glyph(outline))
    return [d + b"\0" * (-len(d) % 4) for d in data], outlines


def left_side(outline):
    return box(LETTER_E + ACUTE)[0] if outline == "composite" else box(outline)[0] if outline else 0


def cmap_format4():
    # Segments: the space, A, T..V through the glyph-index array (U unmapped), e, o, e-acute, and 0xFFFF.
    segments = [(32, 32, SPACE_G - 32, None), (65, 65, A_G - 65, None), (84, 86, 0, [T_G, 0, V_G]),
                (101, 101, E_G - 101, None), (111, 111, O_G - 111, None), (233, 233, EACUTE_G - 233, None),
                (0xFFFF, 0xFFFF, 1, None)]
    n = len(segments)
    array = []
    range_offsets = []
    for i, (_, _, _, ids) in enumerate(segments):
        if ids is None:
            range_offsets.append(0)
        else:
            range_offsets.append(2 * (n - i) + 2 * len(array))
            array += ids
    search = 2 ** (n.bit_length() - 1)
    body = struct.pack(">4H", 2 * n, 2 * search, search.bit_length() - 1, 2 * n - 2 * search)
    body += struct.pack(">%dH" % n, *[s[1] for s in segments]) + struct.pack(">H", 0)
    body += struct.pack(">%dH" % n, *[s[0] for s in segments])
    body += struct.pack(">%dh" % n, *[((s[2] + 0x8000) & 0xFFFF) - 0x8000 for s in segments])
    body += struct.pack(">%dH" % n, *range_offsets) + struct.pack(">%dH" % len(array), *array)
    return struct.pack(">3H", 4, 6 + len(body), 0) + body


def cmap_format6():
    first, last = 32, 233
    ids = [CODES.get(code, 0) for code in range(first, last + 1)]
    body = struct.pack(">2H", first, len(ids)) + struct.pack(">%dH" % len(ids), *ids)
    return struct.pack(">3H", 6, 6 + len(body), 0) + body


def cmap_format0():
    ids = bytes(CODES.get(code, 0) for code in range(256))
    return struct.pack(">3H", 0, 6 + 256, 0) + ids


def cmap(platform, encoding, subtable):
    return struct.pack(">HHHHI", 0, 1, platform, encoding, 12) + subtable


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def font(cmap_table, long_loca, long_metrics, collection):
    glyph_data, outlines = glyphs()
    offsets = [0]
    for d in glyph_data:
        offsets.append(offsets[-1] + len(d))
    loca = struct.pack(">%d%s" % (len(offsets), "I" if long_loca else "H"),
                       *(offsets if long_loca else [o // 2 for o in offsets]))
    boxes = [box(o) for o in outlines if o not in (None, "composite")]
    font_box = (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes),
                max(b[3] for b in boxes))
    head = struct.pack(">IIIIHHqq4hHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UNITS_PER_EM, 0, 0,
                       *font_box, 0, 8, 2, 1 if long_loca else 0, 0)
    hhea = struct.pack(">I3hH3h3h4hhH", 0x00010000, 800, -200, 90, max(ADVANCES), 0, 0, font_box[2], 1, 0, 0,
                       0, 0, 0, 0, 0, long_metrics)
    maxp = struct.pack(">IH", 0x00005000, len(glyph_data))
    hmtx = b""
    for i, outline in enumerate(outlines):
        if i < long_metrics:
            hmtx += struct.pack(">Hh", ADVANCES[i], left_side(outline))
        else:
            hmtx += struct.pack(">h", left_side(outline))
    pairs = struct.pack(">%s" % ("HHh" * len(KERN_PAIRS)), *[v for p in KERN_PAIRS for v in p])
    n = len(KERN_PAIRS)
    search = 2 ** (n.bit_length() - 1)
    subtable = struct.pack(">4H", n, 6 * search, search.bit_length() - 1, 6 * (n - search)) + pairs
    kern = struct.pack(">HH", 0, 1) + struct.pack(">HHH", 0, 6 + len(subtable), 0x0001) + subtable
    tables = sorted({"cmap": cmap_table, "glyf": b"".join(glyph_data), "head": head, "hhea": hhea,
                     "hmtx": hmtx, "kern": kern, "loca": loca, "maxp": maxp}.items())

    start = 16 if collection else 0
    count = len(tables)
    search = 2 ** (count.bit_length() - 1)
    directory = struct.pack(">IHHHH", 0x00010000, count, 16 * search, search.bit_length() - 1,
                            16 * (count - search))
    offset = start + 12 + 16 * count
    body = b""
    for tag, data in tables:
        directory += struct.pack(">4sIII", tag.encode(), checksum(data), offset, len(data))
        padded = data + b"\0" * (-len(data) % 4)
        body += padded
        offset += len(padded)
    # A collection of the one font, whose offset table follows the collection's header.
    header = struct.pack(">4sIII", b"ttcf", 0x00010000, 1, 16) if collection else b""
    return header + directory + body


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "seeds", "font")
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "format4.ttf": font(cmap(3, 1, cmap_format4()), True, 9, False),
        "format6.ttf": font(cmap(3, 1, cmap_format6()), False, 6, False),
        "format0.ttf": font(cmap(1, 0, cmap_format0()), False, 9, True),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
