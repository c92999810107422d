"""Reads a class table the way its users do, for tests/cli/table_test.cpp.

  table_check.py read TABLE
      pandas and Python's csv module read TABLE as it is; prints the rows.
  table_check.py numpy IMAGE LEGEND TABLE EXCLUDED PIXEL_SIZE UNIT
      the table's pixels, fractions and areas against numpy's count of
      IMAGE's pixels by the legend's colours (EXCLUDED: names joined by |).
  table_check.py values LABELS TABLE IMAGE EXCLUDED
      IMAGE's rows in TABLE against numpy's count of the 16-bit values of
      LABELS (a .npy): a class per value, named by it, with no colour.
Exits with status 1 and the reason on a difference.
"""
import csv
import sys

import numpy as np
import pandas as pd
from PIL import Image


def fail(reason):
    print(reason, file=sys.stderr)
    sys.exit(1)


def read(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    header = rows[0]
    if header[:7] != ["image", "class", "red", "green", "blue", "pixels", "fraction"]:
        fail("header: %r" % header)
    for row in rows[1:]:
        if len(row) != len(header):
            fail("a row of %d fields: %r" % (len(row), row))
    frame = pd.read_csv(path)
    if list(frame.columns) != header:
        fail("pandas columns: %r" % list(frame.columns))
    if len(frame) != len(rows) - 1:
        fail("pandas read %d rows, csv %d" % (len(frame), len(rows) - 1))
    if list(frame["image"].astype(str)) != [row[0] for row in rows[1:]]:
        fail("pandas images differ from csv's")
    if list(frame["pixels"]) != [int(row[5]) for row in rows[1:]]:
        fail("pandas pixels differ from csv's")
    for row in rows[1:]:
        print("|".join(row))


def check_numpy(image, legend, table, excluded, size, unit):
    pixels = np.asarray(Image.open(image).convert("RGB")).reshape(-1, 3)
    classes = pd.read_csv(legend)
    excluded = set(filter(None, excluded.split("|")))
    counts = {}
    for _, c in classes.iterrows():
        counts[c["name"]] = int(np.all(pixels == [c["r"], c["g"], c["b"]], axis=1).sum())
    unlisted = len(pixels) - sum(counts.values())
    if unlisted:
        counts["(unlisted)"] = unlisted
    counted = sum(n for name, n in counts.items() if name not in excluded)
    frame = pd.read_csv(table)
    if list(frame["class"]) != list(counts):
        fail("classes %r, numpy %r" % (list(frame["class"]), list(counts)))
    size = float(size)
    for _, row in frame.iterrows():
        n = counts[row["class"]]
        if row["pixels"] != n:
            fail("%s: %d pixels, numpy %d" % (row["class"], row["pixels"], n))
        if row["class"] in excluded:
            if not np.isnan(row["fraction"]):
                fail("%s is excluded but has a fraction" % row["class"])
        elif abs(row["fraction"] - n / counted) > 1e-12:
            fail("%s: fraction %r, numpy %r" % (row["class"], row["fraction"], n / counted))
        area = row["area_%s2" % unit]
        if abs(area - n * size * size) > 1e-12 * max(1.0, n * size * size):
            fail("%s: area %r, numpy %r" % (row["class"], area, n * size * size))
    print("ok")


def check_values(labels, table, image, excluded):
    values, counts = np.unique(np.load(labels), return_counts=True)
    excluded = set(int(v) for v in filter(None, excluded.split("|")))
    counted = sum(int(n) for v, n in zip(values, counts) if v not in excluded)
    frame = pd.read_csv(table, dtype={"class": str})
    rows = frame[frame["image"] == image]
    if list(rows["class"]) != [str(v) for v in values]:
        fail("classes %r, numpy %r" % (list(rows["class"]), list(values)))
    if list(rows["pixels"]) != [int(n) for n in counts]:
        fail("pixels %r, numpy %r" % (list(rows["pixels"]), list(counts)))
    if not rows[["red", "green", "blue"]].isna().all().all():
        fail("a value has a colour")
    for (_, row), v, n in zip(rows.iterrows(), values, counts):
        if v in excluded:
            if not np.isnan(row["fraction"]):
                fail("%d is excluded but has a fraction" % v)
        elif abs(row["fraction"] - n / counted) > 1e-12:
            fail("%d: fraction %r, numpy %r" % (v, row["fraction"], n / counted))
    print("ok")


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    elif sys.argv[1] == "values":
        check_values(*sys.argv[2:])
    else:
        check_numpy(*sys.argv[2:])
