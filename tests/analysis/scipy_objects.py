#!/usr/bin/python3
"""The objects of small images as scipy.ndimage.label finds them.

  scipy_objects.py CONNECTIVITY IMAGES OUT

IMAGES holds one image per two lines: "WIDTH HEIGHT", then the image's
pixels row after row from the top, one character each: a digit is the key
of the pixel's object, '.' a pixel of no object. OUT gets, per image, a line
"image N OBJECTS" and then one line per object in raster order of its
first pixel: key, pixels, x_min, y_min, x_max, y_max, centroid_x,
centroid_y (pixel centres at +0.5) and edge (1 or 0).
"""

import sys

import numpy as np
from scipy import ndimage


def objects_of(grid, connectivity):
    structure = ndimage.generate_binary_structure(2, 2 if connectivity == 8 else 1)
    height, width = grid.shape
    found = []
    for key in sorted(set(grid.ravel()) - {"."}):
        labels, count = ndimage.label(grid == key, structure=structure)
        if count == 0:
            continue
        ids = np.arange(1, count + 1)
        sizes = ndimage.sum_labels(np.ones_like(labels), labels, ids)
        centres = ndimage.center_of_mass(np.ones_like(labels, dtype=float), labels, ids)
        boxes = ndimage.find_objects(labels)
        flat = labels.ravel()
        present, first = np.unique(flat, return_index=True)
        first_of = dict(zip(present.tolist(), first.tolist()))
        for i in range(count):
            rows, cols = boxes[i]
            x_min, x_max, y_min, y_max = cols.start, cols.stop - 1, rows.start, rows.stop - 1
            edge = x_min == 0 or y_min == 0 or x_max == width - 1 or y_max == height - 1
            cy, cx = centres[i]
            found.append((first_of[i + 1], key, int(sizes[i]), x_min, y_min, x_max, y_max,
                          cx + 0.5, cy + 0.5, int(edge)))
    found.sort()
    return [f[1:] for f in found]


def main():
    connectivity, images, out = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    lines = open(images).read().split("\n")
    with open(out, "w") as result:
        for n in range(len(lines) // 2):
            width, height = map(int, lines[2 * n].split())
            grid = np.array(list(lines[2 * n + 1]), dtype="<U1").reshape(height, width)
            objects = objects_of(grid, connectivity)
            result.write("image %d %d\n" % (n, len(objects)))
            for o in objects:
                result.write("%s %d %d %d %d %d %.17g %.17g %d\n" % o)


main()
