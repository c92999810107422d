/*
 * Draws into an array of colours stored row by row from the top, and logs text instead of
 * rendering it. Pixel blocks and lines both end in Plot, which drops what falls outside the
 * canvas, so either may lie partly off it. Selecting or realizing a palette is only recorded and
 * changes no pixel.
 */
#include "platform/raster_device.h"

#include <algorithm>
#include <cstdlib>

#include "platform/dib_pixels.h"
#include "platform/dib_section.h"
#include "platform/line_pixels.h"

namespace spotwise {

// A negative size becomes 0 before the product sizes pixels_: width_ and height_ are declared, and
// so initialised, ahead of it.
RasterDevice::RasterDevice(int width, int height, DeviceColor background, bool paletteDevice)
    : width_(width > 0 ? width : 0),
      height_(height > 0 ? height : 0),
      background_(background),
      paletteDevice_(paletteDevice),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), background) {}

DeviceColor RasterDevice::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return background_;
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void RasterDevice::Plot(int x, int y, DeviceColor color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = color;
}

const Palette* RasterDevice::SelectPalette(const Palette* palette, bool /*forceBackground*/) {
  const Palette* previous = selected_;
  selected_ = palette;
  ++selections_;
  return previous;
}

unsigned RasterDevice::RealizePalette() {
  ++realizations_;
  return 0;
}

int RasterDevice::SetDIBitsToDevice(int x, int y, const BitmapInfo& info, const std::uint8_t* bits) {
  if (!bits) return 0;
  DibLayoutResult described = DescribeDibLayout(info.bmiHeader);
  if (described.refusal) return 0;
  const int w = info.bmiHeader.biWidth;
  const int rows = static_cast<int>(described.layout.rows);
  // Only the part that lands on the canvas is converted.
  const int firstRow = std::max(0, -y);
  // The ends are exclusive. Ten rows at y = -3 on a canvas 5 high give firstRow 3 and lastRow
  // min(10, 5 + 3) = 8, so rows 3 to 7 land on canvas rows 0 to 4.
  const int lastRow = std::min(rows, height_ - y);
  const int firstCol = std::max(0, -x);
  const int lastCol = std::min(w, width_ - x);
  // A block wholly to the left or right would make the count negative, and the vector's size huge.
  if (firstCol < lastCol) {
    std::vector<DeviceColor> line(static_cast<std::size_t>(lastCol - firstCol));
    for (int row = firstRow; row < lastRow; ++row) {
      ReadDibRow(info, bits, row, firstCol, lastCol - firstCol, line.data());
      for (int col = firstCol; col < lastCol; ++col) Plot(x + col, y + row, line[static_cast<std::size_t>(col - firstCol)]);
    }
  }
  return rows;
}

void RasterDevice::MoveTo(int x, int y) {
  penX_ = x;
  penY_ = y;
}

void RasterDevice::LineTo(int x, int y) {
  // The end pixel is left out; a following LineTo starts there and draws it.
  ForEachLinePixel(penX_, penY_, x, y, [this](int px, int py) { Plot(px, py, MakePixelColor(0, 0, 0)); });
  penX_ = x;
  penY_ = y;
}

void RasterDevice::TextOut(int x, int y, std::string_view text) {
  textCalls_.push_back(TextCall{x, y, textColor_, mode_, std::string(text)});
}

}  // namespace spotwise
