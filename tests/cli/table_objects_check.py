"""The objects of a class table and its object table against scipy, for
tests/cli/table_objects_test.cpp.

  table_objects_check.py TABLE OBJECTS CONNECTIVITY LEGEND NEAREST PIXEL_SIZE UNIT IMAGE...

LEGEND is a name,red,green,blue CSV or - (each colour a class #rrggbb);
NEAREST a distance or -; PIXEL_SIZE a length in UNIT or -. pandas reads
both files as they are; every object's pixels, box, centroid and edge flag,
and every class's objects, edge objects, mean, median and largest size,
must be scipy.ndimage.label's of the image's class map. Exits with status 1
and the reason on a difference.
"""
import math
import sys

import numpy as np
import pandas as pd
from PIL import Image
from scipy import ndimage


def fail(reason):
    print(reason, file=sys.stderr)
    sys.exit(1)


def class_map(path, legend, nearest):
    """Each pixel's class name (an array of objects) and the names in table order."""
    image = Image.open(path)
    if image.mode in ("I;16", "I;16B", "I"):
        # A 16-bit grey label image: a class per value, named in decimal.
        values = np.asarray(image).astype(np.int64)
        names = np.vectorize(str, otypes=[object])(values)
        return names, [str(v) for v in np.unique(values).tolist()]
    rgb = np.asarray(image.convert("RGB")).astype(np.int64)
    height, width, _ = rgb.shape
    if legend is None:
        codes = (rgb[..., 0] << 16) | (rgb[..., 1] << 8) | rgb[..., 2]
        names = np.array(["#%06x" % c for c in codes.ravel()], dtype=object).reshape(height, width)
        # The report's order: by blue, then green, then red.
        order = sorted(set(codes.ravel().tolist()), key=lambda c: ((c & 0xff) << 16) | (c & 0xff00) | (c >> 16))
        return names, ["#%06x" % c for c in order]
    names = np.full((height, width), "(unlisted)", dtype=object)
    best = np.full((height, width), np.inf)
    for name, color in legend:
        distance = np.sqrt(((rgb - np.array(color)) ** 2).sum(axis=2))
        exact = distance == 0
        near = (distance <= (nearest if nearest is not None else 0)) & (distance < best)
        names[near] = name
        best[near] = distance[near]
        names[exact] = name
        best[exact] = 0
    return names, [name for name, _ in legend] + ["(unlisted)"]


def expected_objects(names, order, connectivity):
    height, width = names.shape
    structure = ndimage.generate_binary_structure(2, 2 if connectivity == 8 else 1)
    rows = []
    for name in order:
        labels, count = ndimage.label(names == name, structure=structure)
        if count == 0:
            continue
        ids = np.arange(1, count + 1)
        sizes = ndimage.sum_labels(np.ones_like(labels), labels, ids)
        centres = ndimage.center_of_mass(np.ones(labels.shape), labels, ids)
        boxes = ndimage.find_objects(labels)
        present, first = np.unique(labels.ravel(), return_index=True)
        first_of = dict(zip(present.tolist(), first.tolist()))
        found = []
        for i in range(count):
            ys, xs = boxes[i]
            edge = xs.start == 0 or ys.start == 0 or xs.stop == width or ys.stop == height
            found.append((first_of[i + 1], int(sizes[i]), xs.start, ys.start, xs.stop - 1, ys.stop - 1,
                          centres[i][1] + 0.5, centres[i][0] + 0.5, edge))
        found.sort()
        for number, f in enumerate(found, 1):
            rows.append((name, number) + f[1:])
    return rows


def main():
    table, objects, connectivity, legend_path, nearest, pixel_size, unit = sys.argv[1:8]
    images = sys.argv[8:]
    connectivity = int(connectivity)
    legend = None
    if legend_path != "-":
        frame = pd.read_csv(legend_path)
        legend = [(row[0], (int(row[1]), int(row[2]), int(row[3]))) for row in frame.itertuples(index=False)]
    nearest = None if nearest == "-" else float(nearest)
    size = None if pixel_size == "-" else float(pixel_size)

    t = pd.read_csv(table, keep_default_na=False, dtype={"class": str})
    # edge reads as a boolean column (true, false).
    o = pd.read_csv(objects, keep_default_na=False, dtype={"class": str})
    if o["edge"].dtype != bool:
        fail("edge is not read as booleans: %s" % o["edge"].dtype)
    header = ["image", "class", "object", "pixels", "x_min", "y_min", "x_max", "y_max", "centroid_x", "centroid_y",
              "edge"]
    if size is not None:
        header += ["area_%s2" % unit, "equivalent_diameter_%s" % unit]
    if list(o.columns) != header:
        fail("object table header: %r" % list(o.columns))
    for image in images:
        names, order = class_map(image, legend, nearest)
        want = expected_objects(names, order, connectivity)
        got = o[o["image"] == image]
        if len(got) != len(want):
            fail("%s: %d objects, scipy %d" % (image, len(got), len(want)))
        for (_, g), w in zip(got.iterrows(), want):
            name, number, pixels, x0, y0, x1, y1, cx, cy, edge = w
            if (g["class"], int(g["object"]), int(g["pixels"]), int(g["x_min"]), int(g["y_min"]), int(g["x_max"]),
                    int(g["y_max"]), str(g["edge"]).lower()) != (name, number, pixels, x0, y0, x1, y1,
                                                                "true" if edge else "false"):
                fail("%s: object %r, scipy %r" % (image, list(g), w))
            if abs(float(g["centroid_x"]) - cx) > 1e-9 or abs(float(g["centroid_y"]) - cy) > 1e-9:
                fail("%s: centroid %r, scipy %r" % (image, list(g), w))
            if size is not None:
                area = pixels * size * size
                if not math.isclose(float(g["area_%s2" % unit]), area, rel_tol=1e-12) or not math.isclose(
                        float(g["equivalent_diameter_%s" % unit]), 2 * math.sqrt(area / math.pi), rel_tol=1e-12):
                    fail("%s: area %r for %d pixels" % (image, list(g), pixels))
        # The class table's summaries of the same objects.
        for _, row in t[t["image"] == image].iterrows():
            sizes = [w[2] for w in want if w[0] == row["class"]]
            edges = sum(1 for w in want if w[0] == row["class"] and w[9])
            if int(row["objects"]) != len(sizes) or int(row["edge_objects"]) != edges:
                fail("%s %s: %s objects, %s on the edge; scipy %d, %d" %
                     (image, row["class"], row["objects"], row["edge_objects"], len(sizes), edges))
            if not sizes:
                if (row["mean_object_pixels"], row["median_object_pixels"], row["max_object_pixels"]) != ("", "", ""):
                    fail("%s %s: figures without objects: %r" % (image, row["class"], list(row)))
                continue
            if not math.isclose(float(row["mean_object_pixels"]), float(np.mean(sizes)), rel_tol=1e-12) or \
                    float(row["median_object_pixels"]) != float(np.median(sizes)) or \
                    int(row["max_object_pixels"]) != max(sizes):
                fail("%s %s: %r; scipy sizes %r" % (image, row["class"], list(row), sorted(sizes)))
    print("ok")


main()
