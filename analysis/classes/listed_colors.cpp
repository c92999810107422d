/*
 * Sets one bit for each legend colour in a table that spans all 2^24 colours.
 */
#include "analysis/classes/listed_colors.h"

namespace spotwise {

ListedColors::ListedColors(const ClassLegend& legend) : bits_((std::size_t{1} << 24) / 64, 0) {
  for (const LegendClass& c : legend.classes) {
    const std::uint32_t color = c.color & 0xffffff;
    // Colour 130 is bit 2 of word 2.
    bits_[color >> 6] |= std::uint64_t{1} << (color & 63);
  }
}

}  // namespace spotwise
