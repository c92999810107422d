#pragma once

#include <cstdint>

#include "platform/pixel_color.h"

namespace spotwise {

// The pixels of a 24-bit image: height rows of width pixels; row r starts at
// bits + r * stride. Which row is the top does not matter to counting.
struct PixelRows24 {
  const std::uint8_t* bits = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t stride = 0;
};

inline bool HasPixels(const PixelRows24& rows) { return rows.bits && rows.width > 0 && rows.height > 0; }

inline const std::uint8_t* RowAt(const PixelRows24& rows, std::int32_t r) { return rows.bits + r * rows.stride; }

// The colour of the pixel at p (blue, green, red bytes), packed as GetPixel
// packs it.
inline PixelColor ColorAt(const std::uint8_t* p) { return MakePixelColor(p[2], p[1], p[0]); }

}  // namespace spotwise
