#!/usr/bin/env python3
"""Builds BV's committed art, sound effects and menu layouts.

Run from the repository root:

    /usr/bin/python3 tools/gen_assets.py

Everything is drawn procedurally (signed-distance shapes, supersampled and
box-filtered down, so edges are smooth) and written to res/ and res/UI/.
The output is deterministic: the same inputs give the same bytes.
"""

import io
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import wave

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont, ImageOps

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RES = os.path.join(ROOT, "res")
UI = os.path.join(RES, "UI")


def _font_path(name, system_dir):
    local = os.path.join(RES, "fonts", name)
    return local if os.path.exists(local) else os.path.join(system_dir, name)


LIB = "/usr/share/fonts/truetype/liberation"
FONT_BOLD = _font_path("LiberationSans-Bold.ttf", LIB)
FONT_REG = _font_path("LiberationSans-Regular.ttf", LIB)
FONT_CN = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"

# ---------------------------------------------------------------- palette
LILAC = (175, 169, 219)        # menu background, crash curtain
PLAY_BG = (211, 210, 232)      # play screen background
NAVY = (11, 12, 42)            # obstacle tint
PINK = (228, 17, 105)          # ball, hint text
PINK_LIGHT = (255, 104, 168)
PINK_DARK = (168, 6, 72)
INK = (62, 54, 128)            # glyphs on the cream buttons
INK_DARK = (40, 34, 96)
CREAM_TOP = (255, 254, 251)
CREAM_BOT = (236, 232, 248)
LIP = (190, 183, 226)
SHADOW = (52, 42, 110)
GOLD = (255, 192, 44)
GOLD_DARK = (226, 140, 18)
CAPTION = (112, 102, 176)

# ---------------------------------------------------------------- canvas


def _c(col):
    return np.asarray(col, np.float32) / 255.0


class Canvas:
    """A supersampled premultiplied RGBA buffer; coordinates in output pixels."""

    def __init__(self, w, h, ss=4, bg=None):
        self.w, self.h, self.ss = w, h, ss
        self.W, self.H = w * ss, h * ss
        xs = (np.arange(self.W, dtype=np.float32) + 0.5) / ss
        ys = (np.arange(self.H, dtype=np.float32) + 0.5) / ss
        self.X, self.Y = np.meshgrid(xs, ys)
        self.rgb = np.zeros((self.H, self.W, 3), np.float32)
        self.a = np.zeros((self.H, self.W), np.float32)
        self.clip = None
        if bg is not None:
            self.paint(np.ones((self.H, self.W), np.float32), bg)

    def cov(self, d):
        """Coverage of the shape whose signed distance (in pixels) is d."""
        return np.clip(0.5 - d * self.ss, 0.0, 1.0).astype(np.float32)

    def paint(self, mask, color, opacity=1.0):
        m = np.clip(mask * opacity, 0.0, 1.0).astype(np.float32)
        if self.clip is not None:
            m = m * self.clip
        col = color if isinstance(color, np.ndarray) else _c(color)
        m3 = m[..., None]
        self.rgb = self.rgb * (1.0 - m3) + col * m3
        self.a = self.a * (1.0 - m) + m

    def multiply(self, mask, color):
        """Multiplies the colours under mask by color (a tint)."""
        col = color if isinstance(color, np.ndarray) else _c(color)
        m3 = mask[..., None]
        self.rgb = self.rgb * (1.0 - m3) + self.rgb * col * m3

    def image(self, opaque=False):
        ss, w, h = self.ss, self.w, self.h
        rgb = self.rgb.reshape(h, ss, w, ss, 3).mean(axis=(1, 3))
        a = self.a.reshape(h, ss, w, ss).mean(axis=(1, 3))
        if opaque:
            out = np.round(np.clip(rgb, 0, 1) * 255).astype(np.uint8)
            return Image.fromarray(out, "RGB")
        col = np.where(a[..., None] > 1e-6, rgb / np.maximum(a, 1e-6)[..., None], 0.0)
        col = bleed(np.clip(col, 0, 1), a)
        out = np.dstack([col, a[..., None]])
        out = np.round(np.clip(out, 0, 1) * 255).astype(np.uint8)
        return Image.fromarray(out, "RGBA")


def bleed(col, a, steps=24):
    """Extends edge colours into fully transparent pixels so that scaled
    sprites do not pick up dark fringes from filtering."""
    col = col.copy()
    known = a > (0.5 / 255)
    for _ in range(steps):
        if known.all():
            break
        acc = np.zeros_like(col)
        cnt = np.zeros(a.shape, np.float32)
        for dy, dx in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            k = np.roll(known, (dy, dx), axis=(0, 1))
            c = np.roll(col, (dy, dx), axis=(0, 1))
            acc += c * k[..., None]
            cnt += k
        grow = (~known) & (cnt > 0)
        col[grow] = acc[grow] / cnt[grow][:, None]
        known = known | grow
    if not known.all() and known.any():
        col[~known] = col[known].mean(axis=0)
    return col


# ---------------------------------------------------------------- shapes (signed distances)


def sd_circle(cv, cx, cy, r):
    return np.hypot(cv.X - cx, cv.Y - cy) - r


def sd_ellipse_soft(cv, cx, cy, rx, ry):
    """0 at the centre, 1 on the ellipse boundary."""
    return np.hypot((cv.X - cx) / rx, (cv.Y - cy) / ry)


def sd_rrect(cv, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r
    qx = np.abs(cv.X - cx) - hx
    qy = np.abs(cv.Y - cy) - hy
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    inside = np.minimum(np.maximum(qx, qy), 0)
    return outside + inside - r


def sd_segment(cv, p, q):
    px, py = cv.X - p[0], cv.Y - p[1]
    ex, ey = q[0] - p[0], q[1] - p[1]
    t = np.clip((px * ex + py * ey) / (ex * ex + ey * ey), 0.0, 1.0)
    return np.hypot(px - ex * t, py - ey * t)


def sd_polyline(cv, pts):
    d = None
    for p, q in zip(pts[:-1], pts[1:]):
        s = sd_segment(cv, p, q)
        d = s if d is None else np.minimum(d, s)
    return d


def sd_polygon(cv, pts):
    X, Y = cv.X, cv.Y
    n = len(pts)
    d = (X - pts[0][0]) ** 2 + (Y - pts[0][1]) ** 2
    s = np.ones_like(X)
    j = n - 1
    for i in range(n):
        vix, viy = pts[i]
        vjx, vjy = pts[j]
        ex, ey = vjx - vix, vjy - viy
        wx, wy = X - vix, Y - viy
        t = np.clip((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0, 1.0)
        bx, by = wx - ex * t, wy - ey * t
        d = np.minimum(d, bx * bx + by * by)
        c1 = Y >= viy
        c2 = Y < vjy
        c3 = ex * wy > ey * wx
        flip = (c1 & c2 & c3) | (~c1 & ~c2 & ~c3)
        s = np.where(flip, -s, s)
        j = i
    return s * np.sqrt(d)


def sd_arc(cv, cx, cy, r, a0, a1):
    """Distance to a circular arc (angles in degrees, screen orientation)."""
    dx, dy = cv.X - cx, cv.Y - cy
    ang = np.degrees(np.arctan2(dy, dx))
    mid, half = (a0 + a1) / 2.0, (a1 - a0) / 2.0
    rel = (ang - mid + 180.0) % 360.0 - 180.0
    ring = np.abs(np.hypot(dx, dy) - r)
    e0 = (cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0)))
    e1 = (cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1)))
    dend = np.minimum(np.hypot(cv.X - e0[0], cv.Y - e0[1]),
                      np.hypot(cv.X - e1[0], cv.Y - e1[1]))
    return np.where(np.abs(rel) <= half, ring, dend)


def star_points(cx, cy, ro, ri, n=5, rot=-90.0):
    pts = []
    for k in range(2 * n):
        rr = ro if k % 2 == 0 else ri
        a = math.radians(rot + k * 180.0 / n)
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return pts


def heart_points(cx, cy, size, n=160):
    pts = []
    for k in range(n):
        t = 2 * math.pi * k / n
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((cx + x * size / 32.0, cy - (y + 2.5) * size / 32.0))
    return pts


def blur(cv, m, radius):
    im = Image.fromarray(np.round(np.clip(m, 0, 1) * 255).astype(np.uint8), "L")
    im = im.filter(ImageFilter.GaussianBlur(radius * cv.ss))
    return np.asarray(im, np.float32) / 255.0


def _box_pass(m, r, axis):
    """Box average of width 2r+1 along axis (edges extended)."""
    pad = [(0, 0), (0, 0)]
    pad[axis] = (r + 1, r)
    c = np.cumsum(np.pad(m, pad, mode="edge"), axis=axis, dtype=np.float64)
    n = m.shape[axis]
    hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return ((hi - lo) / (2 * r + 1)).astype(np.float32)


def blur_f(m, sigma):
    """Float Gaussian-like blur (three box passes); sigma in array pixels."""
    r = max(1, int(round((math.sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)))
    for axis in (0, 1):
        for _ in range(3):
            m = _box_pass(m, r, axis)
    return m


def dilate(cv, m, d):
    """Grows a coverage mask by d pixels with rounded corners.  Done in small
    blur-and-threshold steps so that thin strokes grow as much as thick ones."""
    if d <= 0:
        return m
    steps = int(math.ceil(d / 1.25))
    sig = d / steps * cv.ss
    level = 0.5 * math.erfc(1.0 / math.sqrt(2.0))
    slope = math.exp(-0.5) / (sig * math.sqrt(2.0 * math.pi))
    for _ in range(steps):
        b = blur_f(m, sig)
        m = np.clip(0.5 + (b - level) / slope, 0.0, 1.0).astype(np.float32)
    return m


def fill_holes(m):
    """Sets every enclosed gap of a mask (not reachable from the border) to 1."""
    im = Image.fromarray(np.where(m >= 0.5, 255, 0).astype(np.uint8), "L")
    im = ImageOps.expand(im, border=1, fill=0)
    ImageDraw.floodfill(im, (0, 0), 128)
    holes = (np.asarray(im)[1:-1, 1:-1] == 0)
    grown = Image.fromarray(holes.astype(np.uint8) * 255, "L").filter(ImageFilter.MaxFilter(5))
    return np.maximum(m, np.asarray(grown, np.float32) / 255.0)


def shift(m, dx, dy):
    """Shifts a mask by whole supersampled pixels, filling with zero."""
    out = np.zeros_like(m)
    H, W = m.shape
    xs0, xs1 = max(0, -dx), min(W, W - dx)
    ys0, ys1 = max(0, -dy), min(H, H - dy)
    out[ys0 + dy:ys1 + dy, xs0 + dx:xs1 + dx] = m[ys0:ys1, xs0:xs1]
    return out


def lerp(c0, c1, t):
    t = np.clip(t, 0.0, 1.0)[..., None]
    return _c(c0) * (1.0 - t) + _c(c1) * t


def vgrad(cv, y0, y1, c0, c1):
    return lerp(c0, c1, (cv.Y - y0) / float(y1 - y0))


# ---------------------------------------------------------------- text

_FONTS = {}


def font(path, px):
    key = (path, px)
    if key not in _FONTS:
        _FONTS[key] = ImageFont.truetype(path, px, index=0)
    return _FONTS[key]


def text_mask(cv, text, path, size, x, y, stroke=0.0, align="center", valign="cap"):
    """Renders text as a coverage mask.  (x, y) is the centre of the ink
    (align="center") or its left edge (align="left"); vertically the capital
    height is centred on y (valign="cap") or the whole ink (valign="ink")."""
    ss = cv.ss
    f = font(path, int(round(size * ss)))
    sw = int(round(stroke * ss))
    px = int(round(size * ss))
    tw = int(px * (len(text) * 1.3 + 1)) + 4 * sw + 40
    th = px * 2 + 4 * sw + 40
    base = (20 + 2 * sw, 20 + int(px * 1.3) + sw)
    im = Image.new("L", (tw, th), 0)
    d = ImageDraw.Draw(im)
    d.text(base, text, font=f, fill=255, anchor="ls", stroke_width=sw, stroke_fill=255)
    l, t, r, b = im.getbbox()
    if valign == "cap":
        cap = Image.new("L", (px * 2, px * 2), 0)
        ImageDraw.Draw(cap).text((px // 2, int(px * 1.5)), "H", font=f, fill=255, anchor="ls")
        _, ct, _, cb = cap.getbbox()
        cap_h = cb - ct
        top = base[1] - cap_h - sw
        bottom = base[1] + sw
    else:
        top, bottom = t, b
    ox = (x * ss - (l + r) / 2.0) if align == "center" else (x * ss - l)
    oy = y * ss - (top + bottom) / 2.0
    ox, oy = int(round(ox)), int(round(oy))
    out = np.zeros((cv.H, cv.W), np.float32)
    src = np.asarray(im, np.float32) / 255.0
    # paste src at (ox, oy)
    x0, y0 = max(0, ox), max(0, oy)
    x1, y1 = min(cv.W, ox + tw), min(cv.H, oy + th)
    if x1 > x0 and y1 > y0:
        out[y0:y1, x0:x1] = src[y0 - oy:y1 - oy, x0 - ox:x1 - ox]
    return out


def text_width(text, path, size):
    f = font(path, int(round(size * 4)))
    im = Image.new("L", (int(size * 4 * (len(text) * 1.3 + 1)) + 40, int(size * 10)), 0)
    ImageDraw.Draw(im).text((20, int(size * 6)), text, font=f, fill=255, anchor="ls")
    l, _, r, _ = im.getbbox()
    return (r - l) / 4.0


# ---------------------------------------------------------------- shared motifs


def paint_ball(cv, cx, cy, r, opacity=1.0):
    """The glossy pink ball."""
    m = cv.cov(sd_circle(cv, cx, cy, r))
    hx, hy = cx - 0.38 * r, cy - 0.42 * r
    t = np.hypot(cv.X - hx, cv.Y - hy) / (1.55 * r)
    col = np.where((t < 0.45)[..., None],
                   lerp(PINK_LIGHT, PINK, t / 0.45),
                   lerp(PINK, PINK_DARK, (t - 0.45) / 0.55))
    cv.paint(m, col, opacity)
    # soft glossy highlight
    e = sd_ellipse_soft(cv, cx - 0.34 * r, cy - 0.44 * r, 0.40 * r, 0.27 * r)
    hl = np.clip(1.0 - e, 0.0, 1.0) ** 1.3
    cv.paint(hl * m, (255, 255, 255), 0.62 * opacity)
    # tiny sharp glint
    g = np.clip(1.0 - sd_ellipse_soft(cv, cx - 0.42 * r, cy - 0.50 * r, 0.13 * r, 0.09 * r), 0, 1)
    cv.paint(np.clip(g * 2.2, 0, 1) * m, (255, 255, 255), 0.55 * opacity)


def obstacle_colour(cv, cx, cy, r):
    """Light grey-white shading for an obstacle disc (tinted later)."""
    hx, hy = cx - 0.30 * r, cy - 0.36 * r
    t = np.hypot(cv.X - hx, cv.Y - hy) / (1.42 * r)
    return lerp((255, 255, 255), (208, 209, 222), t ** 1.2)


def paint_obstacle(cv, cx, cy, r, tint=None):
    dist = np.hypot(cv.X - cx, cv.Y - cy)
    m = cv.cov(dist - r)
    col = obstacle_colour(cv, cx, cy, r)
    if tint is not None:
        col = col * _c(tint)
    cv.paint(m, col)
    # thin bevel: a slightly lighter band just inside the rim
    band = cv.cov(np.abs(dist - 0.955 * r) - 0.018 * r)
    light = _c((252, 252, 255)) if tint is None else _c((252, 252, 255)) * _c(tint) * 1.6
    cv.paint(band * m, np.clip(light, 0, 1), 0.55)
    # soft inner ring
    ring = cv.cov(np.abs(dist - 0.70 * r) - 0.012 * r)
    dark = _c((214, 215, 228)) if tint is None else _c((214, 215, 228)) * _c(tint) * 0.8
    cv.paint(ring, dark, 0.55)


def paint_trail(cv, pts, r0, r1, a0, a1, step=None):
    n = len(pts)
    for i, (x, y) in enumerate(pts):
        t = i / float(max(1, n - 1))
        paint_ball(cv, x, y, r0 + (r1 - r0) * t, a0 + (a1 - a0) * t)


def bezier(p0, p1, p2, n, ease=1.0):
    """n points along a quadratic curve, evenly spaced by arc length (ease > 1
    packs them tighter towards the end)."""
    m = 400
    ts = np.linspace(0.0, 1.0, m)
    xs = (1 - ts) ** 2 * p0[0] + 2 * (1 - ts) * ts * p1[0] + ts * ts * p2[0]
    ys = (1 - ts) ** 2 * p0[1] + 2 * (1 - ts) * ts * p1[1] + ts * ts * p2[1]
    seg = np.hypot(np.diff(xs), np.diff(ys))
    arc = np.concatenate([[0.0], np.cumsum(seg)])
    out = []
    for i in range(n):
        u = 1.0 - (1.0 - i / float(n - 1)) ** ease
        target = u * arc[-1]
        k = int(np.searchsorted(arc, target))
        k = min(max(k, 0), m - 1)
        out.append((float(xs[k]), float(ys[k])))
    return out


def drop_shadow(cv, mask, dy, radius, opacity, color=SHADOW):
    sh = shift(mask, 0, int(round(dy * cv.ss)))
    cv.paint(blur(cv, sh, radius), color, opacity)


# ---------------------------------------------------------------- round art


def make_ball():
    cv = Canvas(60, 60)
    paint_ball(cv, 30, 30, 30)
    return cv.image()


def make_obstacle(d):
    cv = Canvas(d, d)
    paint_obstacle(cv, d / 2.0, d / 2.0, d / 2.0)
    return cv.image()


def make_score_badge():
    w, h = 150, 64
    cv = Canvas(w, h)
    plate = cv.cov(sd_rrect(cv, 3, 3, w - 3, h - 5, 27))
    drop_shadow(cv, plate, 2.0, 1.6, 0.28)
    cv.paint(cv.cov(sd_rrect(cv, 3, 3, w - 3, h - 5, 27)), (170, 163, 214))
    cv.paint(cv.cov(sd_rrect(cv, 5, 5, w - 5, h - 7, 25)),
             vgrad(cv, 5, h - 7, (255, 255, 255), (240, 238, 250)))
    # faint top gloss
    gl = cv.cov(sd_rrect(cv, 9, 7, w - 9, h / 2.0 - 2, 16))
    cv.paint(blur(cv, gl, 1.5), (255, 255, 255), 0.5)
    return cv.image()


def make_rating_strip():
    w, h = 150, 30
    cv = Canvas(w, h)
    for i in range(5):
        cx, cy = 15 + 30 * i, 15.6
        pts = star_points(cx, cy, 12.6, 5.4)
        d = sd_polygon(cv, pts) - 0.9
        cv.paint(cv.cov(d), GOLD_DARK)
        cv.paint(cv.cov(d + 1.3), vgrad(cv, cy - 12, cy + 10, (255, 218, 90), GOLD))
        e = sd_ellipse_soft(cv, cx - 2.5, cy - 4.5, 5.0, 3.0)
        cv.paint(np.clip(1 - e, 0, 1) * cv.cov(d + 1.3), (255, 255, 255), 0.45)
    return cv.image()


def play_triangle(cv, cx, cy, size, round_r):
    """A rounded play triangle; size is the triangle's height."""
    hh = size / 2.0
    wdt = size * 0.88
    pts = [(cx - wdt * 0.40, cy - hh), (cx + wdt * 0.60, cy), (cx - wdt * 0.40, cy + hh)]
    return sd_polygon(cv, pts) - round_r


def make_play_badge():
    w, h = 200, 100
    cv = Canvas(w, h)
    x0, y0, x1, y1 = 8, 20, 192, 78
    pill = cv.cov(sd_rrect(cv, x0, y0, x1, y1, 29))
    drop_shadow(cv, pill, 3.0, 2.5, 0.30, (90, 20, 60))
    cv.paint(cv.cov(sd_rrect(cv, x0, y0 + 3, x1, y1 + 3, 29)), PINK_DARK)
    cv.paint(pill, vgrad(cv, y0, y1, (246, 66, 142), (214, 12, 96)))
    gl = cv.cov(sd_rrect(cv, x0 + 10, y0 + 4, x1 - 10, y0 + 24, 10))
    cv.paint(blur(cv, gl, 2.0), (255, 255, 255), 0.22)
    ccx, ccy = x0 + 30, (y0 + y1) / 2.0
    cv.paint(cv.cov(sd_circle(cv, ccx, ccy, 21)), (255, 255, 255))
    cv.paint(cv.cov(play_triangle(cv, ccx + 1.0, ccy, 17, 1.6)), PINK)
    tm = text_mask(cv, "PLAY", FONT_BOLD, 33, (ccx + 24 + x1 - 4) / 2.0 + 1, ccy)
    cv.paint(shift(tm, 0, cv.ss * 2), PINK_DARK, 0.45)
    cv.paint(tm, (255, 255, 255))
    return cv.image()


def make_icon(size=100):
    cv = Canvas(size, size)
    s = size / 100.0
    sq = cv.cov(sd_rrect(cv, 0, 0, size, size, 22 * s))
    cv.paint(sq, vgrad(cv, 0, size, (196, 190, 236), (158, 150, 210)))
    cv.clip = sq
    paint_obstacle(cv, 84 * s, 88 * s, 34 * s, tint=NAVY)
    paint_obstacle(cv, 80 * s, 20 * s, 15 * s, tint=NAVY)
    paint_obstacle(cv, 8 * s, 100 * s, 20 * s, tint=NAVY)
    trail = bezier((-6 * s, 70 * s), (14 * s, 40 * s), (40 * s, 46 * s), 7)
    paint_trail(cv, trail[:-1], 3.0 * s, 8.5 * s, 0.35, 0.85)
    paint_ball(cv, 44 * s, 47 * s, 14 * s)
    cv.clip = None
    return cv.image()


# Sizes of the desktop menu icon (res/icons/hicolor/<N>x<N>/apps/bv.png).
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def make_splash():
    w, h = 640, 1136
    cv = Canvas(w, h, ss=2)
    cv.paint(np.ones((cv.H, cv.W), np.float32), vgrad(cv, 0, h, (186, 180, 228), (166, 159, 212)))
    # faint large background circles for depth
    for (x, y, r, o) in ((560, 180, 230, 0.10), (60, 1010, 260, 0.08)):
        cv.paint(cv.cov(sd_circle(cv, x, y, r)), (255, 255, 255), o)
    # obstacles drifting in from the right
    paint_obstacle(cv, 600, 760, 120, tint=NAVY)
    paint_obstacle(cv, 330, 960, 70, tint=NAVY)
    paint_obstacle(cv, 450, 590, 40, tint=NAVY)
    paint_obstacle(cv, 110, 1090, 70, tint=NAVY)
    paint_obstacle(cv, 620, 1080, 40, tint=NAVY)
    # the ball threading between them
    trail = bezier((-20, 600), (110, 900), (250, 770), 12)
    paint_trail(cv, trail[:-1], 5, 24, 0.25, 0.85)
    paint_ball(cv, 262, 760, 30)
    img = cv.image(opaque=True).convert("RGBA")
    logo = make_logo_image(560, 256)
    img.alpha_composite(logo, (40, 250))
    return img.convert("RGB")


# ---------------------------------------------------------------- lettering (title, game over)


def paint_lettering(cv, text, size, cx, cy, fatten, outline, depth, path=FONT_BOLD):
    """Friendly chunky lettering: white face, indigo outline and extruded depth."""
    glyphs = text_mask(cv, text, path, size, cx, cy)
    face = dilate(cv, glyphs, fatten)
    # the outline fills the letters' counters completely (no flecks of
    # background inside B, O, A, R)
    rim = fill_holes(dilate(cv, glyphs, fatten + outline))
    ss = cv.ss
    steps = int(round(depth * ss))
    ext = rim.copy()
    for k in range(1, steps + 1):
        ext = np.maximum(ext, shift(rim, 0, k))
    drop_shadow(cv, ext, depth * 0.6, depth * 0.6, 0.30)
    cv.paint(ext, (38, 30, 88))
    cv.paint(rim, INK_DARK)
    top = cy - size * 0.40
    bot = cy + size * 0.40
    cv.paint(face, vgrad(cv, top, bot, (255, 255, 255), (232, 226, 250)))
    # soft gloss on the upper half of the letters
    upper = np.clip((cy - cv.Y) / (size * 0.1) + 0.3, 0, 1)
    cv.paint(face * upper, (255, 255, 255), 0.35)
    return rim


def make_logo_image(w, h):
    s = w / 480.0
    cv = Canvas(w, h)
    trail = bezier((30 * s, 196 * s), (200 * s, 232 * s), (392 * s, 72 * s), 14)
    paint_trail(cv, trail[:-1], 4 * s, 19 * s, 0.30, 0.9)
    paint_lettering(cv, "BV", 176 * s, 204 * s, 104 * s, 5 * s, 6 * s, 9 * s)
    paint_ball(cv, 404 * s, 62 * s, 30 * s)
    return cv.image()


def make_title():
    return make_logo_image(480, 220)


def make_gameover_heading():
    w, h = 480, 160
    cv = Canvas(w, h)
    size = 74.0
    while text_width("GAME OVER", FONT_BOLD, size) + 2 * (3 + 5) > 440:
        size -= 1.0
    paint_lettering(cv, "GAME OVER", size, w / 2.0, 70, 3.0, 5.0, 7.0)
    # a row of small pink dots underneath, like the ball's trail
    for i in range(7):
        x = w / 2.0 + (i - 3) * 22
        r = 5.0 - abs(i - 3) * 0.9
        paint_ball(cv, x, 138, r, 0.95 - abs(i - 3) * 0.15)
    return cv.image()


# ---------------------------------------------------------------- menu buttons


def button_face(cv, cx, cy, R, lip, pressed, face=(CREAM_TOP, CREAM_BOT), lip_col=LIP,
                ring=None, shadow_op=0.34):
    """Round 3D button: soft shadow, a lip below, then the face.  Pressed
    faces sit 2 px lower and are a little darker.  Returns the face centre."""
    fy = cy + (2 if pressed else 0)
    base = cv.cov(sd_circle(cv, cx, cy + lip, R))
    drop_shadow(cv, base, 1.5 if pressed else 2.5, 2.2 if pressed else 3.0, shadow_op)
    cv.paint(base, lip_col)
    dark = 0.92 if pressed else 1.0
    if ring is not None:
        cv.paint(cv.cov(sd_circle(cv, cx, fy, R)), _c(ring) * dark)
        Rf = R - max(3.0, R * 0.075)
    else:
        Rf = R
    col = vgrad(cv, fy - Rf, fy + Rf, face[0], face[1]) * dark
    cv.paint(cv.cov(sd_circle(cv, cx, fy, Rf)), col)
    # gentle highlight on the top of the face
    e = sd_ellipse_soft(cv, cx, fy - Rf * 0.52, Rf * 0.62, Rf * 0.34)
    cv.paint(np.clip(1 - e, 0, 1) ** 1.5 * cv.cov(sd_circle(cv, cx, fy, Rf)), (255, 255, 255),
             0.35 if ring is None else 0.22)
    return fy


def glyph_color(col, pressed):
    return tuple(int(round(v * (0.86 if pressed else 1.0))) for v in col)


def glyph_play(cv, cx, cy, R, col):
    cv.paint(cv.cov(play_triangle(cv, cx + R * 0.02, cy, R * 0.80, R * 0.07)), col)


def glyph_star(cv, cx, cy, R, col):
    pts = star_points(cx, cy + R * 0.04, R * 0.54, R * 0.235)
    cv.paint(cv.cov(sd_polygon(cv, pts) - R * 0.05), col)


def _speaker(cv, cx, cy, R):
    u = R
    pts = [(cx - 0.50 * u, cy - 0.15 * u), (cx - 0.30 * u, cy - 0.15 * u),
           (cx - 0.06 * u, cy - 0.36 * u), (cx - 0.06 * u, cy + 0.36 * u),
           (cx - 0.30 * u, cy + 0.15 * u), (cx - 0.50 * u, cy + 0.15 * u)]
    return sd_polygon(cv, pts) - 0.05 * u


def glyph_sound_on(cv, cx, cy, R, col):
    cx = cx + R * 0.04
    d = _speaker(cv, cx, cy, R)
    for rr in (0.25, 0.44):
        d = np.minimum(d, sd_arc(cv, cx - 0.06 * R, cy, rr * R, -48, 48) - 0.055 * R)
    cv.paint(cv.cov(d), col)


def glyph_sound_off(cv, cx, cy, R, col):
    cx = cx - R * 0.02
    d = _speaker(cv, cx, cy, R)
    xc, yc, k = cx + 0.28 * R, cy, 0.15 * R
    x = np.minimum(sd_segment(cv, (xc - k, yc - k), (xc + k, yc + k)),
                   sd_segment(cv, (xc - k, yc + k), (xc + k, yc - k))) - 0.055 * R
    cv.paint(cv.cov(np.minimum(d, x)), col)


def glyph_podium(cv, cx, cy, R, col):
    bw, gap, r = 0.25 * R, 0.05 * R, 0.06 * R
    bottom = cy + 0.36 * R
    d = None
    for i, hgt in ((-1, 0.46), (0, 0.70), (1, 0.32)):
        x = cx + i * (bw + gap)
        s = sd_rrect(cv, x - bw / 2, bottom - hgt * R, x + bw / 2, bottom + r, r)
        d = s if d is None else np.minimum(d, s)
    # flatten the bottoms with a base line
    d = np.maximum(d, cv.Y - bottom)
    base = sd_rrect(cv, cx - 0.46 * R, bottom - 0.02 * R, cx + 0.46 * R, bottom + 0.09 * R, 0.05 * R)
    cv.paint(cv.cov(np.minimum(d, base)), col)


def glyph_more(cv, cx, cy, R, col):
    s, g = 0.30 * R, 0.10 * R
    d = None
    for ix in (-1, 1):
        for iy in (-1, 1):
            x = cx + ix * (s + g) / 2
            y = cy + iy * (s + g) / 2
            q = sd_rrect(cv, x - s / 2, y - s / 2, x + s / 2, y + s / 2, 0.08 * R)
            d = q if d is None else np.minimum(d, q)
    cv.paint(cv.cov(d), col)


def glyph_share(cv, cx, cy, R, col):
    a = (cx - 0.27 * R, cy)
    b = (cx + 0.25 * R, cy - 0.29 * R)
    c = (cx + 0.25 * R, cy + 0.29 * R)
    d = np.minimum(sd_segment(cv, a, b), sd_segment(cv, a, c)) - 0.045 * R
    for p in (a, b, c):
        d = np.minimum(d, sd_circle(cv, p[0], p[1], 0.13 * R))
    cv.paint(cv.cov(d), col)


def make_round_button(size, glyph, col, pressed):
    cv = Canvas(size, size)
    k = size / 120.0
    R = 53.0 * k
    lip = 4.0 * k
    cx, cy = size / 2.0, size / 2.0 - 3.0 * k
    fy = button_face(cv, cx, cy, R, lip, pressed)
    glyph(cv, cx, fy, R, glyph_color(col, pressed))
    return cv.image()


def make_round_answer(kind, pressed=False):
    size = 160
    cv = Canvas(size, size)
    R, lip = 70.0, 5.0
    cx, cy = 80.0, 76.0
    if kind == "yes":
        face, lip_col = ((120, 222, 120), (52, 170, 82)), (34, 122, 60)
    else:
        face, lip_col = ((255, 118, 118), (220, 52, 66)), (150, 30, 48)
    fy = button_face(cv, cx, cy, R, lip, pressed, face=face, lip_col=lip_col,
                     ring=(255, 255, 255))
    if kind == "yes":
        pts = [(cx - 0.36 * R, fy + 0.02 * R), (cx - 0.10 * R, fy + 0.28 * R),
               (cx + 0.38 * R, fy - 0.26 * R)]
        d = sd_polyline(cv, pts) - 0.10 * R
    else:
        k = 0.27 * R
        d = np.minimum(sd_segment(cv, (cx - k, fy - k), (cx + k, fy + k)),
                       sd_segment(cv, (cx - k, fy + k), (cx + k, fy - k))) - 0.10 * R
    m = cv.cov(d)
    cv.paint(blur(cv, shift(m, 0, cv.ss * 2), 1.5), (0, 0, 0), 0.18)
    cv.paint(m, (255, 255, 255))
    return cv.image()


# ---------------------------------------------------------------- plates, panel, pills


# The score and best numbers are labels hung on the plate sprite with their
# bottom-right corner a few units *below* the sprite's own bottom edge, so the
# digits reach about 2 units under it.  A sprite cannot paint there, so each
# plate widget is split in two: the widget's own image holds only the caption
# and its icon, and a child sprite drawn behind it (the plate body) reaches
# PLATE_BELOW units further down, so the digits stand on its white face.
PLATE_W, PLATE_H = 200, 56       # the widget's image; the labels' frame
PLATE_BELOW = 14                 # how far the body image reaches below it
PLATE_BODY_H = PLATE_H + PLATE_BELOW
PLATE_FACE = ((255, 255, 255), (244, 242, 252))   # top and bottom of the face
PLATE_EDGE = 3                   # outline rect inset in the body image (top, sides)
PLATE_SHADOW = 5                 # room for the shadow under the body


def make_plate_body():
    """The plate shared by the score and best widgets: border, shadow, face."""
    w, h = PLATE_W, PLATE_BODY_H
    cv = Canvas(w, h)
    x0, y0, x1, y1 = PLATE_EDGE, PLATE_EDGE, w - PLATE_EDGE, h - PLATE_SHADOW
    plate = cv.cov(sd_rrect(cv, x0, y0, x1, y1, 22))
    drop_shadow(cv, plate, 2.0, 1.8, 0.26)
    cv.paint(plate, (160, 152, 208))
    cv.paint(cv.cov(sd_rrect(cv, x0 + 2, y0 + 2, x1 - 2, y1 - 2, 20)),
             vgrad(cv, y0, y1, *PLATE_FACE))
    return cv.image()


def make_score_plate(caption, icon):
    """The caption and icon of a plate, on a transparent image the size of
    the widget; the body (make_plate_body) is drawn behind it."""
    w, h = PLATE_W, PLATE_H
    cv = Canvas(w, h)
    cy = 20.0            # caption row, well above the digits (they end 18.5 units up)
    if icon == "ball":
        paint_ball(cv, 21, cy, 7.5)
    else:
        pts = star_points(21, cy + 0.6, 9.0, 3.9)
        cv.paint(cv.cov(sd_polygon(cv, pts) - 0.9), GOLD_DARK)
        cv.paint(cv.cov(sd_polygon(cv, pts) + 0.3), vgrad(cv, cy - 9, cy + 7, (255, 218, 90), GOLD))
    cv.paint(text_mask(cv, caption, FONT_BOLD, 16, 34, cy, align="left"), CAPTION)
    assert text_width(caption, FONT_BOLD, 16) + 34 < 95
    return cv.image()


def make_rate_panel(title, subtitle, cn=False):
    w, h = 520, 340
    cv = Canvas(w, h)
    x0, y0, x1, y1 = 8, 6, w - 8, h - 10
    card = cv.cov(sd_rrect(cv, x0, y0, x1, y1, 34))
    drop_shadow(cv, card, 4.0, 5.0, 0.30)
    cv.paint(card, (186, 179, 226))
    cv.paint(cv.cov(sd_rrect(cv, x0 + 3, y0 + 3, x1 - 3, y1 - 3, 31)),
             vgrad(cv, y0, y1, (255, 255, 255), (246, 244, 253)))
    # a small ball peeking over the heading
    path_t = FONT_CN if cn else FONT_BOLD
    path_s = FONT_CN if cn else FONT_REG
    tsize = 40 if not cn else 40
    cv.paint(text_mask(cv, title, path_t, tsize, w / 2.0, 66, stroke=0.8 if cn else 0.0,
                       valign="cap" if not cn else "ink"), INK_DARK)
    ssize = 25 if not cn else 26
    cv.paint(text_mask(cv, subtitle, path_s, ssize, w / 2.0, 120, valign="cap" if not cn else "ink"),
             (104, 96, 156))
    for i in range(5):
        cx, cy = w / 2.0 + (i - 2) * 44, 178
        pts = star_points(cx, cy, 18, 7.8)
        d = sd_polygon(cv, pts) - 1.2
        cv.paint(cv.cov(d), GOLD_DARK)
        cv.paint(cv.cov(d + 1.8), vgrad(cv, cy - 17, cy + 14, (255, 220, 96), GOLD))
        e = sd_ellipse_soft(cv, cx - 3.5, cy - 6.5, 7.0, 4.0)
        cv.paint(np.clip(1 - e, 0, 1) * cv.cov(d + 1.8), (255, 255, 255), 0.4)
    return cv.image()


def make_pill(label, kind, pressed, cn=False):
    w, h = 200, 76
    cv = Canvas(w, h)
    if kind == "yes":
        top, bot, lip_col = (118, 218, 118), (58, 172, 86), (36, 124, 62)
    else:
        top, bot, lip_col = (196, 193, 214), (152, 148, 178), (110, 106, 140)
    x0, x1 = 5, w - 5
    y0, y1 = 4, h - 10
    lip = 5
    off = 2 if pressed else 0
    base = cv.cov(sd_rrect(cv, x0, y0 + lip, x1, y1 + lip, (y1 - y0) / 2.0))
    drop_shadow(cv, base, 1.5 if pressed else 2.5, 2.0 if pressed else 2.6, 0.32)
    cv.paint(base, lip_col)
    dark = 0.9 if pressed else 1.0
    face = cv.cov(sd_rrect(cv, x0, y0 + off, x1, y1 + off, (y1 - y0) / 2.0))
    cv.paint(face, vgrad(cv, y0 + off, y1 + off, top, bot) * dark)
    gl = cv.cov(sd_rrect(cv, x0 + 14, y0 + off + 4, x1 - 14, y0 + off + 24, 10))
    cv.paint(blur(cv, gl, 2.0) * face, (255, 255, 255), 0.25)
    cy = (y0 + y1) / 2.0 + off
    if cn:
        tm = text_mask(cv, label, FONT_CN, 32, w / 2.0, cy, stroke=0.9, valign="ink")
    else:
        tm = text_mask(cv, label, FONT_BOLD, 32, w / 2.0, cy)
    cv.paint(shift(tm, 0, cv.ss * 2), lip_col, 0.55)
    cv.paint(tm, (255, 255, 255))
    return cv.image()


# ---------------------------------------------------------------- sister-game icons


def make_sister_icon(kind):
    size = 114
    cv = Canvas(size, size)
    colours = {
        "ka": ((255, 170, 70), (238, 104, 38)),
        "mu": ((52, 214, 190), (18, 150, 150)),
        "pe": ((176, 126, 244), (112, 70, 206)),
        "ro": ((255, 112, 112), (222, 48, 76)),
        "ne": ((92, 164, 255), (42, 90, 222)),
    }
    top, bot = colours[kind]
    sq = cv.cov(sd_rrect(cv, 0, 0, size, size, 26))
    cv.paint(sq, vgrad(cv, 0, size, top, bot))
    cv.clip = sq
    gl = cv.cov(sd_circle(cv, 20, -40, 110))
    cv.paint(gl, (255, 255, 255), 0.10)
    c = size / 2.0
    if kind == "ka":        # a stacked block tower
        d = None
        for (x, y, bw) in ((c - 4, 84, 62), (c + 6, 60, 50), (c - 2, 36, 38)):
            q = sd_rrect(cv, x - bw / 2, y - 10, x + bw / 2, y + 10, 6)
            d = q if d is None else np.minimum(d, q)
    elif kind == "mu":      # a target
        dist = np.hypot(cv.X - c, cv.Y - c)
        d = np.minimum(np.abs(dist - 30) - 5.5, dist - 11)
    elif kind == "pe":      # a gem
        pts = [(c - 32, 46), (c - 18, 28), (c + 18, 28), (c + 32, 46), (c, 90)]
        d = sd_polygon(cv, pts) - 2.0
    elif kind == "ro":      # a heart
        d = sd_polygon(cv, heart_points(c, c + 3, 58)) - 3.5
    else:                   # a crescent moon and a star
        moon = np.maximum(sd_circle(cv, c - 4, c + 2, 30), -sd_circle(cv, c + 12, c - 10, 26))
        star = sd_polygon(cv, star_points(c + 17, c - 14, 10, 4.3)) - 1.0
        d = np.minimum(moon, star)
    m = cv.cov(d)
    cv.paint(blur(cv, shift(m, 0, cv.ss * 3), 2.5), (0, 0, 0), 0.20)
    cv.paint(m, vgrad(cv, 20, 95, (255, 255, 255), (240, 240, 248)))
    if kind == "pe":        # facets
        facet = sd_polygon(cv, [(c - 32, 46), (c + 32, 46), (c, 90)])
        cv.paint(cv.cov(facet) * m, _c(bot) * 0.25 + 0.75, 0.55)
        crown = sd_polygon(cv, [(c - 18, 28), (c, 46), (c + 18, 28)])
        cv.paint(cv.cov(crown) * m, _c(top) * 0.2 + 0.8, 0.5)
    cv.clip = None
    return cv.image()


# ---------------------------------------------------------------- sounds

SR = 44100


def _t(dur):
    return np.arange(int(round(dur * SR)), dtype=np.float64) / SR


def _finish(x, fade_in=0.002, fade_out=0.012, peak_db=-3.0):
    x = np.asarray(x, np.float64)
    n_in, n_out = int(fade_in * SR), int(fade_out * SR)
    if n_in:
        x[:n_in] *= np.linspace(0.0, 1.0, n_in) ** 2
    if n_out:
        x[-n_out:] *= np.linspace(1.0, 0.0, n_out) ** 2
    x -= np.mean(x) * 0.0
    return x * (10 ** (peak_db / 20.0) / np.max(np.abs(x)))


def _lowpass(x, cutoff):
    """One-pole low-pass; cutoff may be an array (Hz per sample)."""
    cutoff = np.broadcast_to(np.asarray(cutoff, np.float64), x.shape)
    a = 1.0 - np.exp(-2 * np.pi * cutoff / SR)
    y = np.empty_like(x)
    acc = 0.0
    for i in range(len(x)):
        acc += a[i] * (x[i] - acc)
        y[i] = acc
    return y


def _sweep_phase(f):
    return 2 * np.pi * np.cumsum(f) / SR


def snd_point():
    t = _t(0.20)
    f = 1568.0
    x = (np.sin(2 * np.pi * f * t) * np.exp(-t / 0.070)
         + 0.45 * np.sin(2 * np.pi * 2 * f * t) * np.exp(-t / 0.040)
         + 0.18 * np.sin(2 * np.pi * 2.76 * f * t) * np.exp(-t / 0.022))
    return _finish(x, 0.0015, 0.030)


def snd_crash():
    rng = np.random.default_rng(20240611)
    t = _t(0.60)
    thud_f = 45 + 110 * np.exp(-t / 0.05)
    thud = np.sin(_sweep_phase(thud_f)) * np.exp(-t / 0.13)
    noise = rng.standard_normal(len(t))
    burst = _lowpass(noise, 600 + 4200 * np.exp(-t / 0.04)) * np.exp(-t / 0.07) * 2.2
    tone_f = 520 * (130 / 520.0) ** (t / 0.60)
    ph = _sweep_phase(tone_f)
    tone = (np.sin(ph) + 0.28 * np.sin(3 * ph) + 0.1 * np.sin(5 * ph))
    tone *= np.clip(t / 0.03, 0, 1) * np.exp(-t / 0.35) * 0.38
    x = np.tanh(1.6 * (thud + burst + tone)) / np.tanh(1.6)
    return _finish(x, 0.001, 0.060)


def snd_click():
    rng = np.random.default_rng(7)
    t = _t(0.06)
    x = (np.sin(2 * np.pi * 2100 * t) * np.exp(-t / 0.007) * 0.6
         + np.sin(2 * np.pi * 740 * t) * np.exp(-t / 0.014)
         + rng.standard_normal(len(t)) * np.exp(-t / 0.0025) * 0.25)
    return _finish(x, 0.0008, 0.012)


def snd_pop():
    t = _t(0.10)
    f = 250 + 650 * np.exp(-t / 0.018)
    x = np.sin(_sweep_phase(f)) * np.exp(-t / 0.028)
    x *= np.clip(t / 0.003, 0, 1)
    return _finish(x, 0.0015, 0.020)


def _wav_bytes(x):
    pcm = np.round(np.clip(x, -1, 1) * 32767).astype("<i2").tobytes()
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(pcm)
    return buf.getvalue()


def write_wav(path, x):
    with open(path, "wb") as f:
        f.write(_wav_bytes(x))


def _lame(src, dst, *args):
    subprocess.run(["lame", "--silent"] + list(args) + [src, dst], check=True)


def write_mp3(path, x, peak_db=-3.0):
    """Encodes mono 96 kbit/s MP3; the gain is corrected once so that the
    decoded peak (which the encoder can push up) lands on peak_db."""
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.wav")
        enc = os.path.join(tmp, "out.mp3")
        dec = os.path.join(tmp, "dec.wav")
        opts = ("-m", "m", "-b", "96", "-q", "2", "--noreplaygain")
        for _ in range(3):
            with open(src, "wb") as f:
                f.write(_wav_bytes(x))
            _lame(src, enc, *opts)
            _lame(enc, dec, "--decode")
            with wave.open(dec, "rb") as w:
                y = np.frombuffer(w.readframes(w.getnframes()), "<i2").astype(np.float64) / 32768.0
            peak = np.max(np.abs(y))
            x = x * (10 ** (peak_db / 20.0) / peak)
        with open(enc, "rb") as f:
            data = f.read()
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- layouts

MARGIN = 20
CORNER = 200          # top-left corner kept free for the sister-game icon
GAP_MIN = 8


def _sizes():
    names = ["Bt_KtPingFen01", "Bt_KtKaiShi01", "Bt_KtShengYin_ON01", "Bt_KtPaiMing01",
             "Bt_KtGenDuo01", "Bt_KtFenXiang01", "Sp_KtBiaoTi01", "Sp_KtBeiJing02",
             "Sp_KtBeiJing01", "Sp_KtBeiJing03"]
    out = {}
    for n in names:
        with Image.open(os.path.join(UI, n + ".png")) as im:
            out[n] = im.size
    return out


def _button(name, pos, normal, pressed):
    return {"kind": "button", "name": name, "position": [int(pos[0]), int(pos[1])],
            "anchor": [0.5, 0.5], "z": 0, "scale": 1, "visible": True,
            "normal": normal, "pressed": pressed, "children": []}


def _sprite(name, pos, image, z=0):
    return {"kind": "sprite", "name": name, "position": [int(pos[0]), int(pos[1])],
            "anchor": [0.5, 0.5], "z": z, "scale": 1, "visible": True,
            "image": image, "children": []}


def _plate(name, pos, image):
    """A score plate: the caption sprite with the plate body behind it."""
    plate = _sprite(name, pos, image)
    body = _sprite(name + "_body", (PLATE_W / 2.0, PLATE_BODY_H / 2.0 - PLATE_BELOW),
                   "Sp_KtBeiJing04.png", z=-1)
    plate["children"].append(body)
    return plate


def make_layout(w, h, sizes):
    title_w, title_h = sizes["Sp_KtBiaoTi01"]
    plate_w, plate_h = sizes["Sp_KtBeiJing02"]
    play_w, play_h = sizes["Bt_KtKaiShi01"]
    small = sizes["Bt_KtPingFen01"][1]
    # rows from top to bottom; the title must stay below the free corner
    rows = [title_h, plate_h, play_h, small]
    top = h - CORNER - 12
    bottom = MARGIN + 10
    gap = (top - bottom - sum(rows)) / 4.0
    assert gap >= 24, "not enough room for the menu on %dx%d" % (w, h)
    y = top
    centres = []
    for i, rh in enumerate(rows):
        centres.append(y - rh / 2.0)
        y -= rh + gap
    cx = w / 2.0
    ty, py, by, sy = [int(round(v)) for v in centres]
    side = min(w / 2.0 - MARGIN - small / 2.0, play_w / 2.0 + 40 + small / 2.0 + 30)
    plate_dx = plate_w / 2.0 + 20
    wid = [
        _button("Bt_KtPingFen01", (cx - side, by), "Bt_KtPingFen01.png", "Bt_KtPingFen01_P.png"),
        _button("Bt_KtKaiShi01", (cx, by), "Bt_KtKaiShi01.png", "Bt_KtKaiShi01_P.png"),
        _button("Bt_KtShengYin_ON01", (cx + side, by), "Bt_KtShengYin_ON01.png",
                "Bt_KtShengYin_ON01_P.png"),
        _button("Bt_KtPaiMing01", (cx - 150, sy), "Bt_KtPaiMing01.png", "Bt_KtPaiMing01_P.png"),
        _button("Bt_KtGenDuo01", (cx, sy), "Bt_KtGenDuo01.png", "Bt_KtGenDuo01_P.png"),
        _button("Bt_KtFenXiang01", (cx + 150, sy), "Bt_KtFenXiang01.png", "Bt_KtFenXiang01_P.png"),
        _sprite("Sp_KtBiaoTi01", (cx, ty), "Sp_KtBiaoTi01.png"),
        _plate("Sp_KtBeiJing02", (cx - plate_dx, py), "Sp_KtBeiJing02.png"),
        _plate("Sp_KtBeiJing01", (cx + plate_dx, py), "Sp_KtBeiJing01.png"),
    ]
    check_layout(w, h, wid, sizes)
    return {"designSize": [w, h],
            "root": {"kind": "panel", "name": "root", "tag": 3, "position": [0, 0],
                     "anchor": [0, 0], "size": [w, h], "children": wid}}


def _box(widget, size, below=0):
    x, y = widget["position"]
    bw, bh = size
    return (x - bw / 2.0, y - bh / 2.0 - below, x + bw / 2.0, y + bh / 2.0)


def check_layout(w, h, widgets, sizes):
    boxes = []
    for wd in widgets:
        name = wd["name"]
        size = sizes[name]
        # the plate bodies reach below their widgets
        below = PLATE_BELOW if name in ("Sp_KtBeiJing01", "Sp_KtBeiJing02") else 0
        boxes.append((name, _box(wd, size, below)))
        if name == "Sp_KtBiaoTi01":   # the game-over heading takes the title's place
            boxes.append(("Sp_KtBeiJing03", _box(wd, sizes["Sp_KtBeiJing03"])))
    for name, (x0, y0, x1, y1) in boxes:
        assert x0 >= MARGIN and y0 >= MARGIN and x1 <= w - MARGIN and y1 <= h - MARGIN, \
            "%s leaves the %dx%d screen" % (name, w, h)
        assert not (x0 < CORNER and y1 > h - CORNER), "%s covers the icon corner" % name
    for i in range(len(boxes)):
        for j in range(i + 1, len(boxes)):
            (na, a), (nb, b) = boxes[i], boxes[j]
            if {na, nb} == {"Sp_KtBiaoTi01", "Sp_KtBeiJing03"}:
                continue
            sep = max(b[0] - a[2], a[0] - b[2], b[1] - a[3], a[1] - b[3])
            assert sep >= GAP_MIN, "%s overlaps %s on %dx%d" % (na, nb, w, h)


def write_json(path, obj):
    text = json.dumps(obj, indent=2, ensure_ascii=False)
    # keep short number pairs such as positions on one line
    text = re.sub(r"\[\s*(-?[0-9.]+),\s*(-?[0-9.]+)\s*\]", r"[\1, \2]", text)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text + "\n")


# ---------------------------------------------------------------- main


def save(img, *parts):
    path = os.path.join(*parts)
    img.save(path, "PNG", optimize=False, compress_level=9)
    return path


def main():
    os.makedirs(UI, exist_ok=True)

    save(make_ball(), RES, "bbb.png")
    save(make_obstacle(240), RES, "Sp_KtZhangAi04.png")
    save(make_obstacle(140), RES, "Sp_KtZhangAi05.png")
    save(make_obstacle(80), RES, "Sp_KtZhangAi06.png")
    save(make_score_badge(), RES, "Sp_KtZhangAi02.png")
    save(make_splash(), RES, "Default-568h.png")
    save(make_icon(100), RES, "Icon-100.png")
    for n in ICON_SIZES:
        folder = os.path.join(RES, "icons", "hicolor", "%dx%d" % (n, n), "apps")
        os.makedirs(folder, exist_ok=True)
        save(make_icon(n), folder, "bv.png")
    save(make_rating_strip(), RES, "Sp_JdBeiJing02.png")
    save(make_play_badge(), RES, "Sp_JdBeiJing01.png")

    buttons = [
        ("Bt_KtKaiShi01", 200, glyph_play, PINK),
        ("Bt_KtPingFen01", 120, glyph_star, INK),
        ("Bt_KtShengYin_ON01", 120, glyph_sound_on, INK),
        ("Bt_KtShengYin_OFF01", 120, glyph_sound_off, INK),
        ("Bt_KtPaiMing01", 120, glyph_podium, INK),
        ("Bt_KtGenDuo01", 120, glyph_more, INK),
        ("Bt_KtFenXiang01", 120, glyph_share, INK),
    ]
    for name, size, glyph, col in buttons:
        save(make_round_button(size, glyph, col, False), UI, name + ".png")
        save(make_round_button(size, glyph, col, True), UI, name + "_P.png")

    save(make_title(), UI, "Sp_KtBiaoTi01.png")
    save(make_gameover_heading(), UI, "Sp_KtBeiJing03.png")
    save(make_score_plate("SCORE", "ball"), UI, "Sp_KtBeiJing02.png")
    save(make_score_plate("BEST", "star"), UI, "Sp_KtBeiJing01.png")
    save(make_plate_body(), UI, "Sp_KtBeiJing04.png")
    save(make_rate_panel("Enjoying BV?", "Please take a moment to rate it!"), UI, "pinfenBg.png")
    save(make_rate_panel("喜欢BV吗？", "花一点时间给我们评个分吧！", cn=True), UI, "pinfenBgCN.png")
    for pressed in (False, True):
        sfx = "_P" if pressed else ""
        save(make_pill("Yes", "yes", pressed), UI, "button_yes%s.png" % sfx)
        save(make_pill("No", "no", pressed), UI, "button_no%s.png" % sfx)
        save(make_pill("好的", "yes", pressed, cn=True), UI, "button_yesCN%s.png" % sfx)
        save(make_pill("不了", "no", pressed, cn=True), UI, "button_noCN%s.png" % sfx)
    for kind in ("ka", "mu", "pe", "ro", "ne"):
        save(make_sister_icon(kind), UI, "Icon_%s114.png" % kind)
    save(make_round_answer("yes"), UI, "buttonYes.png")
    save(make_round_answer("no"), UI, "buttonNo.png")

    write_mp3(os.path.join(RES, "defen.mp3"), snd_point())
    write_mp3(os.path.join(RES, "gameover.mp3"), snd_crash())
    write_mp3(os.path.join(UI, "anniu.mp3"), snd_click())
    write_wav(os.path.join(UI, "Button.wav"), snd_pop())

    sizes = _sizes()
    for name, (w, h) in (("mainLy1.json", (640, 1136)), ("mainLy2.json", (640, 960)),
                         ("mainLy3.json", (768, 1024))):
        write_json(os.path.join(UI, name), make_layout(w, h, sizes))
    return 0


if __name__ == "__main__":
    sys.exit(main())
