#!/usr/bin/python3
"""Writes the seed corpora of the text fuzz targets: fuzz/corpus/report/ for
fuzz_merge (shards of reports as the writer makes them, one to four per
input, and some damaged) and fuzz/corpus/list/ for fuzz_path_list (lists
of lines and of NUL-ended paths, with blank entries, a missing last
separator and a NUL where lines are read).
The output is deterministic: running the script again gives the same bytes.

    /usr/bin/python3 fuzz/make_text_seeds.py
"""

import pathlib
import random

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"


def report(images):
    """The report of images, a list of (path, {(r, g, b): count}), in path order."""
    images = sorted(images, key=lambda image: image[0].encode())
    lines = ["Spotwise Report", "Per file:"]
    for path, colors in images:
        lines.append(path)
        for color in sorted(colors, key=lambda c: c[0] | c[1] << 8 | c[2] << 16):
            lines.append("RGB=%d+%d+%d\t%d" % (color + (colors[color],)))
    lines += ["", "Table All Files:"]
    columns = [(path, colors) for path, colors in images if colors]
    lines.append("Color/Filename\t" + "".join(path + "\t" for path, _ in columns))
    every = sorted({c for _, colors in columns for c in colors}, key=lambda c: c[0] | c[1] << 8 | c[2] << 16)
    for color in every:
        lines.append("%d+%d+%d\t" % color + "".join("%d\t" % colors.get(color, 0) for _, colors in columns))
    return ("\r\n".join(lines) + "\r\n").encode()


def merge_input(shards, flags=0, fail_at=0):
    return bytes([flags, fail_at & 255, fail_at >> 8]) + b"\xff".join(shards)


def report_seeds():
    rng = random.Random(26)

    def colors(n):
        return {(rng.randrange(256), rng.randrange(256), rng.randrange(256)): rng.randrange(1, 1000) for _ in range(n)}

    a = ("/a.bmp", {(255, 0, 0): 2, (0, 0, 255): 1})
    b = ("/b b.bmp", {(0, 128, 0): 1, (255, 0, 0): 3})
    many = ("/many.bmp", colors(40))
    empty = ("/empty.bmp", {})
    odd = ("/line\nfeed\rand \xe9.bmp", {(1, 2, 3): 2147483647})
    whole = report([a, b, many, empty, odd])
    yield "one-report", merge_input([whole])
    yield "two-shards", merge_input([report([a, many]), report([b, empty, odd])])
    yield "shared-image", merge_input([report([a, b]), report([b, many]), report([])])
    yield "four-shards-failing", merge_input([report([a]), report([b]), report([many]), report([odd])], 1, 40)
    yield "no-images", merge_input([report([]), report([])], 1, 3)
    yield "table-cut-at-a-line-end", merge_input([whole[:whole.rindex(b"\r\n", 0, len(whole) - 2) + 2]])
    yield "count-edited", merge_input([whole.replace(b"\t2\r\n", b"\t3\r\n", 1)])
    yield "sections-differ", merge_input([report([a]), report([("/a.bmp", {(255, 0, 0): 2})])])


def list_seeds():
    yield "lines", b"\x00" + b"/scans/a.bmp\n\n/scans/b b.bmp\n/scans/c.bmp"
    yield "nul-ended", b"\x01" + b"/scans/a.bmp\0/scans/line\nfeed.bmp\0\0/scans/c.bmp\0"
    yield "nul-in-lines", b"\x04" + b"/scans/a.bmp\0/scans/b.bmp\0"
    yield "pieces-of-three", b"\x05" + b"\0\0a\0bc\0def\0\0"
    yield "blank-only", b"\x0e" + b"\n\n\n"


def main():
    for folder, seeds in (("report", report_seeds()), ("list", list_seeds())):
        out = ROOT / folder
        out.mkdir(parents=True, exist_ok=True)
        for old in out.iterdir():
            old.unlink()
        for name, data in seeds:
            (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
