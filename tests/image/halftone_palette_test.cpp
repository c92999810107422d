/*
 * Checks how many entries a halftone palette gets and where its colours lie: 16 leading entries, a
 * 6 x 6 x 6 colour cube from 16, then 24 greys from 232.
 */
#include <gtest/gtest.h>

#include "image/dib_image.h"

namespace spotwise {
namespace {

TEST(HalftonePaletteTest, CountsAndEntries) {
  // Pairs of asked and made: a count outside 1 to 256 yields the full 256.
  const std::pair<int, std::size_t> counts[] = {{0, 256}, {-1, 256}, {300, 256}, {1, 1}, {2, 2}, {16, 16}, {20, 20}, {256, 256}};
  for (auto [asked, made] : counts) {
    Palette palette;
    ASSERT_EQ(CreateHalftonePalette(palette, asked), 1) << asked;
    EXPECT_EQ(palette.Entries().size(), made) << asked;
  }
  Palette palette;
  CreateHalftonePalette(palette, 20);
  const auto& e = palette.Entries();
  EXPECT_EQ(e[0], (PaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(e[1], (PaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(e[15], (PaletteEntry{192, 192, 192, 0}));
  // Asking for 20 stops inside the cube, after its first four reds, 0 to 153.
  EXPECT_EQ(e[16], (PaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(e[17], (PaletteEntry{51, 0, 0, 0}));
  EXPECT_EQ(e[19], (PaletteEntry{153, 0, 0, 0}));

  CreateHalftonePalette(palette, 256);
  // Entry 16 + 36l + 6m + k holds (k, m, l) in steps of 51.
  EXPECT_EQ(palette.Entries()[16 + 36 * 2 + 6 * 5 + 1], (PaletteEntry{51, 255, 102, 0}));
  // Each grey is n * 255 / 23 rounded down: n = 11 gives 121.96, hence 121.
  const std::uint8_t greys[] = {0, 11, 22, 33, 44, 55, 66, 77, 88, 99, 110, 121, 133, 144, 155, 166, 177, 188, 199, 210, 221, 232, 243, 255};
  for (int n = 0; n < 24; ++n) {
    EXPECT_EQ(palette.Entries()[static_cast<std::size_t>(232 + n)], (PaletteEntry{greys[n], greys[n], greys[n], 0})) << n;
  }
}

}  // namespace
}  // namespace spotwise
