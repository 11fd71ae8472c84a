#!/usr/bin/env python3
"""Draws the window's images into res/: eight lamps and the logo.

Each lamp colour also gets a large picture, from which the window draws its
lamps at other sizes (larger fonts, high-DPI screens) without blurring them.

Our own drawings, rendered with 4x4 supersampling and written as RGBA PNGs
with nothing but the standard library. Run from anywhere:
    python3 devtools/images/make_images.py
"""

import math
import os
import struct
import zlib

SAMPLES = 4  # supersampling per axis
RES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res")


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 0..255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) with floats 0..1 at a sample point, or None."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    sample = shade(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    if sample is None:
                        continue
                    r, g, b, a = sample
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / n
            if acc[3] > 0:
                colour = [acc[i] / acc[3] for i in range(3)]
            else:
                colour = [0.0, 0.0, 0.0]
            row.append(tuple(max(0, min(255, round(v * 255))) for v in colour + [alpha]))
        rows.append(row)
    return rows


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def smoothstep(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


# Lamps: a round lamp in a dark bezel, lit from the upper left, with a small
# specular highlight.
LAMP_COLOURS = {
    "green": (0.0, 1.0, 0.0),
    "grey": (0.5, 0.5, 0.5),
    "red": (1.0, 0.0, 0.0),
    "yellow": (1.0, 1.0, 0.0),
}


def lamp(size, base):
    c = size / 2.0
    outer = size / 2.0 - 0.25
    bezel = max(1.0, size / 12.0)
    inner = outer - bezel
    dark = mix(base, (0.0, 0.0, 0.0), 0.55)
    light = mix(base, (1.0, 1.0, 1.0), 0.55)
    rim = (0.22, 0.22, 0.22)

    def shade(x, y):
        dx, dy = x - c, y - c
        d = math.hypot(dx, dy)
        if d > outer:
            return None
        if d > inner:
            # Bezel: lighter at the bottom right, where the light leaves it.
            t = (dx + dy) / (2 * outer) * 0.5 + 0.5
            return mix(rim, (0.55, 0.55, 0.55), t) + (1.0,)
        hx, hy = c - inner * 0.35, c - inner * 0.4
        glow = math.hypot(x - hx, y - hy) / (inner * 1.5)
        colour = mix(light, base, smoothstep(0.0, 0.55, glow))
        colour = mix(colour, dark, smoothstep(0.55, 1.1, glow))
        # Specular highlight: a soft white ellipse in the upper left.
        sx, sy = (x - (c - inner * 0.32)) / (inner * 0.42), (y - (c - inner * 0.45)) / (inner * 0.28)
        specular = 1.0 - smoothstep(0.5, 1.0, math.hypot(sx, sy))
        colour = mix(colour, (1.0, 1.0, 1.0), 0.75 * specular)
        return colour + (1.0,)

    return render(size, size, shade)


# The drop of the logo: a circle drawn up into a point.
def in_drop(x, y, cx, cy, radius, tip_height):
    if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
        return True
    tx, ty = cx, cy - tip_height
    length = tip_height
    alpha = math.acos(radius / length)
    ux, uy = 0.0, -1.0  # direction from the centre to the tip
    points = []
    for sign in (-1, 1):
        ca, sa = math.cos(sign * alpha), math.sin(sign * alpha)
        px, py = ux * ca - uy * sa, ux * sa + uy * ca
        points.append((cx + radius * px, cy + radius * py))
    (ax, ay), (bx, by) = points
    if y < ty or y > max(ay, by):
        return False
    # Inside the triangle tip - left tangent point - right tangent point.
    def side(x1, y1, x2, y2):
        return (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1)

    s1, s2, s3 = side(tx, ty, ax, ay), side(ax, ay, bx, by), side(bx, by, tx, ty)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


def drop_colour(x, y, cx, cy, radius, top, bottom):
    light = (0.45, 0.75, 1.0)
    deep = (0.06, 0.30, 0.66)
    t = (y - top) / (bottom - top) * 0.7 + (x - (cx - radius)) / (2 * radius) * 0.3
    colour = mix(light, deep, t)
    sx, sy = (x - (cx - radius * 0.42)) / (radius * 0.22), (y - (cy - radius * 0.25)) / (radius * 0.42)
    specular = 1.0 - smoothstep(0.45, 1.0, math.hypot(sx, sy))
    return mix(colour, (1.0, 1.0, 1.0), 0.8 * specular)


# Logo: the drop and the word "Nolvane" drawn with round strokes.
def seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    wx, wy = px - ax, py - ay
    t = max(0.0, min(1.0, (wx * vx + wy * vy) / (vx * vx + vy * vy)))
    return math.hypot(wx - vx * t, wy - vy * t)


def arc_dist(px, py, cx, cy, r, start, end):
    """Distance to an arc of a circle, angles in degrees, y down, clockwise."""
    ang = math.degrees(math.atan2(py - cy, px - cx)) % 360
    span = (end - start) % 360
    if span == 0 or (ang - start) % 360 <= span:
        return abs(math.hypot(px - cx, py - cy) - r)
    ends = [(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a))) for a in (start, end)]
    return min(math.hypot(px - ex, py - ey) for ex, ey in ends)


def wordmark(x0, baseline, xh, cap, gap):
    """Returns (list of distance functions, right edge)."""
    r = xh / 2.0
    mid = baseline - r
    shapes = []
    x = x0

    def seg(ax, ay, bx, by):
        shapes.append(lambda px, py: seg_dist(px, py, ax, ay, bx, by))

    def arc(cx, cy, rr, s, e):
        shapes.append(lambda px, py: arc_dist(px, py, cx, cy, rr, s, e))

    # N
    w = cap * 0.62
    seg(x, baseline, x, baseline - cap)
    seg(x, baseline - cap, x + w, baseline)
    seg(x + w, baseline, x + w, baseline - cap)
    x += w + gap
    # o
    arc(x + r, mid, r, 0, 360)
    x += 2 * r + gap
    # l
    seg(x, baseline, x, baseline - cap * 1.04)
    x += gap
    # v
    w = xh * 0.9
    seg(x, baseline - xh, x + w / 2, baseline)
    seg(x + w / 2, baseline, x + w, baseline - xh)
    x += w + gap
    # a: bowl and stem
    arc(x + r, mid, r, 0, 360)
    seg(x + 2 * r, baseline - xh, x + 2 * r, baseline)
    x += 2 * r + gap
    # n: stem, arch and leg
    w = xh * 0.85
    seg(x, baseline, x, baseline - xh)
    arc(x + w / 2, baseline - xh + w / 2, w / 2, 180, 0)
    seg(x + w, baseline - xh + w / 2, x + w, baseline)
    x += w + gap
    # e: bar and an open bowl
    seg(x, mid, x + 2 * r, mid)
    arc(x + r, mid, r, 35, 0)
    x += 2 * r
    return shapes, x


def logo():
    width, height = 200, 77
    cx, cy, radius, tip = 22.0, 47.0, 15.0, 34.0
    top, bottom = cy - tip, cy + radius
    stroke = 4.2
    ink = (0.10, 0.24, 0.45)
    shapes, right = wordmark(0, 52.0, 18.0, 27.0, 5.0)
    # Place the word to the right of the drop, centred in the remaining room.
    left = cx + radius + 8.0
    offset = left + (width - 3.0 - left - right) / 2.0

    def shade(x, y):
        if in_drop(x, y, cx, cy, radius, tip):
            return drop_colour(x, y, cx, cy, radius, top, bottom) + (1.0,)
        wx = x - offset
        if -stroke <= wx <= right + stroke:
            d = min(f(wx, y) for f in shapes)
            if d <= stroke / 2:
                return ink + (1.0,)
        return None

    return render(width, height, shade)


# Side of the large lamp pictures: four times the large lamp.
LARGE_LAMP = 68


def main():
    os.makedirs(RES, exist_ok=True)
    for name, colour in LAMP_COLOURS.items():
        write_png(os.path.join(RES, f"led-{name}.png"), 17, 17, lamp(17, colour))
        write_png(os.path.join(RES, f"led-{name}-small.png"), 11, 11, lamp(11, colour))
        write_png(os.path.join(RES, f"led-{name}-large.png"), LARGE_LAMP, LARGE_LAMP,
                  lamp(LARGE_LAMP, colour))
    write_png(os.path.join(RES, "logo.png"), 200, 77, logo())


if __name__ == "__main__":
    main()
