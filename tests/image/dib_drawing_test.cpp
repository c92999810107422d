// Built-in pictures and drawing into a device.

#include <gtest/gtest.h>

#include "bmp_builder.h"
#include "image/dib_image.h"
#include "platform/raster_device.h"
#include "res/resource.h"

namespace spotwise {
namespace {

// A 24-bit picture has no colour table of its own, so the 256 palette entries expected here must
// be supplied by the load.
TEST(DibDrawingTest, BuiltInPicturesLoadAs24BitWithTheHalftonePalette) {
  struct Picture {
    int id, width, height;
  } pictures[] = {{IDB_DROP_HINT, 287, 63}, {IDB_INCOMPATIBLE, 287, 50}};
  for (const Picture& p : pictures) {
    CDibImage image;
    ASSERT_EQ(image.LoadResourceBitmap(p.id), 1) << p.id;
    EXPECT_EQ(image.Width(), p.width);
    EXPECT_EQ(image.Height(), p.height);
    EXPECT_EQ(image.BitCount(), 24);
    EXPECT_EQ(image.GetPalette().Entries().size(), 256u);
    // On white, with something drawn: not every pixel is white.
    EXPECT_EQ(image.GetPixel(p.width - 1, 0), MakePixelColor(255, 255, 255));
    // Both loop conditions test the flag, so the scan ends at the first pixel that is not white.
    bool drawn = false;
    for (int y = 0; y < p.height && !drawn; ++y)
      for (int x = 0; x < p.width && !drawn; ++x) drawn = image.GetPixel(x, y) != MakePixelColor(255, 255, 255);
    EXPECT_TRUE(drawn);
  }
  // The toolbar strip keeps its 4-bit format and colour table.
  CDibImage strip;
  ASSERT_EQ(strip.LoadResourceBitmap(IDR_MAINFRAME), 1);
  EXPECT_EQ(strip.Width(), 112);
  EXPECT_EQ(strip.Height(), 15);
  EXPECT_EQ(strip.BitCount(), 4);
}

// Starting from an 8-bit image makes the replacement visible, as the depth must change to 24.
TEST(DibDrawingTest, ResourceReplacesAnyImageAndAMissingOneKeepsIt) {
  testing::BmpParts indexed;
  indexed.info.biBitCount = 8;
  indexed.colors.assign(256, RgbQuad{});
  indexed.pixels = {0, 0, 0, 0};
  MemoryStream stream(testing::BuildBmp(indexed));
  CDibImage image;
  ASSERT_EQ(image.LoadFromStream(stream), 1);
  ASSERT_EQ(image.LoadResourceBitmap(IDB_INCOMPATIBLE), 1);
  EXPECT_EQ(image.BitCount(), 24);
  EXPECT_EQ(image.Width(), 287);
  // No picture has this id. The failed load leaves the earlier one in place, unlike SetBitmap with
  // a null section, which empties the image.
  EXPECT_EQ(image.LoadResourceBitmap(999), 0);
  EXPECT_EQ(image.Width(), 287);
}

TEST(DibDrawingTest, SetBitmapCopiesTopDownBlocksBottomUp) {
  BitmapInfo info{};
  // The negative height makes the block top-down. One 24-bit pixel takes 3 bytes, padded to a
  // stride of 4, so the top row starts at byte 0 and the bottom row at byte 4. Bytes run blue,
  // green, red, which puts the top row's red at 2 and the bottom row's green at 4 + 1 = 5.
  info.bmiHeader = BitmapInfoHeader{40, 1, -2, 1, 24, 0, 0, 0, 0, 0, 0};
  auto section = DibSection::Create(info);
  section->Bits()[2] = 200;  // top row red
  section->Bits()[5] = 100;  // bottom row: green byte
  CDibImage image;
  ASSERT_EQ(image.SetBitmap(section.get()), 1);
  EXPECT_EQ(image.Height(), 2);
  EXPECT_EQ(image.GetPixel(0, 0), MakePixelColor(200, 0, 0));
  EXPECT_EQ(image.GetPixel(0, 1), MakePixelColor(0, 100, 0));
  EXPECT_EQ(image.SetBitmap(nullptr), 0);
  EXPECT_EQ(image.Width(), 0);
}

TEST(DibDrawingTest, DrawPlacesTheImageOneToOne) {
  CDibImage hint;
  ASSERT_EQ(hint.LoadResourceBitmap(IDB_DROP_HINT), 1);
  RasterDevice dc(300, 200, MakePixelColor(1, 2, 3));
  // The result is the picture's height. Drawn from y = 100, its 63 rows end at 162 and its 287
  // columns at 286, so the pixels checked just outside must still have the fill colour.
  EXPECT_EQ(hint.Draw(dc, 0, 100, false), 63);
  for (int y = 100; y <= 162; ++y) {
    // ASSERT stops at the first wrong pixel, where EXPECT could report up to 287 x 63 = 18081 of
    // them.
    for (int x = 0; x <= 286; ++x) ASSERT_EQ(dc.PixelAt(x, y), hint.GetPixel(x, y - 100)) << x << "," << y;
  }
  EXPECT_EQ(dc.PixelAt(0, 99), MakePixelColor(1, 2, 3));
  EXPECT_EQ(dc.PixelAt(0, 163), MakePixelColor(1, 2, 3));
  EXPECT_EQ(dc.PixelAt(287, 120), MakePixelColor(1, 2, 3));
  EXPECT_EQ(dc.PaletteSelections(), 0);  // not a palette device

  RasterDevice palettized(10, 10, 0, true);
  Palette other;
  // This selection counts as the first of the three expected below. It also gives Draw an old
  // palette to put back.
  palettized.SelectPalette(&other, false);
  hint.Draw(palettized, 0, 0, false);
  EXPECT_EQ(palettized.PaletteSelections(), 3);  // ours in, then the old one back
  EXPECT_EQ(palettized.Realizations(), 1);
  EXPECT_EQ(palettized.SelectedPalette(), &other);

  CDibImage empty;
  RasterDevice untouched(5, 5, 7);
  EXPECT_EQ(empty.Draw(untouched, 0, 0, false), 0);
  EXPECT_EQ(untouched.PixelAt(0, 0), 7u);
}

}  // namespace
}  // namespace spotwise
