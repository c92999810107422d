#pragma once

#include <cstdint>
#include <memory>

#include <QImage>
#include <QRect>
#include <QRgb>

#include "analysis/classes/listed_colors.h"
#include "image/dib_image.h"
#include "platform/pixel_color.h"
#include "ui/view_zoom.h"

namespace spotwise {

// What a mark covers: the pixels of one colour, of one 16-bit value (of an
// image that holds values), or of no colour of a legend.
struct MarkedPixels {
  enum class Kind { kColor, kValue, kUnlisted };
  Kind kind = Kind::kColor;
  PixelColor color = 0;       // kColor
  std::uint16_t value = 0;    // kValue
  std::shared_ptr<const ListedColors> listed;  // kUnlisted
  static MarkedPixels OfColor(PixelColor color) { return {Kind::kColor, color, 0, nullptr}; }
  static MarkedPixels OfValue(std::uint16_t value) { return {Kind::kValue, 0, value, nullptr}; }
  static MarkedPixels Unlisted(std::shared_ptr<const ListedColors> listed) { return {Kind::kUnlisted, 0, 0, std::move(listed)}; }
};

// The mark of the counted colour over the zoomed picture (or of a value,
// or of the pixels of no legend colour: then each marked pixel's own shown
// colour stands for the counted one). A shown pixel is
// marked when any image pixel it stands for has the counted colour (zoomed
// out, several image pixels share one shown pixel, and a lone counted one
// must not vanish between them). Each marked pixel gets the colour of a
// small set of vivid ones that lies farthest from the counted colour and
// from the unmarked colours of itself and its eight neighbours, so it
// stands out on any background.
class HighlightMark {
 public:
  // Only the first width x height pixels of image are counted, so only
  // those can be marked.
  HighlightMark(const CDibImage& image, int width, int height, PixelColor counted, const ViewZoom& zoom)
      : HighlightMark(image, width, height, MarkedPixels::OfColor(counted), zoom) {}
  HighlightMark(const CDibImage& image, int width, int height, MarkedPixels marked, const ViewZoom& zoom);

  // The shown image: the only part that can hold marks.
  QRect Shown() const { return m_shown; }
  // The mark over part (shown coordinates): mark colours where marked,
  // transparent elsewhere.
  QImage Paint(const QRect& part) const;

  // The colour a marked pixel gets, given the unmarked colours around it
  // (itself and its neighbours); exposed for the tests' reasoning.
  static QRgb MarkColorAmong(const QRgb* around, int count, QRgb counted);

 private:
  // Which shown pixels of area are marked, row by row.
  std::vector<std::uint8_t> MarkedArea(const QRect& area) const;
  bool IsCounted(int x, int y) const;

  const CDibImage& m_image;
  int m_width;
  int m_height;
  MarkedPixels m_marked;
  ViewZoom m_zoom;
  QRect m_shown;  // the shown image: what can be marked
};

}  // namespace spotwise
