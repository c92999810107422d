#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The structures of a Windows BMP file, decoded and encoded field by field in
// little-endian order, so nothing depends on the compiler's struct packing.

namespace spotwise {

inline constexpr std::uint16_t kBmpMagic = 0x4d42;  // the letters "BM"

// The values of biCompression.
inline constexpr std::uint32_t kBiRgb = 0;  // uncompressed
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitfields = 3;       // red, green and blue masks
inline constexpr std::uint32_t kBiJpeg = 4;            // a JPEG file inside
inline constexpr std::uint32_t kBiPng = 5;             // a PNG file inside
inline constexpr std::uint32_t kBiAlphaBitfields = 6;  // masks with alpha

// The OS/2 header: 16-bit width and height, no compression field.
inline constexpr std::uint32_t kCoreHeaderSize = 12;

struct BitmapFileHeader {
  static constexpr std::size_t kSize = 14;
  std::uint16_t bfType = 0;
  std::uint32_t bfSize = 0;
  std::uint16_t bfReserved1 = 0;
  std::uint16_t bfReserved2 = 0;
  std::uint32_t bfOffBits = 0;
};

struct BitmapInfoHeader {
  static constexpr std::size_t kSize = 40;
  std::uint32_t biSize = 0;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

struct RgbQuad {
  static constexpr std::size_t kSize = 4;
  std::uint8_t rgbBlue = 0;
  std::uint8_t rgbGreen = 0;
  std::uint8_t rgbRed = 0;
  std::uint8_t rgbReserved = 0;
  friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};

inline constexpr int kMaxColorEntries = 256;

// A header followed by room for the largest colour table.
struct BitmapInfo {
  BitmapInfoHeader bmiHeader;
  std::array<RgbQuad, kMaxColorEntries> bmiColors{};
};

BitmapFileHeader DecodeFileHeader(std::span<const std::uint8_t, BitmapFileHeader::kSize> bytes);
BitmapInfoHeader DecodeInfoHeader(std::span<const std::uint8_t, BitmapInfoHeader::kSize> bytes);
RgbQuad DecodeRgbQuad(std::span<const std::uint8_t, RgbQuad::kSize> bytes);

void EncodeFileHeader(const BitmapFileHeader& header, std::span<std::uint8_t, BitmapFileHeader::kSize> out);
void EncodeInfoHeader(const BitmapInfoHeader& header, std::span<std::uint8_t, BitmapInfoHeader::kSize> out);
void EncodeRgbQuad(const RgbQuad& quad, std::span<std::uint8_t, RgbQuad::kSize> out);

}  // namespace spotwise
