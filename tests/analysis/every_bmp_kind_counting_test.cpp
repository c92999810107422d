// Counting images read as every BMP kind: a palette image by its indices
// must give exactly what its pixels' colours give, one by one; with the
// switch off such files are refused with their reason, as before.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "analysis/counting/palette_tally.h"
#include "analysis/document/peltra_doc.h"
#include "capturing_services.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::BmpParts;
using testing::BuildBmp;

// A random palette picture whose table repeats colours, so entries of one
// colour must merge.
BmpParts RandomPalette(unsigned bits, int width, int height, std::mt19937& rng) {
  BmpParts parts;
  parts.info.biBitCount = static_cast<std::uint16_t>(bits);
  parts.info.biWidth = width;
  parts.info.biHeight = height;
  const int entries = 1 << bits;
  for (int i = 0; i < entries; ++i) {
    const auto v = static_cast<std::uint8_t>(rng() % 5 * 50);
    parts.colors.push_back(RgbQuad{v, static_cast<std::uint8_t>(i % 3), 7, 0});
  }
  const auto stride = static_cast<std::size_t>(BytesPerLine(width, bits));
  for (std::size_t i = 0; i < stride * static_cast<std::size_t>(height); ++i)
    parts.pixels.push_back(static_cast<std::uint8_t>(rng()));  // padding too: it must not count
  return parts;
}

TEST(EveryBmpKindCountingTest, PaletteTallyEqualsCountingEachPixelsColour) {
  std::mt19937 rng(7);
  for (unsigned bits : {1u, 4u, 8u}) {
    for (int width : {1, 2, 3, 7, 8, 9, 33}) {
      SCOPED_TRACE(std::to_string(bits) + "-bit, width " + std::to_string(width));
      MemoryStream stream(BuildBmp(RandomPalette(bits, width, 5, rng)));
      CDibImage image;
      ASSERT_EQ(image.LoadFromStream(stream, ImageKinds::kEveryBmp), 1);
      std::map<PixelColor, std::int32_t> expected;
      for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) ++expected[image.ColorAt(x, y)];
      const DibLayout& layout = image.Layout();
      const auto& table = image.Info()->bmiColors;
      const PaletteRows rows{image.Bits(), image.Width(), image.Height(), layout.stride, bits,
                             std::span<const RgbQuad>(table.data(), std::size_t{1} << bits)};
      std::vector<ColorHistogram::Entry> want;
      for (const auto& [color, count] : expected) want.push_back({color, count});
      EXPECT_EQ(TallyPaletteRows(rows), want);
    }
  }
}

// A large palette image counted by bands on several threads: the counts
// of one thread, for every depth and widths that end inside a byte.
TEST(EveryBmpKindCountingTest, PaletteTallyOnThreadsEqualsOneThread) {
  std::mt19937 rng(11);
  const struct {
    unsigned bits;
    std::int32_t width, height;
  } cases[] = {{8, 2048, 2049}, {4, 2049, 2048}, {1, 2051, 2048}, {8, 1 << 22, 1}};
  static_assert(std::int64_t{2048} * 2048 >= 2 * kPalettePixelsPerThread);
  for (const auto& c : cases) {
    const BmpParts parts = RandomPalette(c.bits, c.width, c.height, rng);
    const PaletteRows rows{parts.pixels.data(), c.width, c.height, BytesPerLine(c.width, c.bits), c.bits,
                           std::span<const RgbQuad>(parts.colors.data(), parts.colors.size())};
    const std::vector<ColorHistogram::Entry> one = TallyPaletteRows(rows);
    std::int64_t total = 0;
    for (const auto& entry : one) total += entry.count;
    EXPECT_EQ(total, std::int64_t{c.width} * c.height) << c.bits << "-bit";
    for (int threads : {2, 3, 8}) EXPECT_EQ(TallyPaletteRows(rows, threads), one) << c.bits << "-bit, " << threads;
  }
}

class EveryBmpKindDocumentTest : public ::testing::Test {
 protected:
  // 3 x 2, top row first: indices 0 1 2 / 2 2 3, where entries 2 and 3 are
  // both blue.
  std::string WritePalette() {
    BmpParts parts;
    parts.info.biBitCount = 8;
    parts.info.biWidth = 3;
    parts.info.biHeight = 2;
    parts.info.biClrUsed = 4;
    parts.colors = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}};
    parts.pixels = {2, 2, 3, 0, 0, 1, 2, 0};
    const std::string path = dir / "palette.bmp";
    testing::WriteFile(path, BuildBmp(parts));
    return path;
  }

  testing::CapturingServices services;
  CPeltraDoc doc{services};
  testing::TempDir dir;
};

TEST_F(EveryBmpKindDocumentTest, APaletteImageIsCountedByItsColoursWhenAsked) {
  const std::string path = WritePalette();
  doc.SetReadEveryBmpKind(true);
  doc.SelectImage(path);
  ASSERT_FALSE(doc.CurrentImageRefused());
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(doc.m_width, 3);
  EXPECT_EQ(doc.CountColorAt(2, 1), 4);  // blue: two entries, four pixels
  EXPECT_EQ(doc.CountColorAt(0, 0), 1);
  EXPECT_EQ(doc.CountColorAt(3, 0), 0);
  ColorHistogram histogram;
  doc.BuildHistogram(histogram, services);
  EXPECT_EQ(histogram.entries(), (std::vector<ColorHistogram::Entry>{
                                     {MakePixelColor(255, 0, 0), 1}, {MakePixelColor(0, 255, 0), 1},
                                     {MakePixelColor(0, 0, 255), 4}}));
}

TEST_F(EveryBmpKindDocumentTest, OffItIsRefusedWithItsReasonAndTheErrorPicture) {
  const std::string path = WritePalette();
  doc.SelectImage(path);
  EXPECT_TRUE(doc.CurrentImageRefused());
  EXPECT_EQ(services.messages, std::vector<std::string>{"Non compatible Bitmap\n" + path});
  EXPECT_EQ(services.refusalReasons, std::vector<std::string>{"8-bit palette (every kind reads it)"});
  EXPECT_EQ(doc.m_width, 287);
  ColorHistogram histogram;
  doc.BuildHistogram(histogram, services);
  std::int64_t pixels = 0;
  for (const auto& entry : histogram) pixels += entry.count;
  EXPECT_EQ(pixels, testing::kErrorPicturePixels);

  // The report is the same on one thread and on several, the switch passed on.
  doc.SetReadEveryBmpKind(true);
  doc.AddImageFile(path);
  doc.AddImageFile(testing::WriteBmp24(dir / "rgb.bmp", {{testing::kRed}}));
  ASSERT_TRUE(doc.WriteReport(dir / "one.txt", 1));
  ASSERT_TRUE(doc.WriteReport(dir / "two.txt", 2));
  const std::string one = testing::ReadFile(dir / "one.txt");
  EXPECT_EQ(one, testing::ReadFile(dir / "two.txt"));
  EXPECT_NE(one.find(path + "\r\nRGB=255+0+0\t1\r\nRGB=0+255+0\t1\r\nRGB=0+0+255\t4\r\n"), std::string::npos) << one;
}

TEST_F(EveryBmpKindDocumentTest, AColourMaskWithGapsIsRefusedWithWhatItIs) {
  // 16 bits through masks, the red one with a bit apart from its run. The
  // masks follow the 40-byte header where a table would.
  BmpParts parts;
  parts.info.biBitCount = 16;
  parts.info.biCompression = kBiBitfields;
  parts.colors = {{0x01, 0x7c, 0, 0}, {0xe0, 0x03, 0, 0}, {0x1f, 0x00, 0, 0}};  // 0x7c01, 0x03e0, 0x001f
  parts.pixels = {0x1f, 0x7c, 0, 0};
  const std::string path = dir / "gaps.bmp";
  testing::WriteFile(path, BuildBmp(parts));
  doc.SetReadEveryBmpKind(true);
  doc.SelectImage(path);
  EXPECT_TRUE(doc.CurrentImageRefused());
  EXPECT_EQ(doc.m_image.LastLoadFailure(), LoadFailure::kMaskWithGaps);
  // Off, it is named by its kind, and the switch would not read it either.
  doc.SetReadEveryBmpKind(false);
  doc.SelectImage(path);
  EXPECT_EQ(services.refusalReasons, (std::vector<std::string>{"colour mask with gaps", "16-bit with masks"}));
  EXPECT_EQ(doc.m_width, 287);
}

TEST_F(EveryBmpKindDocumentTest, AKindItRefusesIsRefusedBeforeItsPixelsAreRead) {
  // A sparse file of a few kilobytes on disk that holds all 715 MB of the
  // 26000 x 27500 8-bit pixels it declares: refused from its headers, its
  // pixels never read nor allocated.
  BmpParts parts;
  parts.info.biBitCount = 8;
  parts.info.biWidth = 26000;
  parts.info.biHeight = 27500;
  parts.colors.assign(256, RgbQuad{});
  parts.autoSizes = false;
  parts.file.bfOffBits = 14 + 40 + 1024;
  parts.file.bfSize = parts.file.bfOffBits + 26000u * 27500u;
  const std::string path = dir / "sparse.bmp";
  testing::WriteFile(path, BuildBmp(parts));
  std::filesystem::resize_file(path, parts.file.bfSize);
  doc.SelectImage(path);
  EXPECT_TRUE(doc.CurrentImageRefused());
  EXPECT_EQ(doc.m_image.LastLoadFailure(), LoadFailure::kOtherKind);
  EXPECT_EQ(services.refusalReasons, std::vector<std::string>{"8-bit palette (every kind reads it)"});
  EXPECT_EQ(doc.m_width, 287);  // the error picture, as before
}

}  // namespace
}  // namespace spotwise
