// The view's picture, checked pixel by pixel on an in-memory device.

#include <gtest/gtest.h>

#include "analysis/document/peltra_doc.h"
#include "capturing_services.h"
#include "platform/raster_device.h"
#include "res/resource.h"
#include "sample_images.h"

namespace spotwise {
namespace {

// Paints a document on an in-memory raster device and compares the result with pixels and text
// calls worked out by hand. Three states are drawn: a selected image, a new document and a refused
// file. Each test checks its own image area and then hands the image height to a shared helper,
// which checks the part below it. A height of 0 stands for no image, so the same offsets serve all
// three.
constexpr DeviceColor kBackground = MakePixelColor(255, 255, 255);
constexpr DeviceColor kBlack = MakePixelColor(0, 0, 0);

// A colour per pixel that is never white or black.
testing::Rgb PatternAt(int x, int y) {
  // Red follows the column and green the row, so a shifted or transposed picture fails: pixel (2,
  // 3) is (3, 4, 7).
  return {static_cast<std::uint8_t>(x + 1), static_cast<std::uint8_t>(y + 1), 7};
}

// Checks the composition below an image of w x h pixels: the two captions
// and the drop hint picture.
void ExpectCaptionAndHint(const RasterDevice& device, int h, const std::string& caption) {
  // The count must hold before the two calls are indexed. A failed ASSERT leaves only this helper,
  // and the calling test goes on.
  ASSERT_EQ(device.TextCalls().size(), 2u);
  const auto& grey = device.TextCalls()[0];
  const auto& black = device.TextCalls()[1];
  EXPECT_EQ(grey.x, 0);
  EXPECT_EQ(grey.y, h + 5);
  EXPECT_EQ(grey.color, MakePixelColor(128, 128, 128));
  EXPECT_EQ(grey.mode, BackgroundMode::kTransparent);
  EXPECT_EQ(grey.text, caption);
  EXPECT_EQ(black.x, 1);
  EXPECT_EQ(black.y, h + 6);
  EXPECT_EQ(black.color, kBlack);
  EXPECT_EQ(black.mode, BackgroundMode::kTransparent);
  EXPECT_EQ(black.text, caption);

  CDibImage hint;
  ASSERT_EQ(hint.LoadResourceBitmap(IDB_DROP_HINT), 1);
  ASSERT_EQ(hint.Height(), 63);
  for (int y = 0; y < 63; ++y)
    for (int x = 0; x < 287; ++x) ASSERT_EQ(device.PixelAt(x, h + 30 + y), hint.GetPixel(x, y)) << x << ", " << y;
  for (int x = 0; x < 300; ++x) {
    // One blank row on each side pins the hint's height: with h = 50 it fills rows 80 to 142, and
    // rows 79 and 143 stay background.
    EXPECT_EQ(device.PixelAt(x, h + 29), kBackground) << x;
    EXPECT_EQ(device.PixelAt(x, h + 93), kBackground) << x;
  }
}

TEST(DocumentDrawingTest, ImageFrameCaptionAndHintOfA100By50Image) {
  testing::TempDir dir;
  testing::Rows rows(50, std::vector<testing::Rgb>(100));
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) rows[y][x] = PatternAt(x, y);
  const std::string path = testing::WriteBmp24(dir / "scan 01.bmp", rows);
  testing::CapturingServices services;
  CPeltraDoc doc(services);
  doc.SelectImage(path);

  RasterDevice device(400, 200, kBackground);
  doc.DrawImage(device);

  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) {
      const testing::Rgb c = PatternAt(x, y);
      ASSERT_EQ(device.PixelAt(x, y), MakePixelColor(c.r, c.g, c.b)) << x << ", " << y;
    }
  for (int y = 0; y < 50; ++y) EXPECT_EQ(device.PixelAt(100, y), kBlack) << "frame column, row " << y;
  // The frame row starts at column 1, so (0, 50) stays background, while the corner (100, 50)
  // belongs to it.
  for (int x = 1; x <= 100; ++x) EXPECT_EQ(device.PixelAt(x, 50), kBlack) << "frame row, column " << x;
  EXPECT_EQ(device.PixelAt(0, 50), kBackground);
  for (int y = 0; y <= 51; ++y) EXPECT_EQ(device.PixelAt(101, y), kBackground) << y;
  for (int x = 0; x <= 101; ++x) EXPECT_EQ(device.PixelAt(x, 51), kBackground) << x;

  ExpectCaptionAndHint(device, 50, "FileName:" + path + "  Dimension:100x50");
  EXPECT_EQ(doc.Caption().substr(doc.Caption().size() - 16), "Dimension:100x50");
}

TEST(DocumentDrawingTest, ANewDocumentDrawsCaptionAndHintOnly) {
  testing::CapturingServices services;
  CPeltraDoc doc(services);
  RasterDevice device(300, 100, kBackground);
  doc.DrawImage(device);
  // The captions start at y = 5 and 6, inside this area, so they may show in TextCalls() but not
  // as pixels.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 300; ++x) ASSERT_EQ(device.PixelAt(x, y), kBackground) << x << ", " << y;
  ExpectCaptionAndHint(device, 0, "FileName:  Dimension:0x0");
}

TEST(DocumentDrawingTest, ARefusedFileShowsTheErrorPictureUnderItsName) {
  testing::TempDir dir;
  const std::string path = dir / "palette.bmp";
  testing::WriteFile(path, testing::Bmp8Bytes());
  testing::CapturingServices services;
  CPeltraDoc doc(services);
  doc.SelectImage(path);

  RasterDevice device(300, 160, kBackground);
  doc.DrawImage(device);
  CDibImage error;
  ASSERT_EQ(error.LoadResourceBitmap(IDB_INCOMPATIBLE), 1);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 287; ++x) ASSERT_EQ(device.PixelAt(x, y), error.GetPixel(x, y)) << x << ", " << y;
  // The error picture is framed like an ordinary image: its columns end at 286 and the frame
  // follows at 287.
  EXPECT_EQ(device.PixelAt(287, 0), kBlack);
  ExpectCaptionAndHint(device, 50, "FileName:" + path + "  Dimension:287x50");
}

}  // namespace
}  // namespace spotwise
