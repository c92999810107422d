/*
 * Turns the raw bytes of BMP headers and colour entries into structs and back. Each Decode
 * function picks its fields at fixed offsets through the small readers, and its Encode counterpart
 * puts them at the same offsets, so an offset changed on one side must change on the other. No
 * field value is checked on the way.
 */
#include "platform/bmp_structs.h"

namespace spotwise {
namespace {

// The low byte comes first: 0x42, 0x4d gives 0x4d42, which is kBmpMagic.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift; as an int, a top byte of 0x80 or more would
// be shifted into the sign bit.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The conversion keeps the bit pattern: -2 is stored as fe ff ff ff, which I32 reads back as -2.
void PutI32(std::uint8_t* p, std::int32_t v) { PutU32(p, static_cast<std::uint32_t>(v)); }

}  // namespace

BitmapFileHeader DecodeFileHeader(std::span<const std::uint8_t, BitmapFileHeader::kSize> bytes) {
  const std::uint8_t* p = bytes.data();
  BitmapFileHeader h;
  h.bfType = U16(p + 0);
  // At offset 2 this field is unaligned, which reading byte by byte allows.
  h.bfSize = U32(p + 2);
  h.bfReserved1 = U16(p + 6);
  h.bfReserved2 = U16(p + 8);
  h.bfOffBits = U32(p + 10);
  return h;
}

BitmapInfoHeader DecodeInfoHeader(std::span<const std::uint8_t, BitmapInfoHeader::kSize> bytes) {
  const std::uint8_t* p = bytes.data();
  BitmapInfoHeader h;
  h.biSize = U32(p + 0);
  h.biWidth = I32(p + 4);
  h.biHeight = I32(p + 8);
  h.biPlanes = U16(p + 12);
  h.biBitCount = U16(p + 14);
  h.biCompression = U32(p + 16);
  h.biSizeImage = U32(p + 20);
  h.biXPelsPerMeter = I32(p + 24);
  h.biYPelsPerMeter = I32(p + 28);
  h.biClrUsed = U32(p + 32);
  h.biClrImportant = U32(p + 36);
  return h;
}

RgbQuad DecodeRgbQuad(std::span<const std::uint8_t, RgbQuad::kSize> bytes) {
  // Relies on RgbQuad declaring its members in the stored order: blue, green, red, reserved.
  return RgbQuad{bytes[0], bytes[1], bytes[2], bytes[3]};
}

void EncodeFileHeader(const BitmapFileHeader& h, std::span<std::uint8_t, BitmapFileHeader::kSize> out) {
  std::uint8_t* p = out.data();
  PutU16(p + 0, h.bfType);
  PutU32(p + 2, h.bfSize);
  PutU16(p + 6, h.bfReserved1);
  PutU16(p + 8, h.bfReserved2);
  PutU32(p + 10, h.bfOffBits);
}

void EncodeInfoHeader(const BitmapInfoHeader& h, std::span<std::uint8_t, BitmapInfoHeader::kSize> out) {
  std::uint8_t* p = out.data();
  PutU32(p + 0, h.biSize);
  PutI32(p + 4, h.biWidth);
  PutI32(p + 8, h.biHeight);
  PutU16(p + 12, h.biPlanes);
  PutU16(p + 14, h.biBitCount);
  PutU32(p + 16, h.biCompression);
  PutU32(p + 20, h.biSizeImage);
  PutI32(p + 24, h.biXPelsPerMeter);
  PutI32(p + 28, h.biYPelsPerMeter);
  PutU32(p + 32, h.biClrUsed);
  PutU32(p + 36, h.biClrImportant);
}

void EncodeRgbQuad(const RgbQuad& q, std::span<std::uint8_t, RgbQuad::kSize> out) {
  out[0] = q.rgbBlue;
  out[1] = q.rgbGreen;
  out[2] = q.rgbRed;
  out[3] = q.rgbReserved;
}

}  // namespace spotwise
