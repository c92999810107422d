#pragma once

// Whether a colour is one of a legend's, asked once per pixel when the
// pixels of no class are marked on screen: one bit per colour (2 MB), so a
// large image costs a lookup per pixel, whatever the legend's size.

#include <cstdint>
#include <vector>

#include "analysis/classes/class_legend.h"

namespace spotwise {

class ListedColors {
 public:
  explicit ListedColors(const ClassLegend& legend);

  bool Contains(PixelColor color) const {
    const std::uint32_t c = color & 0xffffff;
    return bits_[c >> 6] >> (c & 63) & 1;
  }

 private:
  std::vector<std::uint64_t> bits_;
};

}  // namespace spotwise
