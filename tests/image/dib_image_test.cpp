/*
 * Checks the size arithmetic of an image and how long its pixels and palette live. Images are
 * filled either by loading a built BMP or by handing CreateFromHeader a header and raw bytes, then
 * emptied with Release or by a failed create. Release lets go of the pixel block but leaves the
 * palette, and the block itself stays alive for as long as someone holds its shared owner.
 */
#include "image/dib_image.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bmp_loading.h"

namespace spotwise {
namespace {

// Rows are padded to whole 4-byte words: 5 pixels of 24 bits take 15 bytes and become 16, and 287
// take 861 and become 864.
TEST(DibImageTest, StrideAndColourTableSizes) {
  const std::pair<int, std::int64_t> at24[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {287, 864}};
  for (auto [width, stride] : at24) EXPECT_EQ(BytesPerLine(width, 24), stride) << width;
  // Up to 32 one-bit pixels share a single word; the 33rd opens a second one.
  for (int width = 1; width <= 32; ++width) EXPECT_EQ(BytesPerLine(width, 1), 4) << width;
  EXPECT_EQ(BytesPerLine(33, 1), 8);
  // Large enough to overflow 32-bit arithmetic.
  EXPECT_EQ(BytesPerLine(INT32_MAX, 32), 4LL * INT32_MAX);

  // Depths 1, 4 and 8 give 2 to the power of the depth. Others give 0, even 3, which is not
  // counted as 8 entries.
  const std::pair<unsigned, int> entries[] = {{0, 0}, {1, 2}, {4, 16}, {8, 256}, {16, 0}, {24, 0}, {32, 0}, {3, 0}};
  for (auto [bits, n] : entries) EXPECT_EQ(NumColorEntries(bits), n) << bits;
}

TEST(DibImageTest, ANewImageIsEmpty) {
  CDibImage image;
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  EXPECT_EQ(image.BitCount(), 0);
  EXPECT_EQ(image.Bits(), nullptr);
  EXPECT_FALSE(image.GetPalette().HasPalette());
}

TEST(DibImageTest, ReleaseEmptiesTheImageAndKeepsThePalette) {
  testing::BmpParts indexed;
  indexed.info.biBitCount = 8;
  for (int i = 0; i < 256; ++i) indexed.colors.push_back(RgbQuad{static_cast<std::uint8_t>(i), 1, 2, 0});
  indexed.pixels.assign(4, 9);
  CDibImage image;
  ASSERT_EQ(testing::Load(image, testing::BuildBmp(indexed)), 1);
  // A copy, taken before Release, so that the comparison below does not look at the same vector
  // twice.
  const std::vector<PaletteEntry> palette = image.GetPalette().Entries();
  image.Release();
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  EXPECT_EQ(image.BitCount(), 0);
  EXPECT_EQ(image.Bits(), nullptr);
  EXPECT_EQ(image.GetPixel(0, 0), 0u);
  EXPECT_EQ(image.GetPalette().Entries(), palette);
  image.Release();  // twice is harmless
  EXPECT_EQ(image.Bits(), nullptr);
}

TEST(DibImageTest, ThePixelBlockOutlivesTheImageWhileItIsHeld) {
  // A window's search reads the pixels on a thread while the image may be
  // replaced: what it holds stays readable and unchanged until it lets go
  // (under AddressSanitizer a freed block would be reported here).
  BitmapInfo info{};
  info.bmiHeader = BitmapInfoHeader{40, 2, 2, 1, 24, 0, 0, 0, 0, 0, 0};
  const std::uint8_t pixels[16] = {1, 2, 3, 0, 0, 0, 0, 0, 4, 5, 6};
  CDibImage image;
  ASSERT_EQ(image.CreateFromHeader(&info, pixels, sizeof pixels), 1);
  // This plain pointer keeps nothing alive; the owner taken next does. Once the owner is reset,
  // the pointer must not be read again.
  const std::uint8_t* bits = image.Bits();
  std::shared_ptr<const void> owner = image.PixelBlockOwner();
  ASSERT_NE(owner, nullptr);
  image.Release();
  ASSERT_EQ(image.CreateFromHeader(&info, pixels + 8, 8), 1);  // another image in its place
  // The old block is still allocated at this point, so the new one cannot be given the same
  // address.
  EXPECT_NE(image.Bits(), bits);
  EXPECT_EQ(std::vector<std::uint8_t>(bits, bits + 11), std::vector<std::uint8_t>(pixels, pixels + 11));
  owner.reset();
  image.Release();
  EXPECT_EQ(image.PixelBlockOwner(), nullptr);
}

TEST(DibImageTest, CreateFromHeaderCopiesNoMoreThanGivenOrHeld) {
  BitmapInfo info{};
  info.bmiHeader = BitmapInfoHeader{40, 2, 2, 1, 24, 0, 0, 0, 0, 0, 0};
  const std::uint8_t pixels[16] = {1, 2, 3, 0, 0, 0, 0, 0, 4, 5, 6};
  CDibImage image;
  // Two 24-bit pixels make a stride of 8, so 11 bytes cover the bottom row and the first pixel of
  // the top row. Pixel (1, 0) starts at 8 + 3 = 11, the first byte not given.
  ASSERT_EQ(image.CreateFromHeader(&info, pixels, 11), 1);
  EXPECT_EQ(image.GetPixel(0, 1), MakePixelColor(3, 2, 1));
  EXPECT_EQ(image.GetPixel(0, 0), MakePixelColor(6, 5, 4));
  EXPECT_EQ(image.GetPixel(1, 0), 0u);  // beyond the given length: zero
  EXPECT_TRUE(image.GetPalette().HasPalette());

  EXPECT_EQ(image.CreateFromHeader(nullptr, pixels, 16), 0);
  EXPECT_EQ(image.Width(), 0);  // a failure leaves the image empty

  // The header is otherwise the one accepted above, so the depth of 3 is what causes the refusal.
  info.bmiHeader.biBitCount = 3;
  ASSERT_EQ(image.CreateFromHeader(&info, pixels, 16), 0);
  EXPECT_EQ(image.Bits(), nullptr);
}

}  // namespace
}  // namespace spotwise
