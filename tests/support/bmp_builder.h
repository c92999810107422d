#pragma once

// Builds BMP files in memory for tests: a header whose every field can be set
// by hand, an optional colour table, and the pixel rows as given.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/bmp_structs.h"

namespace spotwise::testing {

struct BmpSpec {
  BitmapFileHeader file{kBmpMagic, 0, 0, 0, 0};
  BitmapInfoHeader info{40, 1, 1, 1, 24, 0, 0, 0, 0, 0, 0};
  std::vector<RgbQuad> colors;          // written right after the info header
  std::vector<std::uint8_t> gap;        // bytes between the table and the pixels
  std::vector<std::uint8_t> pixels;     // the pixel data as stored
  bool autoSizes = true;                // fill bfSize and bfOffBits from the parts
};

inline std::vector<std::uint8_t> BuildBmp(BmpSpec spec) {
  const std::size_t offBits = BitmapFileHeader::kSize + BitmapInfoHeader::kSize + spec.colors.size() * RgbQuad::kSize +
                              spec.gap.size();
  if (spec.autoSizes) {
    spec.file.bfOffBits = static_cast<std::uint32_t>(offBits);
    spec.file.bfSize = static_cast<std::uint32_t>(offBits + spec.pixels.size());
  }
  std::vector<std::uint8_t> out(offBits + spec.pixels.size());
  EncodeFileHeader(spec.file, std::span<std::uint8_t, BitmapFileHeader::kSize>(out.data(), BitmapFileHeader::kSize));
  EncodeInfoHeader(spec.info, std::span<std::uint8_t, BitmapInfoHeader::kSize>(out.data() + BitmapFileHeader::kSize,
                                                                                 BitmapInfoHeader::kSize));
  std::size_t at = BitmapFileHeader::kSize + BitmapInfoHeader::kSize;
  for (const RgbQuad& q : spec.colors) {
    EncodeRgbQuad(q, std::span<std::uint8_t, RgbQuad::kSize>(out.data() + at, RgbQuad::kSize));
    at += RgbQuad::kSize;
  }
  std::copy(spec.gap.begin(), spec.gap.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  std::copy(spec.pixels.begin(), spec.pixels.end(), out.begin() + static_cast<std::ptrdiff_t>(offBits));
  return out;
}

// A 24-bit picture given top row first as (red, green, blue) triples; stored
// bottom-up (or top-down) with each row padded to 4 bytes.
struct Rgb {
  std::uint8_t r, g, b;
};
inline BmpSpec Bmp24(const std::vector<std::vector<Rgb>>& rowsTopFirst, bool topDown = false) {
  BmpSpec spec;
  const int height = static_cast<int>(rowsTopFirst.size());
  const int width = height ? static_cast<int>(rowsTopFirst[0].size()) : 0;
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  spec.info.biWidth = width;
  spec.info.biHeight = topDown ? -height : height;
  for (int i = 0; i < height; ++i) {
    const auto& row = rowsTopFirst[static_cast<std::size_t>(topDown ? i : height - 1 - i)];
    std::vector<std::uint8_t> line(stride, 0);
    for (std::size_t x = 0; x < row.size(); ++x) {
      line[3 * x] = row[x].b;
      line[3 * x + 1] = row[x].g;
      line[3 * x + 2] = row[x].r;
    }
    spec.pixels.insert(spec.pixels.end(), line.begin(), line.end());
  }
  return spec;
}

}  // namespace spotwise::testing
