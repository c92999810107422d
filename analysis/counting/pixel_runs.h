#pragma once

// Walking rows of 24-bit pixels as runs of one colour: the tallies add a
// run with one update, so flat regions cost next to nothing.

#include <bit>
#include <cstdint>
#include <cstring>

#include "analysis/counting/pixel_rows.h"

#if defined(_MSC_VER)
#include <stdlib.h>  // _byteswap_ulong
#endif

namespace spotwise {

// The colour at p from one 4-byte load, which reads the byte after the pixel
// too: only for pixels that are not the last of their row (that byte then
// lies in the row, or in its padding, never past the block).
inline PixelColor ColorAtWide(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);  // blue, green, red, next byte
#if defined(_MSC_VER)
    return _byteswap_ulong(word) >> 8;  // red, green, blue from the low bits up
#else
    return __builtin_bswap32(word) >> 8;
#endif
  } else {
    return ColorAt(p);
  }
}

// Calls add(colour, length) for each run of equal pixels of rows
// [first, last); a run ends at the end of its row.
template <typename AddRun>
void ForEachRun(const PixelRows24& rows, std::int32_t first, std::int32_t last, AddRun&& add) {
  for (std::int32_t r = first; r < last; ++r) {
    const std::uint8_t* p = RowAt(rows, r);
    const std::uint8_t* lastPixel = p + 3 * (rows.width - 1);
    PixelColor run = ColorAt(p);
    std::uint32_t length = 1;
    auto step = [&](PixelColor c) {
      if (c == run) {
        ++length;
      } else {
        add(run, length);
        run = c;
        length = 1;
      }
    };
    for (p += 3; p < lastPixel; p += 3) step(ColorAtWide(p));
    if (rows.width > 1) step(ColorAt(lastPixel));
    add(run, length);
  }
}

}  // namespace spotwise
