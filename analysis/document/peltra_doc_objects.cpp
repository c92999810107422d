// The objects of the current image.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/document/peltra_doc.h"
#include "analysis/objects/object_labeling.h"

namespace spotwise {

std::vector<ImageObject> CPeltraDoc::LabelCurrentObjects(const ObjectKeys* keys, Connectivity connectivity,
                                                         int threads) const {
  PixelRows24 rows = PixelsFromTop();
  std::vector<std::uint8_t> converted;
  // A palette image read as every kind, or a 16-bit grey image, in a 24-bit
  // block of its own: each pixel's colour as counting sees it, or its value
  // (the shown greys stand for several values each).
  const bool byValue = !m_refused && m_image.HoldsSampleValues();
  if (byValue || !HasPixels(rows)) {
    const std::int32_t width = byValue ? std::min(m_width, m_image.Width()) : PixelArea().width;
    const std::int32_t height = byValue ? std::min(m_height, m_image.Height()) : PixelArea().height;
    if (width <= 0 || height <= 0) return {};
    const std::int64_t stride = std::int64_t{width} * 3;
    converted.resize(static_cast<std::size_t>(stride * height));
    const std::span<const std::uint16_t> values = m_image.SampleValues();  // Width() a row
    for (std::int32_t y = 0; y < height; ++y) {
      std::uint8_t* p = converted.data() + y * stride;
      for (std::int32_t x = 0; x < width; ++x, p += 3) {
        const PixelColor color = byValue ? PixelColor{values[static_cast<std::size_t>(y) * m_image.Width() + x]}
                                         : m_image.ColorAt(x, y);
        p[0] = BlueOf(color);
        p[1] = GreenOf(color);
        p[2] = RedOf(color);
      }
    }
    rows = PixelRows24{converted.data(), width, height, stride};
  }
  ObjectLabelingOptions options;
  options.connectivity = connectivity;
  options.keys = keys;
  options.threads = UsefulLabelingThreads(std::int64_t{rows.width} * rows.height, threads);
  return LabelObjects(rows, options);
}

}  // namespace spotwise
