// One picture, red above blue, one pixel wide: every way into and out of an
// image must keep red on top, whichever row order the block was stored in.

#include <gtest/gtest.h>

#include "bmp_builder.h"
#include "image/dib_image.h"
#include "platform/dib_pixels.h"
#include "platform/raster_device.h"

namespace spotwise {
namespace {

constexpr PixelColor kTop = MakePixelColor(255, 0, 0);
constexpr PixelColor kBottom = MakePixelColor(0, 0, 255);

// Red above blue as a BMP file, stored bottom-up or top-down.
std::vector<std::uint8_t> RedAboveBlue(bool topDown) {
  return testing::BuildBmp(testing::Bmp24({{{255, 0, 0}}, {{0, 0, 255}}}, topDown));
}

// The image's own view of its rows, its drawing and its rows as the device
// reads them must all show red on top.
void ExpectRedOnTop(const CDibImage& image) {
  ASSERT_EQ(image.Height(), 2);  // held bottom-up, whatever it came from
  EXPECT_EQ(image.GetPixel(0, 0), kTop);
  EXPECT_EQ(image.GetPixel(0, 1), kBottom);

  RasterDevice dc(1, 2);
  EXPECT_EQ(image.Draw(dc, 0, 0, false), 2);
  EXPECT_EQ(dc.PixelAt(0, 0), MakePixelColor(255, 0, 0));
  EXPECT_EQ(dc.PixelAt(0, 1), MakePixelColor(0, 0, 255));

  DeviceColor top = 0;
  ReadDibRow(*image.Info(), image.Bits(), 0, 0, 1, &top);
  EXPECT_EQ(top, MakePixelColor(255, 0, 0));

  // The held header and block handed back in.
  CDibImage copy;
  ASSERT_EQ(copy.CreateFromHeader(image.Info(), image.Bits(), static_cast<std::size_t>(image.Layout().blockSize)), 1);
  EXPECT_EQ(copy.GetPixel(0, 0), kTop);
}

TEST(RowOrderTest, RedStaysOnTopThroughEveryPath) {
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down file" : "bottom-up file");
    CDibImage loaded;
    MemoryStream stream(RedAboveBlue(topDown));
    ASSERT_EQ(loaded.LoadFromStream(stream), 1);
    ExpectRedOnTop(loaded);

    // The same rows handed over as a header and a raw block.
    BitmapInfo info{};
    info.bmiHeader = BitmapInfoHeader{40, 1, topDown ? -2 : 2, 1, 24, 0, 0, 0, 0, 0, 0};
    const std::uint8_t red[4] = {0, 0, 255, 0}, blue[4] = {255, 0, 0, 0};
    std::uint8_t block[8];
    std::copy(topDown ? red : blue, (topDown ? red : blue) + 4, block);
    std::copy(topDown ? blue : red, (topDown ? blue : red) + 4, block + 4);
    CDibImage created;
    ASSERT_EQ(created.CreateFromHeader(&info, block, sizeof block), 1);
    ExpectRedOnTop(created);

    // A raw section (which keeps its own order) copied in.
    auto section = DibSection::Create(info);
    std::copy(block, block + 8, section->Bits());
    DeviceColor top = 0;
    ReadDibRow(info, section->Bits(), 0, 0, 1, &top);
    EXPECT_EQ(top, MakePixelColor(255, 0, 0));
    CDibImage copied;
    ASSERT_EQ(copied.SetBitmap(section.get()), 1);
    ExpectRedOnTop(copied);
  }
}

TEST(RowOrderTest, TopDownHeaderWithAShortBlockKeepsTheTopRowsGiven) {
  // Three rows top-down, only the top one given: it lands on top, the rest
  // stay zero.
  BitmapInfo info{};
  info.bmiHeader = BitmapInfoHeader{40, 1, -3, 1, 24, 0, 0, 0, 0, 0, 0};
  const std::uint8_t top[4] = {3, 2, 1, 0};
  CDibImage image;
  ASSERT_EQ(image.CreateFromHeader(&info, top, sizeof top), 1);
  EXPECT_EQ(image.Height(), 3);
  EXPECT_EQ(image.GetPixel(0, 0), MakePixelColor(1, 2, 3));
  EXPECT_EQ(image.GetPixel(0, 1), 0u);
  EXPECT_EQ(image.GetPixel(0, 2), 0u);

  info.bmiHeader.biHeight = INT32_MIN;  // no positive counterpart: refused
  EXPECT_EQ(image.CreateFromHeader(&info, top, sizeof top), 0);
  EXPECT_EQ(image.Bits(), nullptr);
}

}  // namespace
}  // namespace spotwise
