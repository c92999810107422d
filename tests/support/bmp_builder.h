#pragma once

// Builds BMP files in memory for tests: a header whose every field can be set
// by hand, an optional colour table, and the pixel rows as given.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bmp_structs.h"

namespace spotwise::testing {

struct BmpParts {
  BitmapFileHeader file{kBmpMagic, 0, 0, 0, 0};
  BitmapInfoHeader info{40, 1, 1, 1, 24, 0, 0, 0, 0, 0, 0};
  std::vector<RgbQuad> colors;          // written right after the info header
  std::vector<std::uint8_t> gap;        // bytes between the table and the pixels
  std::vector<std::uint8_t> pixels;     // the pixel data as stored
  bool autoSizes = true;                // fill bfSize and bfOffBits from the parts
};

inline std::vector<std::uint8_t> BuildBmp(BmpParts parts) {
  const std::size_t offBits = BitmapFileHeader::kSize + BitmapInfoHeader::kSize + parts.colors.size() * RgbQuad::kSize +
                              parts.gap.size();
  if (parts.autoSizes) {
    parts.file.bfOffBits = static_cast<std::uint32_t>(offBits);
    parts.file.bfSize = static_cast<std::uint32_t>(offBits + parts.pixels.size());
  }
  std::vector<std::uint8_t> out(offBits + parts.pixels.size());
  EncodeFileHeader(parts.file, std::span<std::uint8_t, BitmapFileHeader::kSize>(out.data(), BitmapFileHeader::kSize));
  EncodeInfoHeader(parts.info, std::span<std::uint8_t, BitmapInfoHeader::kSize>(out.data() + BitmapFileHeader::kSize,
                                                                                 BitmapInfoHeader::kSize));
  std::size_t at = BitmapFileHeader::kSize + BitmapInfoHeader::kSize;
  for (const RgbQuad& q : parts.colors) {
    EncodeRgbQuad(q, std::span<std::uint8_t, RgbQuad::kSize>(out.data() + at, RgbQuad::kSize));
    at += RgbQuad::kSize;
  }
  std::copy(parts.gap.begin(), parts.gap.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  std::copy(parts.pixels.begin(), parts.pixels.end(), out.begin() + static_cast<std::ptrdiff_t>(offBits));
  return out;
}

// Where the header fields lie in the file, for tests that set one by hand.
namespace field {
inline constexpr std::size_t kBfSize = 2, kBfOffBits = 10, kBiSize = 14, kBiWidth = 18, kBiHeight = 22,
                             kBiBitCount = 28, kBiCompression = 30, kBiClrUsed = 46;
}  // namespace field

// Little-endian field writers over a built file.
inline void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A 24-bit picture given top row first as (red, green, blue) triples; stored
// bottom-up (or top-down) with each row padded to 4 bytes.
struct Rgb {
  std::uint8_t r, g, b;
};
inline BmpParts Bmp24(const std::vector<std::vector<Rgb>>& rowsTopFirst, bool topDown = false) {
  BmpParts parts;
  const int height = static_cast<int>(rowsTopFirst.size());
  const int width = height ? static_cast<int>(rowsTopFirst[0].size()) : 0;
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  parts.info.biWidth = width;
  parts.info.biHeight = topDown ? -height : height;
  for (int i = 0; i < height; ++i) {
    const auto& row = rowsTopFirst[static_cast<std::size_t>(topDown ? i : height - 1 - i)];
    std::vector<std::uint8_t> line(stride, 0);
    for (std::size_t x = 0; x < row.size(); ++x) {
      line[3 * x] = row[x].b;
      line[3 * x + 1] = row[x].g;
      line[3 * x + 2] = row[x].r;
    }
    parts.pixels.insert(parts.pixels.end(), line.begin(), line.end());
  }
  return parts;
}

}  // namespace spotwise::testing
