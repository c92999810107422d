// Reading BMP files: what loads, what is refused, and that a refusal leaves
// the image held before untouched.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "bmp_loading.h"
#include "image/dib_image.h"

namespace spotwise {
namespace {

using testing::Bmp24;
using testing::BmpParts;
using testing::BuildBmp;
using testing::Load;
using testing::Put16;
using testing::Put32;
using testing::Rgb;
using testing::Valid2x2;
namespace field = testing::field;

// The refusals of a file's headers and sizes, in one table: each row changes
// a valid 2 x 2 file and names the reason the reader must give. Fields are set at their
// edges (0, 1 past the limit, INT32_MIN, 0xffffffff); sizes whose arithmetic
// overflows 32 bits come out refused, not wrapped.
using BmpRefusalTest = testing::KeepsPreviousImage;

TEST_F(BmpRefusalTest, EveryRefusalSaysWhyAndKeepsTheImageHeldBefore) {
  using Bytes = std::vector<std::uint8_t>;
  struct Row {
    std::string name;
    std::function<void(Bytes&)> change;
    LoadFailure why;
  };
  auto set16 = [](std::size_t at, std::uint16_t v) { return [=](Bytes& b) { Put16(b, at, v); }; };
  auto set32 = [](std::size_t at, std::uint32_t v) { return [=](Bytes& b) { Put32(b, at, v); }; };
  auto size = [](std::int32_t width, std::int32_t height, std::uint16_t bits = 24) {
    return [=](Bytes& b) {
      Put32(b, field::kBiWidth, static_cast<std::uint32_t>(width));
      Put32(b, field::kBiHeight, static_cast<std::uint32_t>(height));
      Put16(b, field::kBiBitCount, bits);
    };
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  std::vector<Row> rows = {
      {"magic BA", [](Bytes& b) { b[1] = 'A'; }, LoadFailure::kNotBmp},
      {"magic MB", [](Bytes& b) { b[0] = 'M'; b[1] = 'B'; }, LoadFailure::kNotBmp},
      {"magic bm", [](Bytes& b) { b[0] = 'b'; b[1] = 'm'; }, LoadFailure::kNotBmp},
      {"magic zero", [](Bytes& b) { b[0] = b[1] = 0; }, LoadFailure::kNotBmp},
      {"bfSize below bfOffBits", set32(field::kBfSize, 53), LoadFailure::kBadPixelOffset},
      {"bfSize 0, bfOffBits 54", set32(field::kBfSize, 0), LoadFailure::kBadPixelOffset},
      {"bfOffBits 0xffffffff", set32(field::kBfOffBits, 0xffffffff), LoadFailure::kBadPixelOffset},
      {"bfOffBits and bfSize 0xffffffff",
       [](Bytes& b) { Put32(b, field::kBfOffBits, 0xffffffff); Put32(b, field::kBfSize, 0xffffffff); },
       LoadFailure::kShortPixelData},
      {"bfOffBits past the end", [](Bytes& b) { Put32(b, field::kBfOffBits, 1000); Put32(b, field::kBfSize, 1016); },
       LoadFailure::kShortPixelData},
      {"bfSize claims more than the file",
       [](Bytes& b) { Put32(b, field::kBfSize, static_cast<std::uint32_t>(b.size() + 1)); }, LoadFailure::kShortPixelData},
      {"bfSize 0xffffffff on a short body", set32(field::kBfSize, 0xffffffff), LoadFailure::kShortPixelData},
      {"pixels one byte short", [](Bytes& b) { b.resize(b.size() - 3); }, LoadFailure::kShortPixelData},
      {"8-bit colour table cut short", [](Bytes& b) { Put16(b, field::kBiBitCount, 8); b.resize(54 + 1000); },
       LoadFailure::kShortColorTable},
      {"width 0", size(0, 2), LoadFailure::kUnsupportedLayout},
      {"width -1", size(-1, 2), LoadFailure::kUnsupportedLayout},
      {"width INT32_MIN", size(kMin, 2), LoadFailure::kUnsupportedLayout},
      {"width 2^31-1", size(kMax, 2), LoadFailure::kUnsupportedLayout},
      {"height 0", size(2, 0), LoadFailure::kUnsupportedLayout},
      {"height INT32_MIN", size(2, kMin), LoadFailure::kUnsupportedLayout},
      {"height 2^31-1", size(2, kMax), LoadFailure::kUnsupportedLayout},
      {"height -(2^31-1), top-down", size(2, -kMax), LoadFailure::kUnsupportedLayout},
      {"65536 x 32768 is 2^31 pixels", size(65536, 32768), LoadFailure::kUnsupportedLayout},
      {"46341 x 46341 just over 2^31-1 pixels", size(46341, 46341), LoadFailure::kUnsupportedLayout},
      {"30000 x 30000 over a tiny body", size(30000, 30000), LoadFailure::kUnsupportedLayout},
      // Holdable, but the file lacks the bytes.
      {"20000 x 20000 over a tiny body", size(20000, 20000), LoadFailure::kShortPixelData},
      // Fits the pixel limit but not the block limit.
      {"2^31-1 x 1 at 24 bits: 6 GiB row", size(kMax, 1), LoadFailure::kUnsupportedLayout},
      {"2^31-1 x 1 at 32 bits: stride above 2^32", size(kMax, 1, 32), LoadFailure::kUnsupportedLayout},
      // width * 32 + 31 wraps to 31 in 32-bit arithmetic, which would give a
      // stride of 0; in 64 bits it is a 512 MiB row the file does not hold.
      {"2^27 x 1 at 32 bits: 32-bit stride wraps to 0", size(1 << 27, 1, 32), LoadFailure::kShortPixelData},
      {"2^27 x 16 at 32 bits: 8 GiB block", size(1 << 27, 16, 32), LoadFailure::kUnsupportedLayout},
      {"65535 x 32767 at 1 bit: holdable, file too short", size(65535, 32767, 1), LoadFailure::kShortPixelData},
  };
  // Cut anywhere in the headers.
  for (std::size_t length = 0; length <= 53; ++length) {
    rows.push_back({"cut to " + std::to_string(length) + " bytes", [length](Bytes& b) { b.resize(length); },
                    length < 14 ? LoadFailure::kShortFileHeader : LoadFailure::kShortInfoHeader});
  }
  for (std::uint32_t biSize : {12u, 64u, 108u, 124u, 0xffffffffu}) {
    rows.push_back({"biSize " + std::to_string(biSize), set32(field::kBiSize, biSize), LoadFailure::kUnsupportedHeader});
  }
  for (std::uint16_t bits : {0, 2, 3, 7, 64, 65535}) {
    rows.push_back({"bit count " + std::to_string(bits), set16(field::kBiBitCount, bits), LoadFailure::kUnsupportedLayout});
  }
  for (std::uint32_t compression : {1u, 2u, 3u, 4u, 5u, 6u, 0xffffffffu}) {  // 1 is RLE8
    rows.push_back({"compression " + std::to_string(compression), set32(field::kBiCompression, compression),
                    LoadFailure::kUnsupportedLayout});
  }

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HoldPrevious();  // afresh, so a row that wrongly loads fails alone
    Bytes bytes = Valid2x2();
    row.change(bytes);
    ExpectRefused(bytes, row.why);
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
  EXPECT_EQ(image.GetPixel(1, 0), MakePixelColor(0, 255, 0));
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
