/*
 * Draws on small in-memory devices and reads the result back: lines and pixel blocks through
 * PixelAt, text through the list of recorded calls. Pixels that nothing has drawn on are expected
 * to be white, so white also marks where a line must not reach.
 */
#include "platform/raster_device.h"

#include <gtest/gtest.h>

namespace spotwise {
namespace {

constexpr DeviceColor kWhite = MakePixelColor(255, 255, 255);
constexpr DeviceColor kBlack = 0;

TEST(RasterDeviceTest, LinesLeaveOutTheirEndPoint) {
  RasterDevice dc(8, 8);
  dc.MoveTo(5, 0);
  dc.LineTo(5, 3);  // column 5, rows 0..2
  // Starts at (5, 3), which the first line left undrawn as its end point, so the corner turns
  // black only through this call.
  dc.LineTo(0, 3);  // row 3, columns 5..1
  for (int y = 0; y < 3; ++y) EXPECT_EQ(dc.PixelAt(5, y), kBlack) << y;
  EXPECT_EQ(dc.PixelAt(5, 4), kWhite);
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(dc.PixelAt(x, 3), kBlack) << x;
  EXPECT_EQ(dc.PixelAt(0, 3), kWhite);
  dc.MoveTo(0, 0);
  dc.LineTo(0, 0);  // zero length: nothing
  EXPECT_EQ(dc.PixelAt(0, 0), kWhite);
}

TEST(RasterDeviceTest, DrawsPixelBlocksOfEveryDepthBottomUpAndTopDown) {
  BitmapInfo info{};
  info.bmiHeader = BitmapInfoHeader{40, 2, 2, 1, 24, 0, 0, 0, 0, 0, 0};
  // Bottom row first: blue, green / top row: red, white.
  const std::uint8_t bits24[] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
  // A row takes 2 * 3 = 6 bytes, padded to 8, so the upper row starts at byte 8 with 0, 0, 255:
  // blue, green, red.
  RasterDevice dc(4, 4);
  EXPECT_EQ(dc.SetDIBitsToDevice(1, 1, info, bits24), 2);
  EXPECT_EQ(dc.PixelAt(1, 1), MakePixelColor(255, 0, 0));
  EXPECT_EQ(dc.PixelAt(2, 1), kWhite);
  EXPECT_EQ(dc.PixelAt(1, 2), MakePixelColor(0, 0, 255));
  EXPECT_EQ(dc.PixelAt(2, 2), MakePixelColor(0, 255, 0));

  info.bmiHeader.biHeight = -2;  // the same bytes top-down
  RasterDevice flipped(2, 2);
  flipped.SetDIBitsToDevice(0, 0, info, bits24);
  EXPECT_EQ(flipped.PixelAt(0, 0), MakePixelColor(0, 0, 255));

  BitmapInfo indexed{};
  indexed.bmiHeader = BitmapInfoHeader{40, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  indexed.bmiColors[0] = RgbQuad{0, 0, 0, 0};
  indexed.bmiColors[1] = RgbQuad{10, 20, 30, 0};
  // The highest bit is the leftmost pixel: 1, 0, 1 pick colours 1, 0, 1.
  const std::uint8_t bits1[] = {0b10100000, 0, 0, 0};
  RasterDevice mono(3, 1);
  mono.SetDIBitsToDevice(0, 0, indexed, bits1);
  EXPECT_EQ(mono.PixelAt(0, 0), MakePixelColor(30, 20, 10));
  EXPECT_EQ(mono.PixelAt(1, 0), kBlack);
  EXPECT_EQ(mono.PixelAt(2, 0), MakePixelColor(30, 20, 10));

  BitmapInfo hicolor{};
  hicolor.bmiHeader = BitmapInfoHeader{40, 1, 1, 1, 16, 0, 0, 0, 0, 0, 0};
  // Little-endian 0x7c00: the top five colour bits are 31, which must widen to 255.
  const std::uint8_t bits16[] = {0x00, 0x7c, 0, 0};  // pure red in 5-5-5
  RasterDevice sixteen(1, 1);
  sixteen.SetDIBitsToDevice(0, 0, hicolor, bits16);
  EXPECT_EQ(sixteen.PixelAt(0, 0), MakePixelColor(255, 0, 0));
}

TEST(RasterDeviceTest, RecordsTextCallsWithTheirState) {
  RasterDevice dc(10, 10);
  dc.SetBkMode(BackgroundMode::kTransparent);
  dc.SetTextColor(0x808080);
  dc.TextOut(0, 5, std::string_view("caf\xe9", 4));
  // Stops the test here if nothing was recorded, since the next line indexes the list.
  ASSERT_EQ(dc.TextCalls().size(), 1u);
  const auto& call = dc.TextCalls()[0];
  EXPECT_EQ(call.x, 0);
  EXPECT_EQ(call.y, 5);
  EXPECT_EQ(call.color, 0x808080u);
  EXPECT_EQ(call.mode, BackgroundMode::kTransparent);
  EXPECT_EQ(call.text, std::string("caf\xe9", 4));
}

}  // namespace
}  // namespace spotwise
