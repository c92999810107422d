/*
 * Builds a logical palette in a fixed order: 16 standard colours, a 6x6x6 colour cube, then 24
 * greys, 256 entries in all. A smaller count cuts this sequence short, so an index that exists
 * holds the same colour whatever the count.
 */
#include <array>

#include "image/dib_image.h"

namespace spotwise {
namespace {

// The 16 standard colours, red, green, blue.
constexpr std::array<PaletteEntry, 16> kStandardColors = {{
    {0, 0, 0, 0},       {255, 255, 255, 0}, {0, 0, 255, 0},     {0, 255, 0, 0},
    {0, 255, 255, 0},   {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0},
    {0, 0, 128, 0},     {0, 128, 0, 0},     {0, 128, 128, 0},   {128, 0, 0, 0},
    {128, 0, 128, 0},   {128, 128, 0, 0},   {128, 128, 128, 0}, {192, 192, 192, 0},
}};

}  // namespace

int CreateHalftonePalette(Palette& palette, int count) {
  palette.DeleteObject();
  // A count outside 1 to 256 gets the full palette instead of a failure.
  if (count <= 0 || count > 256) count = 256;
  const auto wanted = static_cast<std::size_t>(count);

  LogicalPalette description;
  auto& entries = description.entries;
  entries.reserve(wanted);
  for (const PaletteEntry& standard : kStandardColors) {
    if (entries.size() == wanted) break;
    entries.push_back(standard);
  }
  // 6x6x6 cube, blue outermost: entry 16 + 36l + 6m + k holds (k, m, l).
  for (int blue = 0; blue < 6 && entries.size() < wanted; ++blue) {
    for (int green = 0; green < 6 && entries.size() < wanted; ++green) {
      for (int red = 0; red < 6 && entries.size() < wanted; ++red) {
        entries.push_back({static_cast<std::uint8_t>(red * 255 / 5), static_cast<std::uint8_t>(green * 255 / 5),
                           static_cast<std::uint8_t>(blue * 255 / 5), 0});
      }
    }
  }
  // The greys start at entry 16 + 216 = 232. Dividing by 23 reaches both ends: n = 0 gives 0, n =
  // 1 gives 11, n = 23 gives 255.
  for (int n = 0; n < 24 && entries.size() < wanted; ++n) {
    const auto grey = static_cast<std::uint8_t>(n * 255 / 23);
    entries.push_back({grey, grey, grey, 0});
  }
  return palette.Create(description) ? 1 : 0;
}

}  // namespace spotwise
