#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/counting/pixel_rows.h"
#include "analysis/objects/image_object.h"
#include "analysis/objects/object_keys.h"
#include "analysis/objects/row_runs.h"

namespace spotwise {

// One object found from one of its pixels, with the runs that make it up:
// what a window needs to outline the object under the pointer.
struct TracedObject {
  struct Run {
    std::int32_t y, x0, x1;  // x0..x1 inclusive, in row y from the top
  };
  ImageObject object;
  std::vector<Run> runs;  // by row, then from the left

  bool Contains(std::int32_t x, std::int32_t y) const;
};

// The object that pixel (x, y) of rows (row 0 the top) belongs to; nothing
// outside the image or on a pixel of no key. Follows the object run by run
// from that pixel: its cost is that of the object's pixels, not the image's.
std::optional<TracedObject> TraceObjectAt(const PixelRows24& rows, std::int32_t x, std::int32_t y,
                                          Connectivity connectivity = Connectivity::kEight,
                                          const ObjectKeys* keys = nullptr);

// One straight piece of an object's border, along pixel edges: pixel
// (x, y) spans x..x + 1 and y..y + 1. Either y0 == y1 (horizontal) or
// x0 == x1 (vertical).
struct OutlineSegment {
  std::int32_t x0, y0, x1, y1;
  friend bool operator==(const OutlineSegment&, const OutlineSegment&) = default;
};

// Every edge between a pixel of the object and one outside it (or the
// image's border), holes' borders included: the top and bottom edges of
// each row's runs that the neighbouring row does not cover, and both ends
// of each run. Only those of the object's rows firstRow to lastRow: a
// window asks for the rows it repaints, never holding a large object's
// whole border.
std::vector<OutlineSegment> OutlineOf(const TracedObject& traced, std::int32_t firstRow = 0,
                                      std::int32_t lastRow = INT32_MAX);

}  // namespace spotwise
