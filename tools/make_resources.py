#!/usr/bin/python3
"""Generate Spotwise's built-in pictures into res/.

Run from anywhere:  /usr/bin/python3 tools/make_resources.py

Everything is drawn from code, so the output is the same on every run.
Pillow is used for drawing only; the BMP and ICO bytes are written here
with struct so that the headers are exactly what the program expects
(classic 14-byte file header + 40-byte BITMAPINFOHEADER, uncompressed,
bottom-up, rows padded to 4 bytes).
"""

import math
import os
import struct

import numpy as np
from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RES = os.path.join(ROOT, "res")
FONT_DIR = "/usr/share/fonts/truetype/dejavu"
FONT_REGULAR = os.path.join(FONT_DIR, "DejaVuSans.ttf")

# The 16 classic Windows colours, in their usual order.
VGA = [
    (0, 0, 0),        # 0  black
    (128, 0, 0),      # 1  dark red
    (0, 128, 0),      # 2  dark green
    (128, 128, 0),    # 3  olive
    (0, 0, 128),      # 4  navy
    (128, 0, 128),    # 5  purple
    (0, 128, 128),    # 6  teal
    (192, 192, 192),  # 7  silver
    (128, 128, 128),  # 8  grey
    (255, 0, 0),      # 9  red
    (0, 255, 0),      # 10 lime
    (255, 255, 0),    # 11 yellow
    (0, 0, 255),      # 12 blue
    (255, 0, 255),    # 13 magenta
    (0, 255, 255),    # 14 cyan
    (255, 255, 255),  # 15 white
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, MAGENTA, CYAN, WHITE = range(8, 16)

# One-letter names for hand-drawn pixel maps.
PIX = {
    "k": BLACK, "r": MAROON, "g": GREEN, "o": OLIVE, "n": NAVY, "p": PURPLE,
    "t": TEAL, "s": SILVER, "G": GREY, "R": RED, "L": LIME, "Y": YELLOW,
    "B": BLUE, "M": MAGENTA, "C": CYAN, "W": WHITE,
}

PPM_96DPI = 3780  # pixels per metre


# ---------------------------------------------------------------------------
# File writers
# ---------------------------------------------------------------------------

def _row_stride(width, bits):
    return ((width * bits + 31) // 32) * 4


def _pack_4bit_rows(indices, width, height):
    """Bottom-up 4-bit rows, high nibble first, padded to 4 bytes."""
    stride = _row_stride(width, 4)
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(width):
            v = int(indices[y][x]) & 0x0F
            if x % 2 == 0:
                row[x // 2] |= v << 4
            else:
                row[x // 2] |= v
        out += row
    return bytes(out)


def _pack_1bit_rows(bits, width, height):
    """Bottom-up 1-bit rows, most significant bit first, padded to 4 bytes."""
    stride = _row_stride(width, 1)
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(width):
            if bits[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def _info_header(width, height, bits, image_size, colours_used):
    return struct.pack(
        "<IiiHHIIiiII",
        40,              # biSize
        width,           # biWidth
        height,          # biHeight (positive: bottom-up)
        1,               # biPlanes
        bits,            # biBitCount
        0,               # biCompression = BI_RGB
        image_size,      # biSizeImage
        PPM_96DPI,       # biXPelsPerMeter
        PPM_96DPI,       # biYPelsPerMeter
        colours_used,    # biClrUsed
        0,               # biClrImportant
    )


def _palette_bytes(palette):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)


def _write_bmp(path, width, height, bits, pixel_data, palette=()):
    offset = 14 + 40 + 4 * len(palette)
    size = offset + len(pixel_data)
    file_header = struct.pack("<2sIHHI", b"BM", size, 0, 0, offset)
    info = _info_header(width, height, bits, len(pixel_data), len(palette))
    data = file_header + info + _palette_bytes(palette) + pixel_data
    assert len(data) == size
    with open(path, "wb") as f:
        f.write(data)


def write_bmp24(path, image):
    image = image.convert("RGB")
    width, height = image.size
    stride = _row_stride(width, 24)
    raw = image.tobytes("raw", "BGR")
    rows = []
    for y in range(height - 1, -1, -1):
        line = raw[y * width * 3:(y + 1) * width * 3]
        rows.append(line + b"\0" * (stride - len(line)))
    _write_bmp(path, width, height, 24, b"".join(rows))


def write_bmp4(path, indices):
    height = len(indices)
    width = len(indices[0])
    _write_bmp(path, width, height, 4,
               _pack_4bit_rows(indices, width, height), VGA)


def write_ico(path, images):
    """images: list of (indices, transparent-mask) pairs, 16-colour each."""
    entries = []
    blobs = []
    for indices, mask in images:
        height = len(indices)
        width = len(indices[0])
        colour = [[BLACK if mask[y][x] else indices[y][x]
                   for x in range(width)] for y in range(height)]
        xor = _pack_4bit_rows(colour, width, height)
        and_ = _pack_1bit_rows(mask, width, height)
        header = _info_header(width, 2 * height, 4, len(xor) + len(and_), 0)
        blobs.append(header + _palette_bytes(VGA) + xor + and_)
        entries.append((width, height))
    offset = 6 + 16 * len(images)
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    for (width, height), blob in zip(entries, blobs):
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 16, 0,
                           1, 4, len(blob), offset)
        offset += len(blob)
    for blob in blobs:
        out += blob
    with open(path, "wb") as f:
        f.write(out)


# ---------------------------------------------------------------------------
# Small helpers
# ---------------------------------------------------------------------------

def font(size):
    return ImageFont.truetype(FONT_REGULAR, size)


def text_draw(image):
    draw = ImageDraw.Draw(image)
    draw.fontmode = "1"  # no antialiasing: crisp at 1:1
    return draw


def supersampled(size, scale, painter, background=(255, 255, 255, 0)):
    """Paint at `scale` times the size and reduce; for shapes only."""
    big = Image.new("RGBA", (size[0] * scale, size[1] * scale), background)
    painter(big, scale)
    return big.resize(size, Image.LANCZOS)


def vertical_gradient(size, top, bottom):
    width, height = size
    t = np.linspace(0.0, 1.0, height)[:, None, None]
    top = np.array(top, dtype=float)[None, None, :]
    bottom = np.array(bottom, dtype=float)[None, None, :]
    rows = top + (bottom - top) * t
    arr = np.repeat(rows, width, axis=1)
    return Image.fromarray(np.clip(arr + 0.5, 0, 255).astype(np.uint8), "RGB")


def paste_shape(target, fill, shape_painter):
    """Fill `target` with image/colour `fill` wherever shape_painter draws."""
    mask = Image.new("L", target.size, 0)
    shape_painter(ImageDraw.Draw(mask))
    if isinstance(fill, tuple):
        layer = Image.new("RGBA", target.size, fill)
    else:
        layer = fill.convert("RGBA").resize(target.size)
    target.paste(layer, (0, 0), mask)


# ---------------------------------------------------------------------------
# Drop hint: folder with a document and a photograph, and the hint text
# ---------------------------------------------------------------------------

def paint_photo(scale):
    """A small landscape photograph with a white border (unrotated)."""
    w, h = 25 * scale, 19 * scale
    img = Image.new("RGBA", (w, h), (255, 255, 255, 255))
    d = ImageDraw.Draw(img)
    b = 2 * scale
    sky = vertical_gradient((w - 2 * b, h - 2 * b), (84, 150, 230),
                            (190, 225, 250))
    img.paste(sky, (b, b))
    # sun
    d.ellipse([w - b - 8 * scale, b + 1.5 * scale,
               w - b - 3.5 * scale, b + 6 * scale], fill=(255, 214, 64))
    # hills
    d.polygon([(b, h - b - 6 * scale), (b + 6 * scale, h - b - 10 * scale),
               (b + 13 * scale, h - b - 5 * scale), (b + 13 * scale, h - b),
               (b, h - b)], fill=(70, 140, 60))
    d.polygon([(b + 7 * scale, h - b - 4 * scale),
               (b + 15 * scale, h - b - 9 * scale),
               (w - b, h - b - 5 * scale), (w - b, h - b),
               (b + 7 * scale, h - b)], fill=(105, 175, 70))
    # thin grey edge round the print
    d.rectangle([0, 0, w - 1, h - 1], outline=(150, 150, 150),
                width=max(1, scale // 2))
    return img


def paint_folder(big, s):
    d = ImageDraw.Draw(big)
    edge = (160, 112, 24, 255)

    # back panel with the tab
    back_top, back_bottom = (222, 168, 58), (206, 150, 40)
    back = vertical_gradient(big.size, back_top, back_bottom)

    def back_shape(m):
        m.rounded_rectangle([8 * s, 9 * s, 27 * s, 18 * s], radius=2 * s,
                            fill=255)
        m.rounded_rectangle([8 * s, 13 * s, 58 * s, 57 * s], radius=2 * s,
                            fill=255)
    paste_shape(big, edge, back_shape)

    def back_inner(m):
        m.rounded_rectangle([9 * s, 10 * s, 26 * s, 18 * s], radius=1.5 * s,
                            fill=255)
        m.rounded_rectangle([9 * s, 14 * s, 57 * s, 56 * s], radius=1.5 * s,
                            fill=255)
    paste_shape(big, back, back_inner)

    # document sheet with text lines
    d.rectangle([14 * s, 4 * s, 41 * s, 44 * s], fill=(150, 150, 150))
    d.rectangle([15 * s, 5 * s, 40 * s, 43 * s], fill=(255, 255, 255))
    d.rectangle([18 * s, 9 * s, 32 * s, 10 * s - 1], fill=(90, 90, 90))
    for i, right in enumerate([37, 35, 37, 30, 36, 33]):
        y = (13 + 3 * i) * s
        d.rectangle([18 * s, y, right * s, y + s - 1], fill=(175, 175, 175))

    # photograph, slightly tilted
    photo = paint_photo(s).rotate(-9, resample=Image.BICUBIC, expand=True)
    shadow = Image.new("RGBA", photo.size, (0, 0, 0, 0))
    shadow.putalpha(photo.getchannel("A").point(lambda a: a * 50 // 255))
    big.alpha_composite(shadow, (int(30.5 * s), int(12 * s)))
    big.alpha_composite(photo, (30 * s, int(11.5 * s)))

    # front panel
    front = vertical_gradient(big.size, (255, 226, 128), (240, 190, 72))

    def front_edge(m):
        m.rounded_rectangle([8 * s, 27 * s, 58 * s, 57 * s], radius=2 * s,
                            fill=255)
    paste_shape(big, edge, front_edge)

    def front_fill(m):
        m.rounded_rectangle([9 * s, 28 * s, 57 * s, 56 * s], radius=1.5 * s,
                            fill=255)
    paste_shape(big, front, front_fill)
    # light line just below the top edge of the front panel
    d.rectangle([10 * s, 28 * s, 56 * s, 29 * s - 1],
                fill=(255, 242, 190, 255))


def make_drop_hint():
    width, height = 287, 63
    image = Image.new("RGB", (width, height), (255, 255, 255))
    icon = supersampled((width, height), 4, paint_folder,
                        background=(255, 255, 255, 0))
    image.paste(icon, (0, 0), icon)

    draw = text_draw(image)
    f = font(15)
    x = 72
    lines = ["Drag and Drop bubble", "images here to analyze"]
    line_h = 19
    top = (height - 2 * line_h) // 2 + 1
    for i, line in enumerate(lines):
        draw.text((x, top + i * line_h), line, font=f, fill=(0, 0, 0))
        box = draw.textbbox((x, top + i * line_h), line, font=f)
        assert box[2] < width - 4, (line, box)
    return image


# ---------------------------------------------------------------------------
# Error picture: warning triangle and message
# ---------------------------------------------------------------------------

def paint_warning(big, s):
    d = ImageDraw.Draw(big)
    apex, left, right = (28.5 * s, 4 * s), (6 * s, 45 * s), (51 * s, 45 * s)
    outline = (70, 52, 0, 255)
    d.polygon([apex, right, left], fill=outline)
    d.line([apex, right, left, apex], fill=outline, width=int(2.2 * s),
           joint="curve")
    for p in (apex, left, right):
        r = 1.1 * s
        d.ellipse([p[0] - r, p[1] - r, p[0] + r, p[1] + r], fill=outline)
    # the yellow face, inset so that a dark border about 2 px wide remains
    inset = 2.4 * s
    ia = (apex[0], apex[1] + inset * 2.2)
    il = (left[0] + inset * 2.0, left[1] - inset)
    ir = (right[0] - inset * 2.0, right[1] - inset)
    fill = vertical_gradient(big.size, (255, 236, 96), (250, 196, 0))

    def inner(m):
        m.polygon([ia, ir, il], fill=255)
    paste_shape(big, fill, inner)
    # exclamation mark: tapering bar and round dot
    cx = 28.5 * s
    d.polygon([(cx - 2.3 * s, 16 * s), (cx + 2.3 * s, 16 * s),
               (cx + 1.3 * s, 33 * s), (cx - 1.3 * s, 33 * s)],
              fill=(0, 0, 0, 255))
    d.ellipse([cx - 2.3 * s, 13.7 * s, cx + 2.3 * s, 18.3 * s],
              fill=(0, 0, 0, 255))
    d.ellipse([cx - 2.3 * s, 36 * s, cx + 2.3 * s, 40.6 * s],
              fill=(0, 0, 0, 255))


def make_incompatible():
    width, height = 287, 50
    image = Image.new("RGB", (width, height), (255, 255, 255))
    icon = supersampled((width, height), 4, paint_warning,
                        background=(255, 255, 255, 0))
    image.paste(icon, (0, 0), icon)
    draw = text_draw(image)
    f = font(15)
    text = "Error Non-compatible Image"
    x = 64
    box = draw.textbbox((0, 0), text, font=f)
    y = (height - (box[3] - box[1])) // 2 - box[1]
    draw.text((x, y), text, font=f, fill=(0, 0, 0))
    assert x + box[2] < width - 4
    return image


# ---------------------------------------------------------------------------
# Toolbar glyph strip (seven 16x15 glyphs, 4 bits per pixel)
# ---------------------------------------------------------------------------

TOOLBAR_GLYPHS = [
    # 1: a blue square on white
    [
        "................",
        ".kkkkkkkkkkkkkk.",
        ".kWWWWWWWWWWWWk.",
        ".kWWWWWWWWWWWWk.",
        ".kWWnnnnnnnnWWk.",
        ".kWWnBBBBBBnWWk.",
        ".kWWnBBBBBBnWWk.",
        ".kWWnBBBBBBnWWk.",
        ".kWWnBBBBBBnWWk.",
        ".kWWnBBBBBBnWWk.",
        ".kWWnBBBBBBnWWk.",
        ".kWWnnnnnnnnWWk.",
        ".kWWWWWWWWWWWWk.",
        ".kkkkkkkkkkkkkk.",
        "................",
    ],
    # 2: sum sign with a small red and a small blue square
    [
        "................",
        "................",
        ".kkkkkkkk..kkkkk",
        ".kk.....k..kRRRk",
        "..kk.......kRRRk",
        "...kk......kRRRk",
        "....kk.....kkkkk",
        ".....kk.........",
        "....kk.....kkkkk",
        "...kk......kBBBk",
        "..kk.......kBBBk",
        ".kk.....k..kBBBk",
        ".kkkkkkkk..kkkkk",
        "................",
        "................",
    ],
    # 3: a red-framed picture with a cross above it
    [
        ".....kk...kk....",
        "......kk.kk.....",
        ".......kkk......",
        "......kk.kk.....",
        ".....kk...kk....",
        "................",
        ".RRRRRRRRRRRRRR.",
        ".RCCCCCCCCCYYCR.",
        ".RCCCCCCCCCYYCR.",
        ".RCCCCgCCCCCCCR.",
        ".RCCCgggCCCCCCR.",
        ".RCCgggggCCCgLR.",
        ".RCgggggggggLLR.",
        ".RgggggggggggLR.",
        ".RRRRRRRRRRRRRR.",
    ],
    # 4: a stack of framed pictures with a cross above them
    [
        "....kk...kk.....",
        ".....kk.kk......",
        "......kkk.......",
        ".....kk.kk......",
        "....kk...kk.....",
        ".....rrrrrrrrrr.",
        ".....rWWWWWWWWr.",
        "...rrrrrrrrrrWr.",
        "...rWWWWWWWWrWr.",
        ".RRRRRRRRRRWrWr.",
        ".RCCCCCCYYRWrrr.",
        ".RCCCgCCCCRWr...",
        ".RCCgggCCLRrr...",
        ".RggggggLLR.....",
        ".RRRRRRRRRR.....",
    ],
    # 5: a blue triangle pointing left
    [
        "...........n....",
        "..........nn....",
        ".........nBn....",
        "........nBBn....",
        ".......nBBBn....",
        "......nBBBBn....",
        ".....nBBBBBn....",
        "....nBBBBBBn....",
        ".....nBBBBBn....",
        "......nBBBBn....",
        ".......nBBBn....",
        "........nBBn....",
        ".........nBn....",
        "..........nn....",
        "...........n....",
    ],
    # 6: a blue triangle pointing right
    [
        "....n...........",
        "....nn..........",
        "....nBn.........",
        "....nBBn........",
        "....nBBBn.......",
        "....nBBBBn......",
        "....nBBBBBn.....",
        "....nBBBBBBn....",
        "....nBBBBBn.....",
        "....nBBBBn......",
        "....nBBBn.......",
        "....nBBn........",
        "....nBn.........",
        "....nn..........",
        "....n...........",
    ],
    # 7: a yellow question mark
    [
        ".....kkkkkk.....",
        "....kYYYYYYk....",
        "...kYYkkkkYYk...",
        "...kYYk..kYYk...",
        "....kk...kYYk...",
        "........kYYk....",
        ".......kYYk.....",
        "......kYYk......",
        "......kYYk......",
        ".......kk.......",
        "................",
        "......kkkk......",
        "......kYYk......",
        "......kYYk......",
        "......kkkk......",
    ],
]


def glyph_rows(rows, width, height, background=SILVER):
    assert len(rows) == height, len(rows)
    out = []
    for row in rows:
        assert len(row) == width, row
        out.append([background if c == "." else PIX[c] for c in row])
    return out


def make_toolbar():
    width, height = 16, 15
    strip = [[SILVER] * (width * len(TOOLBAR_GLYPHS)) for _ in range(height)]
    for i, rows in enumerate(TOOLBAR_GLYPHS):
        g = glyph_rows(rows, width, height)
        for y in range(height):
            strip[y][i * width:(i + 1) * width] = g[y]
    return strip


# ---------------------------------------------------------------------------
# Program icon: sum sign, blue sphere and a pale bubble
# ---------------------------------------------------------------------------

# The motif on a 32x32 grid; the smooth renderers and the SVG scale it.
SIGMA = [
    (2.0, 5.0), (14.0, 5.0), (14.0, 10.0), (12.0, 10.0), (12.0, 8.0),
    (6.2, 8.0), (13.6, 16.0), (6.2, 24.0), (12.0, 24.0), (12.0, 22.0),
    (14.0, 22.0), (14.0, 27.0), (2.0, 27.0), (2.0, 24.2), (9.4, 16.0),
    (2.0, 7.8),
]
SPHERE = (23.0, 21.0, 8.6)    # centre x, centre y, radius
BUBBLE = (25.0, 6.0, 5.0)
LIGHT = np.array([-0.55, -0.62, 0.56])
LIGHT = LIGHT / np.linalg.norm(LIGHT)

# Shading thresholds of the 16-colour ball.
BALL_DITHER = 0.18   # above: checkered blue/navy
BALL_BLUE = 0.32     # above: plain blue


def sphere_shading(nx, ny):
    """Diffuse and specular terms for a unit sphere point (nx, ny)."""
    nz = np.sqrt(np.clip(1.0 - nx * nx - ny * ny, 0.0, 1.0))
    diffuse = np.clip(nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2], 0, 1)
    half = LIGHT + np.array([0.0, 0.0, 1.0])
    half = half / np.linalg.norm(half)
    specular = np.clip(nx * half[0] + ny * half[1] + nz * half[2], 0, 1) ** 40
    return diffuse, specular


def sigma_pixels_32():
    """The 32x32 sum sign, pixel by pixel.

    Bars three pixels high, 45-degree diagonals four pixels wide and small
    serifs at the right ends; 45-degree strokes stay clean without
    antialiasing.
    """
    left, right, top, bottom = 2, 13, 5, 26
    px = set()
    for y in list(range(top, top + 3)) + list(range(bottom - 2, bottom + 1)):
        px.update((x, y) for x in range(left, right + 1))
    for y in (top + 3, top + 4, bottom - 4, bottom - 3):
        px.update(((right - 1, y), (right, y)))
    for y in range(top + 3, (top + bottom) // 2 + 1):
        x0 = left + (y - top - 3)
        for yy in (y, top + bottom - y):          # upper and mirrored lower
            px.update((x, yy) for x in range(x0, x0 + 4))
    return px


def _disc_and_edge(size, cx, cy, r):
    """Pixels inside a circle, and those of them on its 1-pixel outline."""
    ys, xs = np.mgrid[0:size, 0:size]
    disc = np.hypot(xs + 0.5 - cx, ys + 0.5 - cy) <= r
    padded = np.pad(disc, 1)
    core = (padded[:-2, 1:-1] & padded[2:, 1:-1] &
            padded[1:-1, :-2] & padded[1:-1, 2:])
    return disc, disc & ~core


def pixel_icon_32():
    """The motif as a 32x32 16-colour pixel picture on white.

    The ball is shaded in bands (white glint, cyan, blue, a checkered
    blue/navy zone and navy shadow) inside a navy outline, the classic
    way of shading with the sixteen standard colours.
    """
    size = 32
    img = np.full((size, size), WHITE, dtype=np.uint8)
    for x, y in sigma_pixels_32():
        img[y, x] = BLACK

    ys, xs = np.mgrid[0:size, 0:size]
    px, py = xs + 0.5, ys + 0.5
    checker = (xs + ys) % 2 == 0

    # bubble: pale ring, cyan on the lit side, silver in the shade
    bx, by, br = BUBBLE
    inside, ring = _disc_and_edge(size, bx, by, br)
    facing = np.cos(np.arctan2(py - by, px - bx) - math.radians(45))
    img[ring] = np.where(facing[ring] > 0.3, SILVER, CYAN)
    _, inner = _disc_and_edge(size, bx, by, br - 1.0)
    img[inner & ~ring & (facing > 0.6)] = CYAN
    img[(xs == int(bx - 0.45 * br)) & (ys == int(by - 0.45 * br))] = CYAN

    # ball
    cx, cy, r = SPHERE
    disc, rim = _disc_and_edge(size, cx, cy, r)
    diffuse, specular = sphere_shading((px - cx) / r, (py - cy) / r)
    colour = np.full((size, size), NAVY, dtype=np.uint8)
    zone = diffuse > BALL_DITHER
    colour[zone] = np.where(checker, BLUE, NAVY)[zone]
    colour[diffuse > BALL_BLUE] = BLUE
    colour[specular > 0.25] = CYAN
    colour[specular > 0.6] = WHITE
    colour[rim] = NAVY
    img[disc] = colour[disc]
    return img.tolist()


# At 16x16 there is no room for rules: every pixel is placed by hand.
ICON_16 = [
    "...........CCC..",
    "..........C...C.",
    "kkkkkkk..C.C...s",
    "kkkkkkk..C.....s",
    "kkk...k..C.....s",
    ".kkk......C...s.",
    "..kkk......sss..",
    "...kkk..........",
    "...kkk....nnnn..",
    "..kkk....nBBBBn.",
    ".kkk....nBWCBBBn",
    "kkk...k.nBCBBBBn",
    "kkkkkkk.nBBBBBnn",
    "kkkkkkk.nBBBBnBn",
    ".........nBBnBn.",
    "..........nnnn..",
]


def transparent_mask(indices):
    """True for white pixels connected to the border (background)."""
    h, w = len(indices), len(indices[0])
    mask = [[False] * w for _ in range(h)]
    stack = [(x, y) for x in range(w) for y in (0, h - 1)]
    stack += [(x, y) for y in range(h) for x in (0, w - 1)]
    while stack:
        x, y = stack.pop()
        if not (0 <= x < w and 0 <= y < h) or mask[y][x]:
            continue
        if indices[y][x] != WHITE:
            continue
        mask[y][x] = True
        stack += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]
    return mask


def indices_to_rgba(indices, mask):
    h, w = len(indices), len(indices[0])
    img = Image.new("RGBA", (w, h))
    img.putdata([(0, 0, 0, 0) if mask[y][x] else VGA[indices[y][x]] + (255,)
                 for y in range(h) for x in range(w)])
    return img


def smooth_icon(size):
    """The motif drawn at `size` with antialiasing, transparent background."""
    scale = 8 if size <= 64 else 4
    full = size * scale
    k = full / 32.0
    big = Image.new("RGBA", (full, full), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)

    # sum sign, dark charcoal
    d.polygon([(x * k, y * k) for x, y in SIGMA], fill=(24, 24, 32, 255))

    # bubble
    bx, by, br = (v * k for v in BUBBLE)
    ys, xs = np.mgrid[0:full, 0:full]
    px, py = xs + 0.5, ys + 0.5
    dist = np.hypot(px - bx, py - by) / br
    ang = np.arctan2(py - by, px - bx)
    bubble = np.zeros((full, full, 4))
    inside = dist <= 1.0
    edge = np.clip((dist - 0.72) / 0.28, 0, 1) ** 2
    shade = 0.5 + 0.5 * np.cos(ang - math.pi / 4)
    col_in = np.array([228, 248, 255], dtype=float)
    col_edge = np.array([80, 196, 236], dtype=float)
    col = col_in + (col_edge - col_in) * edge[..., None]
    col = col - (shade * edge * 40)[..., None]
    alpha = 0.35 + 0.65 * edge
    bubble[..., :3] = col
    bubble[..., 3] = np.where(inside, alpha * 255, 0)
    # glint
    g = np.hypot(px - (bx - 0.42 * br), py - (by - 0.42 * br)) / (0.2 * br)
    glint = np.clip(1.2 - g, 0, 1) * inside
    glint3 = glint[..., None]
    bubble[..., :3] = bubble[..., :3] * (1 - glint3) + 255 * glint3
    bubble[..., 3] = np.maximum(bubble[..., 3], glint * 255)
    # slightly darker rim for definition
    outline = inside & (dist > 0.94)
    bubble[outline, :3] = bubble[outline, :3] * 0.85
    big.alpha_composite(Image.fromarray(
        np.clip(bubble + 0.5, 0, 255).astype(np.uint8), "RGBA"))

    # sphere
    cx, cy, r = (v * k for v in SPHERE)
    nx, ny = (px - cx) / r, (py - cy) / r
    rr = np.hypot(nx, ny)
    diffuse, specular = sphere_shading(nx, ny)
    base = np.array([20, 70, 215], dtype=float)
    dark = np.array([4, 10, 70], dtype=float)
    light = diffuse[..., None]
    col = dark + (base - dark) * np.clip(light * 1.2, 0, 1)
    col = col + (255 - col) * (specular[..., None] * 0.95)
    # faint reflected light at the lower right edge
    refl = np.clip((rr - 0.7) / 0.3, 0, 1) * np.clip(nx * 0.7 + ny * 0.7, 0, 1)
    col = col + (np.array([70, 140, 255]) - col) * (refl[..., None] * 0.35)
    sphere = np.zeros((full, full, 4))
    sphere[..., :3] = col
    sphere[..., 3] = np.where(rr <= 1.0, 255, 0)
    big.alpha_composite(Image.fromarray(
        np.clip(sphere + 0.5, 0, 255).astype(np.uint8), "RGBA"))

    return big.resize((size, size), Image.LANCZOS)


SVG = """<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 32 32">
  <title>Spotwise</title>
  <defs>
    <radialGradient id="ball" cx="{ball_hx}" cy="{ball_hy}" r="{ball_r2}" fx="{ball_fx}" fy="{ball_fy}" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#ffffff"/>
      <stop offset="0.12" stop-color="#7fa8ff"/>
      <stop offset="0.45" stop-color="#1446d7"/>
      <stop offset="0.85" stop-color="#061a7a"/>
      <stop offset="1" stop-color="#040a46"/>
    </radialGradient>
    <radialGradient id="bubble" cx="{bub_x}" cy="{bub_y}" r="{bub_r}" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#ecfaff" stop-opacity="0.35"/>
      <stop offset="0.7" stop-color="#d8f4ff" stop-opacity="0.45"/>
      <stop offset="0.93" stop-color="#60c8e8" stop-opacity="0.95"/>
      <stop offset="1" stop-color="#3aa6c8" stop-opacity="1"/>
    </radialGradient>
  </defs>
  <circle cx="{bub_x}" cy="{bub_y}" r="{bub_r}" fill="url(#bubble)"/>
  <circle cx="{glint_x}" cy="{glint_y}" r="{glint_r}" fill="#ffffff"/>
  <path d="{sigma}" fill="#181820"/>
  <circle cx="{ball_x}" cy="{ball_y}" r="{ball_r}" fill="url(#ball)"/>
</svg>
"""


def make_svg():
    sigma = "M" + " L".join(f"{x:g},{y:g}" for x, y in SIGMA) + " Z"
    cx, cy, r = SPHERE
    bx, by, br = BUBBLE
    hx, hy = cx - 0.5 * r, cy - 0.55 * r
    return SVG.format(
        sigma=sigma, ball_x=f"{cx:g}", ball_y=f"{cy:g}", ball_r=f"{r:g}",
        ball_hx=f"{hx:g}", ball_hy=f"{hy:g}", ball_fx=f"{hx:g}",
        ball_fy=f"{hy:g}", ball_r2=f"{1.55 * r:g}",
        bub_x=f"{bx:g}", bub_y=f"{by:g}", bub_r=f"{br:g}",
        glint_x=f"{bx - 0.42 * br:g}", glint_y=f"{by - 0.42 * br:g}",
        glint_r=f"{0.16 * br:g}")


# ---------------------------------------------------------------------------

def main():
    os.makedirs(RES, exist_ok=True)
    write_bmp24(os.path.join(RES, "drop_hint.bmp"), make_drop_hint())
    write_bmp24(os.path.join(RES, "incompatible.bmp"), make_incompatible())
    write_bmp4(os.path.join(RES, "toolbar.bmp"), make_toolbar())

    icons = {32: pixel_icon_32(),
             16: glyph_rows(ICON_16, 16, 16, background=WHITE)}
    for size in (32, 16):
        write_bmp4(os.path.join(RES, f"icon_{size}.bmp"), icons[size])
    masks = {size: transparent_mask(icons[size]) for size in icons}
    write_ico(os.path.join(RES, "spotwise.ico"),
              [(icons[s], masks[s]) for s in (32, 16)])

    for size in (16, 32, 48, 256):
        folder = os.path.join(RES, "icons", f"{size}x{size}")
        os.makedirs(folder, exist_ok=True)
        if size in icons:
            png = indices_to_rgba(icons[size], masks[size])
        else:
            png = smooth_icon(size)
        png.save(os.path.join(folder, "spotwise.png"), optimize=True)

    folder = os.path.join(RES, "icons", "scalable")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "spotwise.svg"), "w", newline="\n") as f:
        f.write(make_svg())


if __name__ == "__main__":
    main()
