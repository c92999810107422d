/*
 * Checks the BMP header decoders against hand-laid bytes, then encodes an info header and decodes
 * it again. The fixed bytes pin the decoder's offsets, which a round trip alone could not, since
 * an encoder and decoder sharing one mistake would still agree.
 */
#include "platform/bmp_structs.h"

#include <gtest/gtest.h>

namespace spotwise {
namespace {

TEST(BmpStructsTest, DecodesEachFieldLittleEndianAtItsOffset) {
  // The reserved bytes all differ, so a swapped byte order or shifted offset shows: 0x11, 0x22
  // must read as 0x2211.
  const std::uint8_t file[14] = {'B', 'M', 0x36, 0x01, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x36, 0, 0, 0};
  const BitmapFileHeader f = DecodeFileHeader(std::span<const std::uint8_t, 14>(file));
  EXPECT_EQ(f.bfType, kBmpMagic);
  EXPECT_EQ(f.bfSize, 0x136u);
  EXPECT_EQ(f.bfReserved1, 0x2211);
  EXPECT_EQ(f.bfReserved2, 0x4433);
  EXPECT_EQ(f.bfOffBits, 54u);

  std::uint8_t info[40] = {};
  info[0] = 40;
  info[4] = 0xff, info[5] = 0xff, info[6] = 0xff, info[7] = 0xff;  // width -1
  info[8] = 0x00, info[9] = 0x00, info[10] = 0x00, info[11] = 0x80;  // height INT32_MIN
  info[14] = 24;
  info[16] = 3;
  // The low byte is zero, so the value rests on the second: 0x01 * 256 = 256.
  info[32] = 0x00, info[33] = 0x01;  // biClrUsed 256
  const BitmapInfoHeader h = DecodeInfoHeader(std::span<const std::uint8_t, 40>(info));
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, -1);
  EXPECT_EQ(h.biHeight, INT32_MIN);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biCompression, 3u);
  EXPECT_EQ(h.biClrUsed, 256u);
}

TEST(BmpStructsTest, EncodingRoundTrips) {
  BitmapInfoHeader h{40, 287, -63, 1, 24, 0, 54243, 2835, -2835, 7, 9};
  std::uint8_t bytes[40];
  EncodeInfoHeader(h, std::span<std::uint8_t, 40>(bytes));
  const BitmapInfoHeader back = DecodeInfoHeader(std::span<const std::uint8_t, 40>(bytes));
  EXPECT_EQ(back.biWidth, 287);
  EXPECT_EQ(back.biHeight, -63);
  EXPECT_EQ(back.biSizeImage, 54243u);
  EXPECT_EQ(back.biYPelsPerMeter, -2835);
  EXPECT_EQ(back.biClrImportant, 9u);
  // The span views a temporary array that lives only until this statement ends, so decoding must
  // happen within it.
  const RgbQuad q = DecodeRgbQuad(std::span<const std::uint8_t, 4>(std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(q, (RgbQuad{1, 2, 3, 4}));
}

}  // namespace
}  // namespace spotwise
