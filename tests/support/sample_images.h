#pragma once

// Small BMP files for the document's tests, written into a temporary folder.

#include <string>
#include <vector>

#include "bmp_builder.h"
#include "temp_dir.h"

namespace spotwise::testing {

inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kNearRed{254, 0, 0};
inline constexpr Rgb kGreen{0, 128, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kWhite{255, 255, 255};
// What the zero bytes of a row's padding read as.
inline constexpr Rgb kBlack{0, 0, 0};

using Rows = std::vector<std::vector<Rgb>>;  // top row first

inline std::string WriteBmp24(const std::string& path, const Rows& rows, bool topDown = false) {
  WriteFile(path, BuildBmp(Bmp24(rows, topDown)));
  return path;
}

// An 8-bit file: a valid BMP that the document refuses.
inline std::vector<std::uint8_t> Bmp8Bytes() {
  BmpParts parts;
  parts.info.biBitCount = 8;
  parts.info.biWidth = 2;
  parts.info.biHeight = 2;
  parts.colors.assign(256, RgbQuad{10, 20, 30, 0});
  parts.pixels.assign(8, 0);
  return BuildBmp(parts);
}

// The error picture's pixel count (287 x 50), what a refused file reports.
inline constexpr int kErrorPicturePixels = 287 * 50;

}  // namespace spotwise::testing
