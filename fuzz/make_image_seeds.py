#!/usr/bin/python3
"""Writes the PNG and TIFF seeds of the fuzz targets into fuzz/corpus/png_tiff/.

Small files that reach every branch of the PNG and TIFF readers: each PNG
colour type and bit depth, Adam7, palettes shorter than their indices,
16-bit samples (refused); TIFF strips and tiles, each compression with and
without the predictor, chunky and planar, grey, palette and RGB, extra
samples, a stack of pages, pages large enough to be decoded on several
threads, and the refused kinds (float, 16-bit, CMYK, five
samples); and copies of some cut short. PNGs are written here, byte by
byte; TIFFs by tifffile (no compression, Deflate) and Pillow (LZW,
PackBits). The output is deterministic.

    /usr/bin/python3 fuzz/make_image_seeds.py
"""

import io
import pathlib
import struct
import zlib

import numpy as np
import tifffile
from PIL import Image

OUT = pathlib.Path(__file__).resolve().parent / "corpus" / "png_tiff"
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def pack_rows(samples, depth):
    """Rows of sample values (a 2-D array, samples side by side) packed at depth bits."""
    rows = []
    for row in samples:
        if depth == 8:
            rows.append(bytes(row.astype(np.uint8)))
        elif depth == 16:
            rows.append(row.astype(">u2").tobytes())
        else:
            bits = "".join(format(int(v), "0%db" % depth) for v in row)
            bits += "0" * (-len(bits) % 8)
            rows.append(bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)))
    return rows


def png(pixels, color_type, depth, palette=None, interlace=False):
    """pixels: height x width x channels sample values."""
    h, w, c = pixels.shape
    raw = b""
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        sub = pixels[y0::dy, x0::dx]
        if sub.size == 0:
            continue
        for row in pack_rows(sub.reshape(sub.shape[0], -1), depth):
            raw += b"\0" + row
    body = chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, color_type, 0, 0, int(interlace)))
    if palette is not None:
        body += chunk(b"PLTE", bytes(v for rgb in palette for v in rgb))
    body += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    return b"\x89PNG\r\n\x1a\n" + body


def tiff(array, **options):
    out = io.BytesIO()
    tifffile.imwrite(out, array, software=None, **options)
    return out.getvalue()


def pillow_tiff(image, **options):
    out = io.BytesIO()
    image.save(out, format="TIFF", **options)
    return out.getvalue()


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    rng = np.random.default_rng(21)
    seeds = {}
    for depth in (1, 2, 4, 8, 16):
        grey = rng.integers(0, 1 << depth, (5, 7, 1))
        seeds["png-grey-%d.png" % depth] = png(grey, 0, depth)
        if depth <= 8:
            seeds["png-palette-%d.png" % depth] = png(grey, 3, depth, [(i * 9 % 256, i * 5 % 256, i) for i in range(1 << depth)])
    seeds["png-palette-short.png"] = png(rng.integers(0, 16, (4, 4, 1)), 3, 8, [(1, 2, 3), (4, 5, 6)])
    seeds["png-grey-alpha.png"] = png(rng.integers(0, 256, (4, 5, 2)), 4, 8)
    seeds["png-rgb.png"] = png(rng.integers(0, 256, (5, 3, 3)), 2, 8)
    seeds["png-rgba.png"] = png(rng.integers(0, 256, (3, 5, 4)), 6, 8)
    seeds["png-rgb-16.png"] = png(rng.integers(0, 65536, (3, 3, 3)), 2, 16)
    seeds["png-rgb-adam7.png"] = png(rng.integers(0, 256, (9, 11, 3)), 2, 8, interlace=True)
    seeds["png-grey-2-adam7.png"] = png(rng.integers(0, 4, (10, 3, 1)), 0, 2, interlace=True)
    seeds["png-cut-short.png"] = seeds["png-rgb.png"][:-20]

    rgb = rng.integers(0, 256, (6, 9, 3), dtype=np.uint8)
    grey = rng.integers(0, 4, (6, 9), dtype=np.uint8)
    seeds["tiff-rgb.tif"] = tiff(rgb, photometric="rgb")
    seeds["tiff-rgb-deflate-predictor.tif"] = tiff(rgb, photometric="rgb", compression="zlib", predictor=True)
    seeds["tiff-rgb-planar.tif"] = tiff(np.moveaxis(rgb, -1, 0), photometric="rgb", planarconfig="separate")
    seeds["tiff-rgb-tiles.tif"] = tiff(rng.integers(0, 256, (20, 18, 3), dtype=np.uint8), photometric="rgb", tile=(16, 16))
    seeds["tiff-rgba.tif"] = tiff(rng.integers(0, 256, (4, 4, 4), dtype=np.uint8), photometric="rgb", extrasamples=[2])
    seeds["tiff-grey-rows.tif"] = tiff(grey, photometric="minisblack", rowsperstrip=2)
    seeds["tiff-grey-minwhite.tif"] = tiff(grey, photometric="miniswhite")
    seeds["tiff-bilevel.tif"] = tiff(grey > 1, photometric="minisblack")
    seeds["tiff-palette.tif"] = tiff(grey, photometric="palette", colormap=rng.integers(0, 65536, (3, 256), dtype=np.uint16))
    seeds["tiff-stack.tif"] = tiff(rng.integers(0, 4, (3, 4, 5), dtype=np.uint8), photometric="minisblack")
    seeds["tiff-grey-16.tif"] = tiff(rng.integers(0, 65536, (3, 4), dtype=np.uint16), photometric="minisblack")
    seeds["tiff-float.tif"] = tiff(rng.random((3, 4), dtype=np.float32), photometric="minisblack")
    seeds["tiff-cmyk.tif"] = tiff(rng.integers(0, 256, (3, 4, 4), dtype=np.uint8), photometric="separated")
    seeds["tiff-five-samples.tif"] = tiff(rng.integers(0, 256, (3, 4, 5), dtype=np.uint8), photometric="rgb", extrasamples=[0, 0])
    image = Image.fromarray(rgb)
    seeds["tiff-lzw.tif"] = pillow_tiff(image, compression="tiff_lzw")
    seeds["tiff-packbits.tif"] = pillow_tiff(image, compression="packbits")
    seeds["tiff-grey-lzw.tif"] = pillow_tiff(Image.fromarray(grey * 60), compression="tiff_lzw")
    seeds["tiff-cut-short.tif"] = seeds["tiff-rgb.tif"][:-30]
    seeds["tiff-lzw-cut-short.tif"] = seeds["tiff-lzw.tif"][: len(seeds["tiff-lzw.tif"]) // 2]
    # Pages of 3 MB that compress to a few KB (flat bands), large enough to
    # be decoded on several threads: strips, tiles, and a page of a stack.
    flat = np.zeros((1024, 1024, 3), dtype=np.uint8)
    flat[::97] = (200, 30, 90)
    seeds["tiff-large-lzw-strips.tif"] = pillow_tiff(Image.fromarray(flat), compression="tiff_lzw")
    seeds["tiff-large-deflate-tiles.tif"] = tiff(flat, photometric="rgb", compression="zlib", tile=(128, 128))
    seeds["tiff-large-stack.tif"] = tiff(np.stack([flat, flat[::-1]]), photometric="rgb", compression="zlib",
                                         rowsperstrip=64)
    for name, data in sorted(seeds.items()):
        (OUT / name).write_bytes(data)


if __name__ == "__main__":
    main()
