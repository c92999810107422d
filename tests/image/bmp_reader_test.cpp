// Reading BMP files: what loads, what is refused, and that a refusal leaves
// the image held before untouched.

#include <gtest/gtest.h>

#include <cstring>

#include "bmp_builder.h"
#include "image/dib_image.h"

namespace spotwise {
namespace {

using testing::Bmp24;
using testing::BmpParts;
using testing::BuildBmp;
using testing::Rgb;

int Load(CDibImage& image, const std::vector<std::uint8_t>& bytes) {
  MemoryStream stream(bytes);
  return image.LoadFromStream(stream);
}

// A 3 x 2 image loaded first, so each refusal can be seen to keep it.
void LoadPrevious(CDibImage& image) {
  ASSERT_EQ(Load(image, BuildBmp(Bmp24({{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}}))), 1);
}

std::vector<std::uint8_t> Valid2x2() { return BuildBmp(Bmp24({{{255, 0, 0}, {255, 0, 0}}, {{0, 0, 255}, {255, 255, 255}}})); }

TEST(BmpReaderTest, RefusalsKeepTheImageHeldBefore) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    LoadFailure why;
  };
  std::vector<Case> cases;
  auto with = [](auto change) {
    std::vector<std::uint8_t> bytes = Valid2x2();
    change(bytes);
    return bytes;
  };
  auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto put16 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  cases.push_back({"empty file", {}, LoadFailure::kShortFileHeader});
  cases.push_back({"13 bytes", with([](auto& b) { b.resize(13); }), LoadFailure::kShortFileHeader});
  cases.push_back({"magic BA", with([](auto& b) { b[1] = 'A'; }), LoadFailure::kNotBmp});
  cases.push_back({"53 bytes", with([](auto& b) { b.resize(53); }), LoadFailure::kShortInfoHeader});
  for (std::uint32_t size : {12u, 64u, 108u, 124u, 0xffffffffu}) {
    cases.push_back({"biSize", with([&](auto& b) { put32(b, 14, size); }), LoadFailure::kUnsupportedHeader});
  }
  cases.push_back({"bfSize below bfOffBits", with([&](auto& b) { put32(b, 2, 53); }), LoadFailure::kBadPixelOffset});
  cases.push_back({"pixels one byte short", with([](auto& b) { b.resize(b.size() - 3); }), LoadFailure::kShortPixelData});
  cases.push_back({"bfSize claims more than the file",
                   with([&](auto& b) { put32(b, 2, static_cast<std::uint32_t>(b.size() + 1)); }),
                   LoadFailure::kShortPixelData});
  cases.push_back({"bfOffBits past the end", with([&](auto& b) { put32(b, 10, 1000); put32(b, 2, 1016); }),
                   LoadFailure::kShortPixelData});
  cases.push_back({"bfSize 0xffffffff on a short body", with([&](auto& b) { put32(b, 2, 0xffffffff); }),
                   LoadFailure::kShortPixelData});
  cases.push_back({"8-bit colour table cut short", with([&](auto& b) { put16(b, 28, 8); b.resize(54 + 1000); }),
                   LoadFailure::kShortColorTable});
  cases.push_back({"width 0", with([&](auto& b) { put32(b, 18, 0); }), LoadFailure::kUnsupportedLayout});
  cases.push_back({"width -1", with([&](auto& b) { put32(b, 18, 0xffffffff); }), LoadFailure::kUnsupportedLayout});
  cases.push_back({"height 0", with([&](auto& b) { put32(b, 22, 0); }), LoadFailure::kUnsupportedLayout});
  cases.push_back({"height INT32_MIN", with([&](auto& b) { put32(b, 22, 0x80000000); }), LoadFailure::kUnsupportedLayout});
  cases.push_back({"bit count 2", with([&](auto& b) { put16(b, 28, 2); }), LoadFailure::kUnsupportedLayout});
  cases.push_back({"RLE8 compression", with([&](auto& b) { put32(b, 30, 1); }), LoadFailure::kUnsupportedLayout});
  cases.push_back({"30000 x 30000 over a tiny body",
                   with([&](auto& b) { put32(b, 18, 30000); put32(b, 22, 30000); }), LoadFailure::kUnsupportedLayout});
  cases.push_back({"20000 x 20000 over a tiny body",  // holdable, but the file lacks the bytes
                   with([&](auto& b) { put32(b, 18, 20000); put32(b, 22, 20000); }), LoadFailure::kShortPixelData});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDibImage image;
    LoadPrevious(image);
    const PixelColor before = image.GetPixel(2, 1);
    EXPECT_EQ(Load(image, c.bytes), 0);
    EXPECT_EQ(image.LastLoadFailure(), c.why);
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
    EXPECT_EQ(image.BitCount(), 24);
    EXPECT_EQ(image.GetPixel(2, 1), before);
  }
}

TEST(BmpReaderTest, PacksPixelsAsRedGreenBlueFromTheTopRow) {
  BmpParts one;
  one.info.biWidth = 1;
  one.info.biHeight = 1;
  one.pixels = {10, 20, 30, 0};
  CDibImage image;
  ASSERT_EQ(Load(image, BuildBmp(one)), 1);
  EXPECT_EQ(image.GetPixel(0, 0), 30u | 20u << 8 | 10u << 16);

  ASSERT_EQ(Load(image, Valid2x2()), 1);
  EXPECT_EQ(image.PixelOffset(0, 0), 8);  // the top row is the second row of the block
  EXPECT_EQ(image.PixelOffset(0, 1), 0);
  EXPECT_EQ(image.GetPixel(0, 0), MakePixelColor(255, 0, 0));
  EXPECT_EQ(image.GetPixel(0, 1), MakePixelColor(0, 0, 255));
  EXPECT_EQ(image.GetPixel(1, 1), MakePixelColor(255, 255, 255));
}

TEST(BmpReaderTest, TopDownFilesAreHeldBottomUp) {
  const std::vector<std::vector<Rgb>> rows = {{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {{4, 4, 4}, {5, 5, 5}, {6, 6, 6}},
                                              {{7, 7, 7}, {8, 8, 8}, {9, 9, 9}}};
  CDibImage bottomUp, topDown;
  ASSERT_EQ(Load(bottomUp, BuildBmp(Bmp24(rows))), 1);
  ASSERT_EQ(Load(topDown, BuildBmp(Bmp24(rows, true))), 1);
  EXPECT_EQ(topDown.Height(), 3);
  EXPECT_EQ(std::memcmp(topDown.Bits(), bottomUp.Bits(), 36), 0);
  EXPECT_EQ(topDown.GetPixel(0, 0), MakePixelColor(1, 1, 1));
}

TEST(BmpReaderTest, PixelDataRulesForSizesGapsAndOffsets) {
  // Five pixels wide: stride 16, one padding byte per row that is never read.
  BmpParts five = Bmp24({{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}});
  five.pixels[15] = 0xee;
  CDibImage image;
  ASSERT_EQ(Load(image, BuildBmp(five)), 1);
  EXPECT_EQ(image.GetPixel(4, 0), MakePixelColor(5, 0, 0));

  // The last row's padding left out of the file, and bfSize equal to bfOffBits.
  BmpParts trimmed = five;
  trimmed.pixels.resize(15);
  std::vector<std::uint8_t> bytes = BuildBmp(trimmed);
  bytes[2] = 54;  // bfSize = bfOffBits: the bytes are there all the same
  bytes[3] = bytes[4] = bytes[5] = 0;
  ASSERT_EQ(Load(image, bytes), 1);
  EXPECT_EQ(image.GetPixel(4, 0), MakePixelColor(5, 0, 0));
  EXPECT_EQ(image.Info()->bmiHeader.biSizeImage, 16u);

  // Extra bytes after the block load; biSizeImage holds bfSize - bfOffBits.
  BmpParts extra = five;
  extra.pixels.resize(40, 0x77);
  extra.info.biSizeImage = 12345;  // the file's own value is never used
  ASSERT_EQ(Load(image, BuildBmp(extra)), 1);
  EXPECT_EQ(image.Info()->bmiHeader.biSizeImage, 40u);
  EXPECT_EQ(image.GetPixel(0, 0), MakePixelColor(1, 0, 0));

  // A gap between the header and bfOffBits is skipped.
  BmpParts gap = five;
  gap.gap = {0xaa, 0xbb, 0xcc};
  ASSERT_EQ(Load(image, BuildBmp(gap)), 1);
  EXPECT_EQ(image.GetPixel(2, 0), MakePixelColor(3, 0, 0));
}

TEST(BmpReaderTest, ReadsFromTheStreamsCurrentPosition) {
  std::vector<std::uint8_t> bytes(100, 0x55);
  const std::vector<std::uint8_t> bmp = Valid2x2();
  bytes.insert(bytes.end(), bmp.begin(), bmp.end());
  MemoryStream stream(bytes);
  stream.Seek(100);
  CDibImage image;
  ASSERT_EQ(image.LoadFromStream(stream), 1);
  EXPECT_EQ(image.GetPixel(1, 1), MakePixelColor(255, 255, 255));
}

TEST(BmpReaderTest, OtherDepthsLoadWithTheirPalettes) {
  BmpParts indexed;
  indexed.info.biBitCount = 8;
  indexed.info.biWidth = 2;
  for (int i = 0; i < 256; ++i) {
    indexed.colors.push_back(RgbQuad{static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(255 - i), 0});
  }
  indexed.pixels = {7, 9, 0, 0};
  CDibImage image;
  ASSERT_EQ(Load(image, BuildBmp(indexed)), 1);
  EXPECT_EQ(image.BitCount(), 8);
  EXPECT_EQ(image.GetPixel(1, 0), 0u);
  EXPECT_EQ(image.PixelOffset(1, 0), 0);
  ASSERT_EQ(image.GetPalette().Entries().size(), 256u);
  EXPECT_EQ(image.GetPalette().Entries()[7], (PaletteEntry{248, 0, 7, 0}));

  for (std::uint16_t bits : {16, 32}) {
    BmpParts wide;
    wide.info.biBitCount = bits;
    wide.pixels.assign(4, 0x11);
    ASSERT_EQ(Load(image, BuildBmp(wide)), 1) << bits;
    EXPECT_EQ(image.BitCount(), bits);
    EXPECT_EQ(image.GetPalette().Entries().size(), 256u);
    EXPECT_EQ(image.GetPalette().Entries()[16], (PaletteEntry{0, 0, 0, 0}));  // the colour cube starts
  }
}

TEST(BmpReaderTest, MissingFileIsRefused) {
  CDibImage image;
  EXPECT_EQ(image.LoadFromFile("/nonexistent/folder/x.bmp"), 0);
  EXPECT_EQ(image.LastLoadFailure(), LoadFailure::kCannotOpen);
  EXPECT_EQ(image.Width(), 0);
}

}  // namespace
}  // namespace spotwise
