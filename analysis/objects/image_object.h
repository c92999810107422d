#pragma once

#include <cstdint>

namespace spotwise {

// A sum of pixel coordinates, 128 bits wide: an object of 2^31 pixels in an
// image 2^31 pixels wide would overflow 64 bits.
struct CoordinateSum {
  std::uint64_t low = 0;
  std::uint64_t high = 0;

  void Add(std::uint64_t value) {
    low += value;
    high += low < value;
  }
  void Add(const CoordinateSum& other) {
    Add(other.low);
    high += other.high;
  }
  double Value() const;
  friend bool operator==(const CoordinateSum&, const CoordinateSum&) = default;
};

// One object: a connected set of pixels of one key (one colour, or one
// class). Coordinates from the top-left pixel, rows counted from the top.
struct ImageObject {
  std::uint32_t key = 0;
  std::int64_t pixels = 0;
  std::int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // bounding box, inclusive
  // The object's first pixel in raster order (topmost row, then leftmost):
  // objects are numbered by it.
  std::int32_t firstX = 0, firstY = 0;
  CoordinateSum sumX, sumY;  // of the pixels' column and row indices
  bool edge = false;         // touches the image's border

  // The centre of mass with pixel centres at +0.5.
  double CentroidX() const;
  double CentroidY() const;

  // Starts the object with, or adds to it, the run of pixels x0..x1 of row y.
  void StartWithRun(std::uint32_t runKey, std::int32_t y, std::int32_t x0, std::int32_t x1);
  void AddRun(std::int32_t y, std::int32_t x0, std::int32_t x1);
  // Adds the pixels of another part of the same object.
  void Merge(const ImageObject& other);
  // Sets edge from the bounding box.
  void MarkEdge(std::int32_t width, std::int32_t height) {
    edge = xMin == 0 || yMin == 0 || xMax == width - 1 || yMax == height - 1;
  }

  friend bool operator==(const ImageObject&, const ImageObject&) = default;
};

// Raster order of the first pixels: the order objects are numbered in.
inline bool FirstPixelBefore(const ImageObject& a, const ImageObject& b) {
  return a.firstY != b.firstY ? a.firstY < b.firstY : a.firstX < b.firstX;
}

}  // namespace spotwise
