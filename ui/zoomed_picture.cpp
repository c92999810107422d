/*
 * Renders just the requested rectangle of a zoomed bitmap into a 32-bit QImage. Source columns are
 * worked out once and reused for each row, while source rows are mapped one at a time. A row then
 * takes one of three routes: copied from the row above, read straight from 24-bit data, or
 * converted through ReadDibRow.
 */
#include "ui/zoomed_picture.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/dib_pixels.h"

namespace spotwise {

namespace {

int ClampToInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

// DeviceColor keeps red in its low byte, QRgb blue, so 0x0000FF becomes qRgb(255, 0, 0).
QRgb ToQRgb(DeviceColor c) { return qRgb(static_cast<int>(c & 0xff), static_cast<int>(c >> 8 & 0xff), static_cast<int>(c >> 16 & 0xff)); }

}  // namespace

std::vector<int> ImageColumns(const ViewZoom& zoom, int left, int count) {
  std::vector<int> columns(static_cast<std::size_t>(count));
  // At zoom 2/1, left 3 and count 4 give columns 1, 2, 2, 3.
  for (int i = 0; i < count; ++i) columns[static_cast<std::size_t>(i)] = ClampToInt(zoom.ImageCoordinate(std::int64_t{left} + i));
  return columns;
}

QImage ZoomedPart(const CDibImage& image, const ViewZoom& zoom, const QRect& part) {
  QImage out(part.size(), QImage::Format_RGB32);
  // An empty part also ends here, so columns.front() and back() below have elements to read.
  if (out.isNull()) return out;
  const std::vector<int> columns = ImageColumns(zoom, part.left(), part.width());
  const int first = columns.front();
  // Columns never decrease from left to right, so the first and last bound them all.
  const int span = columns.back() - first + 1;
  const bool direct = image.BitCount() == 24;
  // Other depths are converted a row span at a time, or pixel by pixel when
  // zoomed out so far that the span would hold mostly skipped pixels.
  const bool wholeSpan = span <= 2 * part.width();
  std::vector<DeviceColor> row(direct ? 0 : static_cast<std::size_t>(wholeSpan ? span : 1));
  // No row maps to -1, so r - 1 is never used for the first row.
  std::int64_t previous = -1;
  for (int r = 0; r < part.height(); ++r) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(r));
    const std::int64_t y = zoom.ImageCoordinate(std::int64_t{part.top()} + r);
    if (y == previous) {  // a zoomed-in row repeats the one above
      std::copy_n(reinterpret_cast<const QRgb*>(out.constScanLine(r - 1)), part.width(), line);
      continue;
    }
    previous = y;
    if (direct) {
      // Blue, green, red triples.
      const std::uint8_t* stored = image.Bits() + image.Layout().StoredRow(y) * image.Layout().stride;
      for (int i = 0; i < part.width(); ++i) {
        const std::uint8_t* p = stored + 3 * std::int64_t{columns[static_cast<std::size_t>(i)]};
        line[i] = qRgb(p[2], p[1], p[0]);
      }
    } else if (wholeSpan) {
      ReadDibRow(*image.Info(), image.Bits(), static_cast<int>(y), first, span, row.data());
      for (int i = 0; i < part.width(); ++i) line[i] = ToQRgb(row[static_cast<std::size_t>(columns[static_cast<std::size_t>(i)] - first)]);
    } else {
      for (int i = 0; i < part.width(); ++i) {
        ReadDibRow(*image.Info(), image.Bits(), static_cast<int>(y), columns[static_cast<std::size_t>(i)], 1, row.data());
        line[i] = ToQRgb(row[0]);
      }
    }
  }
  return out;
}

}  // namespace spotwise
