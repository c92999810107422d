"""The Pillow side of the benchmarks (run with /usr/bin/python3).

  pillow_report.py histogram OUTPUT IMAGE   every colour with its count, in
                                            ascending colour order, as text
  pillow_report.py histograms OUTPUT LIST   the same for every image named
                                            in the file LIST, one process
  pillow_report.py count IMAGE X Y          pixels of the colour at (X, Y),
                                            numpy comparing each channel
"""
import sys

from PIL import Image


def colour_lines(path):
    image = Image.open(path).convert("RGB")
    colours = image.getcolors(maxcolors=image.width * image.height)
    # Sorted as the report sorts: by the packed value, blue then green then red.
    colours.sort(key=lambda entry: entry[1][2] << 16 | entry[1][1] << 8 | entry[1][0])
    return "".join("RGB=%d+%d+%d\t%d\r\n" % (r, g, b, n) for n, (r, g, b) in colours)


def histogram(output, path):
    with open(output, "w", newline="") as out:
        out.write(colour_lines(path))


def histograms(output, listing):
    with open(listing) as f:
        paths = [line.rstrip("\n") for line in f if line.strip()]
    with open(output, "w", newline="") as out:
        for path in paths:
            out.write(path + "\r\n" + colour_lines(path))


def count(path, x, y):
    import numpy  # only here: importing it costs the histogram a tenth of a second

    pixels = numpy.asarray(Image.open(path).convert("RGB"))
    target = pixels[y, x]
    same = (pixels[..., 0] == target[0]) & (pixels[..., 1] == target[1]) & (pixels[..., 2] == target[2])
    print(int(numpy.count_nonzero(same)))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "histogram":
        histogram(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "histograms":
        histograms(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "count":
        count(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit(__doc__)
