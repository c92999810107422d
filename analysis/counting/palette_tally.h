#pragma once

// Counting the colours of a palette image by its indices: each pixel adds
// to one of 256 counters, and only the counters that were hit are turned
// into colours at the end. Far cheaper per pixel than tallying 24-bit
// colours, and exactly what tallying the pixels' table colours gives (two
// entries of the same colour count as one colour).

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/counting/color_histogram.h"
#include "platform/bmp_structs.h"

namespace spotwise {

// The pixels of a palette image: height rows of width indices of 1, 4 or 8
// bits (the leftmost pixel in the top bits of a byte); row r starts at
// bits + r * stride. Which row is the top does not matter to counting.
struct PaletteRows {
  const std::uint8_t* bits = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t stride = 0;
  unsigned bitCount = 8;
  std::span<const RgbQuad> table;  // 2^bitCount entries
};

// Every colour of the pixels with its count, ascending by colour value.
// threads > 1 lets up to that many threads count a large image, each a band
// of its rows with counters of its own.
std::vector<ColorHistogram::Entry> TallyPaletteRows(const PaletteRows& rows, int threads = 1);

// TallyPaletteRows starts one thread at most for this many pixels: about a
// millisecond of counting.
inline constexpr std::int64_t kPalettePixelsPerThread = std::int64_t{1} << 21;

}  // namespace spotwise
