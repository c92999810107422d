#!/usr/bin/python3
"""Writes the seed corpus of the BMP fuzz targets into fuzz/corpus/bmp/.

Small files that reach every branch of the reader: each bit depth (1, 4, 8,
16, 24, 32) bottom-up and top-down at widths 1 to 5 (every row padding),
colour tables, gaps before the pixels, extra bytes after them, a last row
without its padding, and files cut short or with a field set just wrong;
and the kinds read when every kind is asked for: the 12-, 52-, 56-, 108- and
124-byte headers, bit masks, RLE8 and RLE4 data with each escape, and
run-length data that overruns its rows or ends early.
The output is deterministic: running the script again gives the same bytes.

    /usr/bin/python3 fuzz/make_seeds.py
"""

import pathlib
import random
import struct

OUT = pathlib.Path(__file__).resolve().parent / "corpus" / "bmp"


def stride(width, bits):
    # The bit width rounded up to whole 32-bit words.
    return (width * bits + 31) // 32 * 4


def bmp(width, height, bits, pixels, colors=None, gap=b"", extra=b"", *, size=None, off=None,
        bi_size=40, compression=0, clr_used=0, magic=b"BM"):
    """One BMP file; size and off override bfSize and bfOffBits."""
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in (colors or []))
    off_bits = 14 + 40 + len(table) + len(gap)
    body = pixels + extra
    file_header = magic + struct.pack("<IHHI", off_bits + len(body) if size is None else size, 0, 0,
                                      off_bits if off is None else off)
    info = struct.pack("<IiiHHIIiiII", bi_size, width, height, 1, bits, compression, 0, 2835, 2835,
                       clr_used, 0)
    return file_header + info + table + gap + body


def extended(width, height, bits, pixels, *, bi_size, compression=0, masks=(), colors=None, clr_used=0):
    """A file with a header of 40 bytes or more; masks go inside a longer header, after a 40-byte one."""
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in (colors or []))
    info = struct.pack("<IiiHHIIiiII", bi_size, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       clr_used, 0)
    packed = b"".join(struct.pack("<I", m) for m in masks)
    header = info + packed if bi_size == 40 else (info + packed).ljust(bi_size, b"\0")
    off_bits = 14 + len(header) + len(table)
    return b"BM" + struct.pack("<IHHI", off_bits + len(pixels), 0, 0, off_bits) + header + table + pixels


def core(width, height, bits, pixels, colors=None):
    """A file with the 12-byte core header and its 3-byte colour table."""
    table = b"".join(struct.pack("<BBB", b, g, r) for r, g, b in (colors or []))
    header = struct.pack("<IHHHH", 12, width, height, 1, bits)
    off_bits = 14 + 12 + len(table)
    return b"BM" + struct.pack("<IHHI", off_bits + len(pixels), 0, 0, off_bits) + header + table + pixels


def palette(bits, rng):
    return [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(1 << bits)]


def pixel_block(width, rows, bits, rng):
    """Rows of random pixels; 24-bit pixels repeat a few colours so counts add up."""
    line = stride(width, bits)
    used = (width * bits + 7) // 8
    block = bytearray()
    shades = [bytes(rng.randrange(256) for _ in range(3)) for _ in range(3)]
    for _ in range(rows):
        if bits == 24:
            row = b"".join(rng.choice(shades) for _ in range(width))
        else:
            row = bytes(rng.randrange(256) for _ in range(used))
        block += row + b"\0" * (line - len(row))
    return bytes(block)


def seeds():
    rng = random.Random(20240601)
    files = {}

    # Every depth, bottom-up and top-down, at every row padding.
    for bits in (1, 4, 8, 16, 24, 32):
        for width in range(1, 6):
            for top_down in (False, True):
                height = 2
                colors = palette(bits, rng) if bits <= 8 else None
                pixels = pixel_block(width, height, bits, rng)
                name = f"{bits}bit-w{width}-h{height}-{'topdown' if top_down else 'bottomup'}.bmp"
                files[name] = bmp(width, -height if top_down else height, bits, pixels, colors)

    # Larger pictures of a few colours, which make longer reports.
    files["24bit-17x9-few-colours.bmp"] = bmp(17, 9, 24, pixel_block(17, 9, 24, rng))
    files["24bit-1x40-column.bmp"] = bmp(1, 40, 24, pixel_block(1, 40, 24, rng))
    files["8bit-33x3-full-table.bmp"] = bmp(33, 3, 8, pixel_block(33, 3, 8, rng), palette(8, rng))
    files["1bit-33x2-two-words.bmp"] = bmp(33, 2, 1, pixel_block(33, 2, 1, rng), palette(1, rng))

    # Layout variations that still load.
    px = pixel_block(5, 2, 24, rng)
    files["24bit-gap-before-pixels.bmp"] = bmp(5, 2, 24, px, gap=b"\xaa\xbb\xcc")
    files["24bit-extra-bytes-after.bmp"] = bmp(5, 2, 24, px, extra=b"\x77" * 9)
    files["24bit-last-row-unpadded.bmp"] = bmp(5, 2, 24, px[:-1])
    files["24bit-bfsize-equals-bfoffbits.bmp"] = bmp(5, 2, 24, px, size=54)
    files["24bit-bfsize-zero-offbits-zero.bmp"] = bmp(2, 2, 24, pixel_block(2, 2, 24, rng), size=0, off=0)
    files["24bit-offbits-inside-headers.bmp"] = bmp(3, 3, 24, pixel_block(3, 3, 24, rng), off=20)
    files["8bit-clrused-absurd.bmp"] = bmp(3, 1, 8, pixel_block(3, 1, 8, rng), palette(8, rng),
                                           clr_used=0xFFFFFFFF)
    files["4bit-clrused-2.bmp"] = bmp(7, 2, 4, pixel_block(7, 2, 4, rng), palette(4, rng), clr_used=2)

    # Refusals: each one field set wrong on an image that would load.
    good = bmp(2, 2, 24, pixel_block(2, 2, 24, rng))
    files["refuse-magic-BA.bmp"] = bmp(2, 2, 24, pixel_block(2, 2, 24, rng), magic=b"BA")
    for bi_size in (12, 64, 108, 124):
        files[f"refuse-bisize-{bi_size}.bmp"] = bmp(2, 2, 24, pixel_block(2, 2, 24, rng), bi_size=bi_size)
    for compression in (1, 2, 3, 4, 5, 6):
        files[f"refuse-compression-{compression}.bmp"] = bmp(2, 2, 24, pixel_block(2, 2, 24, rng),
                                                            compression=compression)
    for bits in (0, 2, 3, 7, 64, 65535):
        files[f"refuse-bitcount-{bits}.bmp"] = bmp(2, 2, bits, pixel_block(2, 2, 24, rng))
    files["refuse-width-0.bmp"] = bmp(0, 2, 24, pixel_block(2, 2, 24, rng))
    files["refuse-height-0.bmp"] = bmp(2, 0, 24, pixel_block(2, 2, 24, rng))
    files["refuse-height-int32-min.bmp"] = bmp(2, -2**31, 24, pixel_block(2, 2, 24, rng))
    files["refuse-30000x30000-over-100-bytes.bmp"] = bmp(30000, 30000, 24, bytes(100))
    files["refuse-20000x20000-over-100-bytes.bmp"] = bmp(20000, 20000, 24, bytes(100))
    files["refuse-bfsize-below-offbits.bmp"] = bmp(2, 2, 24, pixel_block(2, 2, 24, rng), size=53)
    files["refuse-bfsize-ffffffff.bmp"] = bmp(2, 2, 24, pixel_block(2, 2, 24, rng), size=0xFFFFFFFF)
    files["refuse-offbits-past-end.bmp"] = bmp(2, 2, 24, pixel_block(2, 2, 24, rng), off=1000, size=1016)
    files["refuse-pixels-one-byte-short.bmp"] = good[:-3]
    files["refuse-8bit-table-cut-short.bmp"] = bmp(2, 2, 8, b"", palette(8, rng))[:54 + 700]

    # Every kind: longer headers and the core one.
    for bi_size in (52, 56, 108, 124):
        files[f"every-24bit-header-{bi_size}.bmp"] = extended(3, 2, 24, pixel_block(3, 2, 24, rng), bi_size=bi_size)
        files[f"every-8bit-header-{bi_size}.bmp"] = extended(3, 2, 8, pixel_block(3, 2, 8, rng), bi_size=bi_size,
                                                             colors=palette(8, rng))
    for bits in (1, 4, 8, 24):
        colors = palette(bits, rng) if bits <= 8 else None
        files[f"every-core-{bits}bit.bmp"] = core(5, 2, bits, pixel_block(5, 2, bits, rng), colors)
    files["every-8bit-clrused-5.bmp"] = extended(4, 2, 8, pixel_block(4, 2, 8, rng), bi_size=40,
                                                 colors=palette(8, rng)[:5], clr_used=5)
    # Masks: 5-6-5, 4-4-4-4 with alpha, 32-bit RGBA and 10-bit channels,
    # after a 40-byte header and inside longer ones; top-down too.
    for name, bits, compression, masks in (("565", 16, 3, (0xF800, 0x07E0, 0x001F)),
                                           ("4444", 16, 6, (0x0F00, 0x00F0, 0x000F, 0xF000)),
                                           ("rgba", 32, 6, (0xFF, 0xFF00, 0xFF0000, 0xFF000000)),
                                           ("10bit", 32, 3, (0x3FF00000, 0x000FFC00, 0x000003FF))):
        for bi_size in (40, 56, 124):
            n = 3 if bi_size == 52 else len(masks)
            files[f"every-{bits}bit-{name}-header-{bi_size}.bmp"] = extended(
                3, 2, bits, pixel_block(3, 2, bits, rng), bi_size=bi_size, compression=compression, masks=masks[:n])
        files[f"every-{bits}bit-{name}-topdown.bmp"] = extended(
            3, -2, bits, pixel_block(3, 2, bits, rng), bi_size=40, compression=compression, masks=masks)
    # Run-length data: runs, literal runs (odd and even), end of line, delta,
    # end of bitmap, and a run past the right edge.
    rle8 = bytes([2, 1, 0, 3, 3, 2, 1, 0, 0, 0, 0, 2, 1, 0, 3, 2, 6, 1, 0, 1])
    files["every-rle8.bmp"] = extended(4, 2, 8, rle8, bi_size=40, compression=1, colors=palette(8, rng))
    files["every-rle8-header-124.bmp"] = extended(4, 2, 8, rle8, bi_size=124, compression=1, colors=palette(8, rng))
    rle4 = bytes([3, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 4, 0xAB, 0, 1])
    files["every-rle4.bmp"] = extended(8, 2, 4, rle4, bi_size=40, compression=2, colors=palette(4, rng))
    files["refuse-rle8-beyond-last-row.bmp"] = extended(2, 1, 8, bytes([2, 1, 0, 0, 2, 1, 0, 1]), bi_size=40,
                                                        compression=1, colors=palette(8, rng))
    files["refuse-rle8-no-end.bmp"] = extended(2, 2, 8, bytes([2, 1, 0, 0, 2, 1]), bi_size=40, compression=1,
                                               colors=palette(8, rng))
    files["refuse-rle4-topdown.bmp"] = extended(2, -2, 4, bytes([0, 1]), bi_size=40, compression=2,
                                                colors=palette(4, rng))

    # Cut short inside each header.
    for length in (0, 1, 2, 13, 14, 30, 53):
        files[f"short-{length}-bytes.bmp"] = good[:length]
    return files


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for old in OUT.glob("*.bmp"):
        old.unlink()
    files = seeds()
    for name, data in sorted(files.items()):
        (OUT / name).write_bytes(data)
    print(f"{len(files)} seeds in {OUT}")


if __name__ == "__main__":
    main()
