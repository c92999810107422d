/*
 * Keeps an object's size, bounding box, first pixel and coordinate sums up to date run by run, so
 * its pixels need not be stored. Merging two parts gives the same totals as adding all their runs
 * to one object.
 */
#include "analysis/objects/image_object.h"

#include <algorithm>
#include <cmath>

namespace spotwise {

double CoordinateSum::Value() const { return std::ldexp(static_cast<double>(high), 64) + static_cast<double>(low); }

// The run x 2 to 4 has sum 9 over 3 pixels, so its centre is 3.5. An object without pixels would
// divide by zero.
double ImageObject::CentroidX() const { return sumX.Value() / static_cast<double>(pixels) + 0.5; }
double ImageObject::CentroidY() const { return sumY.Value() / static_cast<double>(pixels) + 0.5; }

void ImageObject::StartWithRun(std::uint32_t runKey, std::int32_t y, std::int32_t x0, std::int32_t x1) {
  *this = ImageObject{};
  // The box is seeded before AddRun, as the zeros of the reset would otherwise win each minimum.
  key = runKey;
  xMin = x0;
  xMax = x1;
  yMin = yMax = y;
  firstX = x0;
  firstY = y;
  AddRun(y, x0, x1);
}

void ImageObject::AddRun(std::int32_t y, std::int32_t x0, std::int32_t x1) {
  // Runs lie within a row of at most 2^31 - 1 pixels: x0 + x1 < 2^32 and
  // n < 2^31, so neither product below leaves 64 bits (n * (x0 + x1) is
  // always even).
  const auto n = static_cast<std::uint64_t>(x1) - static_cast<std::uint64_t>(x0) + 1;
  pixels += static_cast<std::int64_t>(n);
  sumX.Add(n * (static_cast<std::uint64_t>(x0) + static_cast<std::uint64_t>(x1)) / 2);
  sumY.Add(n * static_cast<std::uint64_t>(y));
  xMin = std::min(xMin, x0);
  xMax = std::max(xMax, x1);
  yMin = std::min(yMin, y);
  yMax = std::max(yMax, y);
  if (y < firstY || (y == firstY && x0 < firstX)) {
    firstY = y;
    firstX = x0;
  }
}

// The parts must share no pixels, or they count twice. The edge flag is left as it was.
void ImageObject::Merge(const ImageObject& other) {
  pixels += other.pixels;
  sumX.Add(other.sumX);
  sumY.Add(other.sumY);
  xMin = std::min(xMin, other.xMin);
  xMax = std::max(xMax, other.xMax);
  yMin = std::min(yMin, other.yMin);
  yMax = std::max(yMax, other.yMax);
  if (FirstPixelBefore(other, *this)) {
    firstX = other.firstX;
    firstY = other.firstY;
  }
}

}  // namespace spotwise
