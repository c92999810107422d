#!/usr/bin/python3
"""Writes the seed corpora of the text fuzz targets: fuzz/corpus/report/ for
fuzz_merge (shards of reports as the writer makes them, one to four per
input, and some damaged), fuzz/corpus/table/ for fuzz_table_merge (class
tables as the writer makes them, and some damaged), fuzz/corpus/list/ for
fuzz_path_list (lists of lines and of NUL-ended paths, with blank
entries, a missing last separator and a NUL where lines are read) and fuzz/corpus/legend/ for
fuzz_legend (CSV and GIMP palette legends, and each kind of refusal).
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


def table(rows, columns=""):
    """A class table of rows, each a list of fields, quoted as the writer quotes them."""
    def field(text):
        return '"' + text.replace('"', '""') + '"' if any(c in text for c in ',"\r\n') else text
    lines = ["image,class,red,green,blue,pixels,fraction" + columns]
    lines += [",".join(field(str(f)) for f in row) for row in rows]
    return ("\r\n".join(lines) + "\r\n").encode()


def table_seeds():
    a = [["/a.bmp", "#000000", 0, 0, 0, 3, 0.75], ["/a.bmp", "#ff0000", 255, 0, 0, 1, 0.25]]
    b = [["/b, \"b\".bmp", "background", 0, 0, 0, 2, ""], ["/b, \"b\".bmp", "(unlisted)", "", "", "", 1, 1]]
    odd = [["/line\r\nfeed \xe9.png", "40000", "", "", "", 7, 1]]
    yield "one-table", table(a + b + odd)
    yield "two-shards", b"\xff".join([table(a + odd), table(b)])
    yield "shared-image", b"\xff".join([table(a + b), table(b), table([])])
    yield "rows-differ", b"\xff".join([table(a), table([a[0]])])
    yield "areas", b"\xff".join([table([r + [1.5] for r in a], ",area_um2"), table([r + [2] for r in b], ",area_um2")])
    yield "cut-short", table(a + b)[:-1]


def list_seeds():
    yield "lines", b"\x00" + b"/scans/a.bmp\n\n/scans/b b.bmp\n/scans/c.bmp"
    yield "nul-ended", b"\x01" + b"/scans/a.bmp\0/scans/line\nfeed.bmp\0\0/scans/c.bmp\0"
    yield "nul-in-lines", b"\x04" + b"/scans/a.bmp\0/scans/b.bmp\0"
    yield "pieces-of-three", b"\x05" + b"\0\0a\0bc\0def\0\0"
    yield "blank-only", b"\x0e" + b"\n\n\n"


def legend_seeds():
    """Legends as users keep them, each after fuzz_legend's flags byte (the
    nearest distance: 0 none, 1 zero, 2 10.5, 3 500)."""
    yield "csv-decimal", b"\x00" + b"phase,red,green,blue\r\npore,0,0,0\r\nmatrix,255,255,255\r\ngrain,200,30,90\r\n"
    yield "csv-hex-no-header", b"\x02" + b"background,#000000\ncell,#FF0000\nnucleus,#00ff7f\n"
    yield "csv-quoted-utf8", b"\x03" + b'\xef\xbb\xbf"a, b",1,2,3\n"say ""hi""",4,5,6\n\n\xce\xb1-phase , 7 ,8,9'
    yield "gimp-palette", (b"\x01" + b"GIMP Palette\nName: classes\nColumns: 3\n#\n  0   0   0\tbackground\n"
                           b"255 0 0 tumour  stroma\n 12 200 7 vessel\r\n")
    yield "duplicate-colour", b"\x00" + b"a,1,2,3\nb,1,2,3\n"
    yield "duplicate-name", b"\x02" + b"a,1,2,3\na,#010204\n"
    yield "unlisted-name", b"\x00" + b"(unlisted),1,2,3\n"
    yield "bad-component", b"\x00" + b"a,256,0,0\n"
    yield "unclosed-quote", b"\x00" + b'"a,1,2,3\n'
    yield "control-in-name", b"\x00" + b"a\x01b,1,2,3\n"
    yield "not-utf8", b"\x00" + b"\xff,1,2,3\n"
    yield "palette-bad-line", b"\x00" + b"GIMP Palette\n1 2 x name\n"
    yield "empty", b"\x00"
    rng = random.Random(27)
    many = "".join("class %d,%d,%d,%d\n" % (i, i % 256, i // 256 % 256, rng.randrange(256)) for i in range(300))
    yield "many-classes-nearest", b"\x03" + many.encode()


def main():
    for folder, seeds in (("report", report_seeds()), ("table", table_seeds()), ("list", list_seeds()),
                          ("legend", legend_seeds())):
        out = ROOT / folder
        out.mkdir(parents=True, exist_ok=True)
        for old in out.iterdir():
            old.unlink()
        for name, data in seeds:
            (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
