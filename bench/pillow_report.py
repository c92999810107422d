"""The Pillow side of the benchmarks (run with /usr/bin/python3).

  pillow_report.py histogram OUTPUT IMAGE   every colour with its count, in
                                            ascending colour order, as text
  pillow_report.py count IMAGE X Y          pixels of the colour at (X, Y),
                                            numpy comparing each channel
"""
import sys

from PIL import Image


def histogram(output, path):
    image = Image.open(path).convert("RGB")
    colours = image.getcolors(maxcolors=image.width * image.height)
    # Sorted as the report sorts: by the packed value, blue then green then red.
    colours.sort(key=lambda entry: entry[1][2] << 16 | entry[1][1] << 8 | entry[1][0])
    with open(output, "w", newline="") as out:
        out.write("".join("RGB=%d+%d+%d\t%d\r\n" % (r, g, b, n) for n, (r, g, b) in colours))


def count(path, x, y):
    import numpy  # only here: importing it costs the histogram a tenth of a second

    pixels = numpy.asarray(Image.open(path).convert("RGB"))
    target = pixels[y, x]
    same = (pixels[..., 0] == target[0]) & (pixels[..., 1] == target[1]) & (pixels[..., 2] == target[2])
    print(int(numpy.count_nonzero(same)))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "histogram":
        histogram(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "count":
        count(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit(__doc__)
